#pragma once

#include <array>
#include <set>

#include <QColor>
#include <QFrame>
#include <QPixmap>
#include <QString>

#include "kxString.h"

class QTextBrowser;
class QUrl;

// The one frameless window that shows a picture with an HTML text over it:
// the splash during start-up and the about window later. The text comes from
// a compiled-in template; notice lines whose group is switched off are left
// out and the placeholders are filled in. A click hides the window. GUI
// thread only; made once and never deleted.
class kxSplashScreenQt : public QFrame
{
  Q_OBJECT

public:
  // One flag per notice group, in the order of the heading table.
  using cNoticeGroups = std::array<bool, 13>;
  using cPatentGroups = std::array<bool, 2>;

  explicit kxSplashScreenQt(QWidget* parent);

  // Made on first use with the main window (null at start-up) as parent.
  static kxSplashScreenQt* GetInstance();

  void SetShowEnabled(bool enabled);
  // Fills the template and shows the window over `parent` (a top-level
  // window when null); does nothing until SetShowEnabled(true). The window
  // keeps the flags it has when it is re-parented.
  void ShowMessage(const kxString& picturePath, const kxString& programName,
                   const kxString& programVersion, const kxString& webUrl, const kxString& webText,
                   const kxString& emailUrl, const kxString& emailText, const kxString& eulaUrl,
                   QWidget* parent, const cNoticeGroups& groups, const cPatentGroups& patents);

  // White, bottom-left; repaints at once.
  void SetMessageText(const QString& text);
  void SetMessageText(const QString& text, int alignment, const QColor& color);
  void SetMessageOffset(int x, int y);
  // A width or height of 0 or less keeps the current one.
  void SetTextGeometry(int x, int y, int width, int height);
  void SetTextScrollBarPolicy(Qt::ScrollBarPolicy policy);
  QTextBrowser* GetTextBrowser() const;

  // The template with the hidden notices removed and the placeholders filled.
  kxString LoadHtml(const cNoticeGroups& groups, const cPatentGroups& patents) const;
  static std::set<kxString> GetHiddenNoticeHeadings(const cNoticeGroups& groups,
                                                    const cPatentGroups& patents,
                                                    const kxString& eulaUrl);
  // Drops every line that contains a hidden heading; each kept line ends with
  // a line feed.
  static kxString FilterHtml(const kxString& text, const std::set<kxString>& hidden);

public slots:
  void OnAnchorClicked(const QUrl& url);

protected:
  void paintEvent(QPaintEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;

private:
  QPixmap mPixmap;
  QString mMessage;
  QColor mMessageColor;
  int mMessageOffsetX = 20;
  int mMessageOffsetY = -210;
  kxString mProgramName;
  kxString mProgramVersion;
  kxString mWebURL;
  kxString mWebText;
  kxString mEmailURL;
  kxString mEmailText;
  kxString mEulaURL;
  int mMessageAlignment = Qt::AlignLeft | Qt::AlignBottom;
  QTextBrowser* mTextBrowser;
  bool mShowEnabled = false;
};
