/*
 * Paints a picture in a frameless window, with a message line of its own and a child text browser
 * for the notices. ShowMessage stores the texts, loads and fits the picture, has LoadHtml build
 * the browser's content, and then sizes, centres and shows the window. LoadHtml first drops the
 * lines of hidden notices and then fills the placeholders. The SetMessage methods only store what
 * paintEvent later draws, so they work before and after the window is shown.
 */
#include "kxSplashScreenQt.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include <QApplication>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include "kxApplicationQt.h"
#include "kxEnvUtils.h"
#include "kxProgramVersion.h"
#include "kxQtScreen.h"
#include "kxQtText.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
const char* const kTemplatePath = ":/qt/application/kxQtQrc/kxSplashScreenQt.html";
const char* const kEulaHeading = ">End User License Agreement (EULA)<";

// The index here is the index of the flag in cNoticeGroups, so an entry may move only together
// with the flags that callers pass. The angle brackets tie a name to a whole HTML element:
// ">zlib<" does not match a line that merely mentions zlib in a sentence. "Image Stitching" has
// none and matches anywhere in a line.
const std::array<std::vector<const char*>, 13> kGroupHeadings = {{
  {">OpenSSL<", ">Qt<", ">Qwt<"},
  {">HDF<", ">LZ4<"},
  {">bzip2<", ">FreeImage<", ">GDCM<", ">jxrlib<", ">libics<", ">libtiff<", ">OpenSlide<", ">zlib<"},
  {">Expat XML Parser<"},
  {">FFmpeg<", ">OpenH264<", ">NASM<"},
  {">AdoptOpenJDK<", ">commons-math3<", ">ImageJ<", "Image Stitching", ">ImgLib1<", ">ImgLib2<", ">Jama<",
   ">JTransforms<"},
  {">Icons8<", ">libzip<", ">Watchman<"},
  {">clFFT<", ">CUDA<", ">Intel MKL<", ">OpenCL<", ">PocketFFT for C++<"},
  {">OpenCV<", ">Yggdrasil Decision Forests<"},
  {">Coin3D<", ">GLEW<", ">GLM<"},
  {">newmat<"},
  {">Boost<"},
  {">Crashpad<"},
}};

const std::array<std::vector<const char*>, 2> kPatentHeadings = {{
  {">Patent VX-1001<", ">Patent VX-1002<"},
  {">Patent VX-1003<"},
}};

// Cleared should the parent window take the window with it.
QPointer<kxSplashScreenQt> sInstance;
} // namespace

kxSplashScreenQt::kxSplashScreenQt(QWidget* parent) : QFrame(parent, Qt::FramelessWindowHint)
{
  // Qt needs this call when resources are linked in from a static library, where they may not
  // register themselves.
  Q_INIT_RESOURCE(kxguidialogs);
  setAttribute(Qt::WA_TranslucentBackground);
  mTextBrowser = new QTextBrowser(this);
  // Links open through OnAnchorClicked only; the browser's own handling
  // would open each link a second time.
  mTextBrowser->setOpenLinks(false);
  mTextBrowser->setFrameShape(QFrame::NoFrame);
  mTextBrowser->setStyleSheet("QTextBrowser{background-color:transparent;border:none;}");
  mTextBrowser->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  connect(mTextBrowser, &QTextBrowser::anchorClicked, this, &kxSplashScreenQt::OnAnchorClicked);
}

kxSplashScreenQt* kxSplashScreenQt::GetInstance()
{
  // Once a parent has deleted the window this is null again and the next call makes a new one, so
  // callers should ask here each time instead of keeping the pointer.
  if (!sInstance)
    sInstance = new kxSplashScreenQt(kxApplicationQt::GetMainWidget());
  return sInstance;
}

void kxSplashScreenQt::SetShowEnabled(bool enabled)
{
  // Read only by later ShowMessage calls; a window already on the screen stays there.
  mShowEnabled = enabled;
}

