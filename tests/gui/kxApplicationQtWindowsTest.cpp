#include <QApplication>
#include <QLineEdit>
#include <QTextBrowser>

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
} // namespace
