#include <QApplication>
#include <QLineEdit>
#include <QRadioButton>
#include <QTableWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QWindow>

#include <gtest/gtest.h>

#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesAdjustable2DialogQt.h"
#include "kxFileWriterMovieFromSlicesDialog.h"
#include "kxFileWriterMovieFromSlicesDialogQt.h"
#include "kxGuiTestSupport.h"
#include "kxSplashScreenQt.h"
#include "kxTreePropertySheetQt.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"

namespace
{
TEST(kxApplicationQtWindowsTest, StartUpInstallsTheSeriesAndWriterDialogs)
{
  kxTestApplication();
  auto* series = dynamic_cast<kxFileReaderSeriesAdjustable2DialogQt*>(
    kxFileReaderSeriesAdjustable2Dialog::GetInstance());
  ASSERT_NE(series, nullptr);
  EXPECT_TRUE(series->IsVoxelSizeEnabled());
  EXPECT_NE(dynamic_cast<kxFileWriterMovieFromSlicesDialogQt*>(
              kxFileWriterMovieFromSlicesDialog::GetImplementation()),
            nullptr);
}

TEST(kxApplicationQtWindowsTest, TheConverterButtonOpensTheSheetOnItsPageAndCancelKeepsPreferences)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  const kxString threads = application.GetPreference("Graphics", "NumberOfThreads");
  QString shownTitle;
  int pages = 0;
  kxAnswerNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<kxTreePropertySheetQt*>(modal);
    ASSERT_NE(sheet, nullptr);
    shownTitle = sheet->mPrefTitleLabel->text();
    pages = sheet->mPrefTreeWidget->topLevelItemCount();
    sheet->findChild<QLineEdit*>("mNumberOfThreadsLineEdit")->setText("4999");
    emit sheet->findChild<QLineEdit*>("mNumberOfThreadsLineEdit")->editingFinished();
    sheet->reject();
  });
  application.ShowConverterPreferences();
  EXPECT_EQ(shownTitle, "Bio-Formats");
  EXPECT_EQ(pages, 4);
  EXPECT_EQ(application.GetPreference("Graphics", "NumberOfThreads"), threads);
}

// The theme chosen on the Settings page is the program's look once the sheet
// is accepted, in both directions.
TEST(kxApplicationQtWindowsTest, ChoosingAThemeOnTheSettingsPageChangesTheStyleSheet)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  const auto choose = [&](const char* button) {
    kxAnswerNextModal([button](QWidget* modal) {
      auto* sheet = qobject_cast<kxTreePropertySheetQt*>(modal);
      ASSERT_NE(sheet, nullptr);
      sheet->findChild<QRadioButton*>(button)->click();
      sheet->accept();
    });
    application.ShowPreferences("Settings");
    return qApp->styleSheet();
  };
  const QString dark = choose("mDarkThemeRadioButton");
  const QString darkBlue = choose("mDarkBlueThemeRadioButton");
  EXPECT_EQ(application.GetPreference("Settings", "StyleSheet"), ":/qdarkbluestyle/darkbluestyle.qss");
  EXPECT_TRUE(darkBlue.contains("#0C1B33")) << darkBlue.left(200).toStdString();
  const QString native = choose("mNativeThemeRadioButton");
  EXPECT_EQ(application.GetPreference("Settings", "StyleSheet"), ":/qnativestyle/nativestyle.qss");
  EXPECT_TRUE(dark.contains("qss_icons/dark")) << dark.left(200).toStdString();
  EXPECT_TRUE(native.contains("palette(highlight)")) << native.left(200).toStdString();
  EXPECT_EQ(choose("mDarkThemeRadioButton"), dark);
}

// Without the plug-in converter the page shows its table of formats
// disabled; in the dark theme they still read on the table's background.
TEST(kxApplicationQtWindowsTest, DisabledFormatsOfTheConverterPageReadInTheDarkTheme)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  application.SetPreference("Settings", "StyleSheet", ":/qdarkstyle/darkstyle.qss");
  application.ApplyStyleSheet();
  std::vector<kxPaintedCell> cells;
  kxAnswerNextModal([&](QWidget* modal) {
    auto* sheet = qobject_cast<kxTreePropertySheetQt*>(modal);
    ASSERT_NE(sheet, nullptr);
    auto* table = sheet->findChild<QTableWidget*>("mConverterSelectionTableWidget");
    if (!table->isEnabled())
    {
      // Each row measured where it is shown: the sheet may be smaller than
      // the table.
      for (int row = 0; row < table->rowCount(); ++row)
      {
        table->scrollToItem(table->item(row, 0));
        const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
        const QRect cell = table->visualItemRect(table->item(row, 0)) & table->viewport()->rect();
        cells.push_back(kxMeasureCell(image, cell));
      }
    }
    sheet->reject();
  });
  application.ShowConverterPreferences();
  ASSERT_FALSE(cells.empty());
  for (const kxPaintedCell& cell : cells)
    EXPECT_GE(cell.mContrast, 4.5) << QColor(cell.mText).name().toStdString() << " on "
                                   << QColor(cell.mBackground).name().toStdString();
}

TEST(kxApplicationQtWindowsTest, AboutShowsAFramelessPopupOverTheMainWindow)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  application.ShowAbout();
  kxSplashScreenQt* about = kxSplashScreenQt::GetInstance();
  EXPECT_TRUE(about->isVisible());
  EXPECT_EQ(about->windowType(), Qt::Popup);
  EXPECT_EQ(about->parentWidget(), application.GetMainWindow());
  EXPECT_EQ(about->GetTextBrowser()->geometry(), QRect(263, 36, 500, 415));
  EXPECT_TRUE(about->GetTextBrowser()->toHtml().contains("Boost"));
  about->hide();
}

// The picture behind the text holds no line that would run into it: left of
// the text, at the height of every text line, the backdrop stays dark.
TEST(kxApplicationQtWindowsTest, NoLineOfTheAboutPictureRunsIntoItsText)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  application.ShowAbout();
  kxSplashScreenQt* about = kxSplashScreenQt::GetInstance();
  const QImage image = about->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const QRect text = about->GetTextBrowser()->geometry();
  about->hide();
  for (int y = text.top(); y <= text.bottom(); ++y)
  {
    int bright = 0;
    for (int x = 0; x < text.left(); ++x)
      bright += kxRelativeLuminance(image.pixel(x, y)) > 0.2 ? 1 : 0;
    EXPECT_LT(bright, 20) << "row " << y;
  }
}

class kxPaintCounter : public QObject
{
public:
  bool eventFilter(QObject*, QEvent* event) override
  {
    if (event->type() == QEvent::Paint)
      ++mPaints;
    return false;
  }

  int mPaints = 0;
};

// The start-up analyses the command line's inputs right after showing the
// window, with no event loop running: the window must have its first frame
// by then, not a black one. Showing it again right after a hide, before the
// server's unmap has arrived, is the hard case: the window still reads as
// exposed while its widgets no longer are.
TEST(kxApplicationQtWindowsTest, ShowingTheMainWindowPaintsItBeforeReturning)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  kxVoximaFileConverterMainWindowQt* window = application.GetMainWindow();
  window->hide();
  kxPaintCounter counter;
  window->installEventFilter(&counter);
  application.ShowMainWindow();
  window->removeEventFilter(&counter);
  EXPECT_TRUE(window->isVisible());
  ASSERT_NE(window->windowHandle(), nullptr);
  EXPECT_TRUE(window->windowHandle()->isExposed());
  EXPECT_GT(counter.mPaints, 0);
}
} // namespace