void kxSplashScreenQt::ShowMessage(const kxString& picturePath, const kxString& programName,
                                   const kxString& programVersion, const kxString& webUrl,
                                   const kxString& webText, const kxString& emailUrl,
                                   const kxString& emailText, const kxString& eulaUrl, QWidget* parent,
                                   const cNoticeGroups& groups, const cPatentGroups& patents)
{
  if (!mShowEnabled)
    return;
  mProgramName = programName;
  mProgramVersion = programVersion;
  mWebURL = webUrl;
  mWebText = webText;
  mEmailURL = emailUrl;
  mEmailText = emailText;
  mEulaURL = eulaUrl;

  mPixmap = QPixmap(QString::fromStdString(picturePath));
  // A picture larger than the screen shrinks to fit it, its proportions kept:
  // a splash wider than the screen is cut off by it.
  const QRect area = kxGetScreenAvailableGeometry(-1);
  // A picture of 1200 x 600 on an area of 1000 x 800 becomes 1000 x 500. A smaller picture is not
  // enlarged.
  if (!area.isEmpty() && (mPixmap.width() > area.width() || mPixmap.height() > area.height()))
    mPixmap = mPixmap.scaled(area.size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
  setFixedSize(mPixmap.size());
  // The width must be set before the text is measured, because it decides where lines wrap. The
  // height of 104 is only the minimum.
  mTextBrowser->setGeometry(11, mPixmap.height() - 180, 270, 104);
  mTextBrowser->setHtml(QString::fromStdString(LoadHtml(groups, patents)));
  // The text takes the height its lines need in the fonts in use, within the
  // picture, so that its last line shows whole.
  QTextDocument* document = mTextBrowser->document();
  document->setTextWidth(mTextBrowser->viewport()->width());
  // Rounded up, as a fraction of a pixel lost would clip the last line. The browser starts 180
  // above the picture's bottom, so the height below ends up between 104 and 180: 150 needed gives
  // 150, 250 needed gives 180.
  const int needed =
    static_cast<int>(std::ceil(document->size().height())) + 2 * mTextBrowser->frameWidth();
  mTextBrowser->resize(mTextBrowser->width(), std::min(std::max(needed, mTextBrowser->height()),
                                                       mPixmap.height() - mTextBrowser->y()));

  // setParent alone would reset the flags and turn the window into a child
  // widget drawn inside the parent.
  setParent(parent, windowFlags());
  kxCenterWidgetOnScreen(this, -1);
  kxProcessEvents();
  // Must follow setParent, which hides a widget even if it was visible before.
  show();
}

void kxSplashScreenQt::SetMessageText(const QString& text)
{
  SetMessageText(text, Qt::AlignLeft | Qt::AlignBottom, Qt::white);
}

void kxSplashScreenQt::SetMessageText(const QString& text, int alignment, const QColor& color)
{
  mMessage = text;
  mMessageAlignment = alignment;
  mMessageColor = color;
  // An update() would wait for the event loop, which may not run while start-up work is going on.
  repaint();
  kxProcessEvents();
}

void kxSplashScreenQt::SetMessageOffset(int x, int y)
{
  // Nothing is repainted here; the offset shows with the next paint, so set it before the message
  // text.
  mMessageOffsetX = x;
  mMessageOffsetY = y;
}

void kxSplashScreenQt::SetTextGeometry(int x, int y, int width, int height)
{
  // ShowMessage places the browser anew, so a geometry set before it is lost.
  const QRect current = mTextBrowser->geometry();
  mTextBrowser->setGeometry(x, y, width > 0 ? width : current.width(),
                            height > 0 ? height : current.height());
}

void kxSplashScreenQt::SetTextScrollBarPolicy(Qt::ScrollBarPolicy policy)
{
  mTextBrowser->setVerticalScrollBarPolicy(policy);
}

QTextBrowser* kxSplashScreenQt::GetTextBrowser() const
{
  return mTextBrowser;
}

kxString kxSplashScreenQt::LoadHtml(const cNoticeGroups& groups, const cPatentGroups& patents) const
{
  kxString text;
  QFile file(kTemplatePath);
  // If the template does not open, the text stays empty and so does the result.
  if (file.open(QIODevice::ReadOnly))
    text = QString::fromUtf8(file.readAll()).toStdString();
  // Filtering comes before the placeholders are filled, so that a program name or link text that
  // happens to contain a heading cannot remove its line.
  text = FilterHtml(text, GetHiddenNoticeHeadings(groups, patents, mEulaURL));
  text = kxReplaceAll(text, "%mProgramName%", mProgramName);
  text = kxReplaceAll(text, "%mProgramVersion%", mProgramVersion);
  const kxProgramVersion& program = kxGetProgramVersion();
  text = kxReplaceAll(text, "%mProgramBuild%",
                      "Build " + kxToString(program.GetBuild()) + " for " + program.GetPlatform());
  text = kxReplaceAll(text, "%mWebURL%", mWebURL);
  text = kxReplaceAll(text, "%mWebText%", mWebText);
  text = kxReplaceAll(text, "%mEmailURL%", mEmailURL);
  text = kxReplaceAll(text, "%mEmailText%", mEmailText);
  text = kxReplaceAll(text, "%mEulaURL%", mEulaURL);
  return text;
}

std::set<kxString> kxSplashScreenQt::GetHiddenNoticeHeadings(const cNoticeGroups& groups,
                                                             const cPatentGroups& patents,
                                                             const kxString& eulaUrl)
{
  std::set<kxString> hidden;
  // The flag array and the heading table must keep the same length, since the flag's index is used
  // on the table unchecked.
  for (size_t group = 0; group < groups.size(); ++group)
    if (!groups[group])
      hidden.insert(kGroupHeadings[group].begin(), kGroupHeadings[group].end());
  for (size_t group = 0; group < patents.size(); ++group)
    if (!patents[group])
      hidden.insert(kPatentHeadings[group].begin(), kPatentHeadings[group].end());
  // Without an address the link would lead nowhere, so its line goes too.
  if (eulaUrl.empty())
    hidden.insert(kEulaHeading);
  return hidden;
}

kxString kxSplashScreenQt::FilterHtml(const kxString& text, const std::set<kxString>& hidden)
{
  std::istringstream lines(text);
  kxString result;
  kxString line;
  // Whole lines are dropped, so a notice must stand on a single line of the template; with ">Qt<"
  // hidden, "a\n>Qt<\nb" becomes "a\nb\n".
  while (std::getline(lines, line))
  {
    bool keep = true;
    for (const kxString& heading : hidden)
      if (line.find(heading) != kxString::npos)
      {
        keep = false;
        break;
      }
    if (keep)
      result += line + "\n";
  }
  return result;
}

void kxSplashScreenQt::OnAnchorClicked(const QUrl& url)
{
  kxEnvUtils::OpenUrl(url.toString().toStdString());
}

void kxSplashScreenQt::paintEvent(QPaintEvent*)
{
  QPainter painter(this);
  // ShowMessage fixes the window to the picture's size, so nothing is stretched here.
  painter.drawPixmap(rect(), mPixmap);
  painter.setPen(mMessageColor);
  // The offsets move the rectangle without shrinking it. In a 600 x 400 picture the default
  // offsets 20 and -210 give a top of -210 and a height of 390, so bottom-aligned text ends at y =
  // 180, which is 40 above the text browser's initial top at 220.
  const QRect area(rect().left() + mMessageOffsetX, rect().top() + mMessageOffsetY, width() - 10,
                   height() - 10);
  painter.drawText(area, mMessageAlignment, mMessage);
}

void kxSplashScreenQt::mouseReleaseEvent(QMouseEvent*)
{
  // Hidden, not closed or deleted, so the next ShowMessage can use the same window.
  hide();
}
