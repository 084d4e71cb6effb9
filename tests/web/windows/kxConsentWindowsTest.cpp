#include <filesystem>
#include <memory>

#include <gmock/gmock.h>

#include <QDialog>

#include "kxEventLogger.h"
#include "kxPRUsageDataQt.h"
#include "kxPreferences.h"
#include "kxQtTestSupport.h"
#include "kxTestRowName.h"
#include "kxUsageId.h"
#include "kxVoximaFileConverterStartupDialogQt.h"
#include "kxWebTestFixture.h"

using testing::EndsWith;

namespace
{
class kxConsentWindowsTest : public kxWebTest
{
protected:
  std::unique_ptr<kxPreferences> MakePreferences(const kxString& consent)
  {
    kxSectionContainer current;
    current.GetOrCreateSection("DataCollection");
    if (consent != "<missing>")
      current.GetOrCreateSection("DataCollection").SetParameter("UsageDataEnabled", consent);
    return std::make_unique<kxPreferences>(current, kxSectionContainer());
  }

  kxString Consent(kxPreferences& preferences)
  {
    return preferences.HasParameter("DataCollection", "UsageDataEnabled")
             ? preferences.GetParameter("DataCollection", "UsageDataEnabled")
             : "<missing>";
  }

  void Settle()
  {
    kxWaitFor([] { return false; }, 500);
  }
};

class kxStartupDialogDecidedTest : public kxConsentWindowsTest,
                                   public testing::WithParamInterface<const char*>
{
};

TEST_P(kxStartupDialogDecidedTest, DecidedConsentShowsNoDialog)
{
  auto preferences = MakePreferences(GetParam());
  kxVoximaFileConverterStartupDialogQt dialog(preferences.get(), false, nullptr);
  EXPECT_TRUE(dialog.Run());
  EXPECT_FALSE(dialog.isVisible());
}

INSTANTIATE_TEST_SUITE_P(Values, kxStartupDialogDecidedTest, testing::Values("true", "false"));

struct cStartRow
{
  const char* mName;
  kxString mStored;
  bool mAccept;
  kxString mExpected;
  size_t mRequests;
};

class kxStartupDialogStartTest : public kxConsentWindowsTest,
                                 public testing::WithParamInterface<cStartRow>
{
};

TEST_P(kxStartupDialogStartTest, StartStoresTheChoice)
{
  auto preferences = MakePreferences(GetParam().mStored);
  kxVoximaFileConverterStartupDialogQt dialog(preferences.get(), false, nullptr);
  bool backVisible = true;
  QString nextText;
  kxAnswerNextModal([&](QWidget*) {
    backVisible = dialog.mPreviousPushButton->isVisible();
    nextText = dialog.mNextPushButton->text();
    dialog.mWantToHelpCheckBox->setChecked(GetParam().mAccept);
    dialog.mNextPushButton->click();
  });
  EXPECT_TRUE(dialog.Run());
  EXPECT_FALSE(backVisible);
  EXPECT_EQ(nextText, "Start");
  EXPECT_EQ(dialog.windowTitle(), "Data Collection");
  EXPECT_EQ(Consent(*preferences), GetParam().mExpected);
  if (GetParam().mRequests > 0)
    mService->WaitForLog([&](const auto& log) { return log.size() >= GetParam().mRequests; });
  else
    Settle();
  EXPECT_EQ(mService->GetLog().size(), GetParam().mRequests);
}

INSTANTIATE_TEST_SUITE_P(
  Rows, kxStartupDialogStartTest,
  testing::Values(cStartRow{"AcceptSendsTheConsent", "<missing>", true, "true", 3},
                  cStartRow{"FirstDeclineSendsNothing", "<missing>", false, "false", 0},
                  cStartRow{"UnknownTextIsAskedAgain", "maybe", false, "false", 0}),
  kxTestRowName());

// The form names its icon by resource path; a path missing from the
// resources leaves the label empty without any message.
TEST_F(kxConsentWindowsTest, ShowsThePrivacyIcon)
{
  auto preferences = MakePreferences("<missing>");
  kxVoximaFileConverterStartupDialogQt dialog(preferences.get(), false, nullptr);
  EXPECT_EQ(dialog.mPrivacyIconLabel->pixmap(Qt::ReturnByValue).size(), QSize(100, 100));
}

TEST_F(kxConsentWindowsTest, FirstRunDeclineMakesNoUsageId)
{
  auto preferences = MakePreferences("<missing>");
  kxVoximaFileConverterStartupDialogQt dialog(preferences.get(), false, nullptr);
  kxAnswerNextModal([&](QWidget*) { dialog.mNextPushButton->click(); });
  EXPECT_TRUE(dialog.Run());
  Settle();
  EXPECT_FALSE(std::filesystem::exists(kxGetUsageIdFilePath()));
  EXPECT_TRUE(mService->GetLog().empty());
}

TEST_F(kxConsentWindowsTest, ExitEndsWithoutStoring)
{
  auto preferences = MakePreferences("<missing>");
  kxVoximaFileConverterStartupDialogQt dialog(preferences.get(), false, nullptr);
  kxAnswerNextModal([&](QWidget*) {
    dialog.mWantToHelpCheckBox->setChecked(true);
    dialog.mExitPushButton->click();
  });
  EXPECT_FALSE(dialog.Run());
  EXPECT_EQ(Consent(*preferences), "<missing>");
}

TEST_F(kxConsentWindowsTest, PageWithoutConsentOffersTheBoxOnly)
{
  auto preferences = MakePreferences("<missing>");
  kxPRUsageDataQt page(preferences.get(), false, nullptr);
  EXPECT_FALSE(page.mWantToHelpCheckBox->isChecked());
  EXPECT_TRUE(page.mWantToHelpCheckBox->isEnabled());
  EXPECT_FALSE(page.mWantToHelpShowReportPushButton->isEnabled());
  EXPECT_EQ(page.mWantToHelpShowReportPushButton->toolTip(), "");
  EXPECT_TRUE(page.mAdvertGroupBox->isHidden());
  EXPECT_FALSE(page.mAdvertShowMeAdsCheckBox->isEnabled());
}

TEST_F(kxConsentWindowsTest, CheckingTheBoxActsAtOnce)
{
  auto preferences = MakePreferences("false");
  kxPRUsageDataQt page(preferences.get(), false, nullptr);
  page.mWantToHelpCheckBox->click();
  EXPECT_EQ(Consent(*preferences), "true");
  EXPECT_TRUE(page.mWantToHelpShowReportPushButton->isEnabled());
  EXPECT_EQ(page.mWantToHelpShowReportPushButton->toolTip().toStdString(),
            kxEventLogger::GetLogDirectory() + kxEventLogger::GetLogFileName());
  EXPECT_TRUE(kxEventLogger::IsEnabled());
  ASSERT_TRUE(mService->WaitForLog([](const auto& log) { return log.size() >= 3; }));
  EXPECT_THAT(LoggedPaths()[2], EndsWith("&allow=true"));
}

TEST_F(kxConsentWindowsTest, RevertAfterCancelBringsLoggerAndServiceBack)
{
  auto preferences = MakePreferences("true");
  kxEventLogger::SetEnabled(true);
  kxPRUsageDataQt page(preferences.get(), false, nullptr);
  page.mWantToHelpCheckBox->click();
  EXPECT_FALSE(kxEventLogger::IsEnabled());
  page.RevertConsent();
  EXPECT_TRUE(kxEventLogger::IsEnabled());
  EXPECT_TRUE(page.mWantToHelpCheckBox->isChecked());
  ASSERT_TRUE(mService->WaitForLog([](const auto& log) { return log.size() >= 4; }));
  Settle();
  // The service heard the withdrawal and then the consent again.
  std::vector<kxString> allows;
  for (const kxString& path : LoggedPaths())
    if (path.find("/notice/consent") == 0)
      allows.push_back(path.substr(path.rfind('&')));
  EXPECT_THAT(allows, testing::UnorderedElementsAre("&allow=false", "&allow=true"));
}

TEST_F(kxConsentWindowsTest, UnreadableUsageIdShowsAQuestionMark)
{
  const kxString idFile = kxGetUsageIdFilePath();
  std::filesystem::remove_all(idFile);
  std::filesystem::create_directories(idFile + "/blocked");
  auto preferences = MakePreferences("true");
  kxPRUsageDataQt page(preferences.get(), false, nullptr);
  EXPECT_EQ(page.mUsageIDLabel->text(), "?");
  EXPECT_FALSE(page.mUsageIDLabel->toolTip().isEmpty());
  page.mUsageIDResetPushButton->click();
  EXPECT_EQ(page.mUsageIDLabel->text(), "?");
  std::filesystem::remove_all(idFile);
}
} // namespace
