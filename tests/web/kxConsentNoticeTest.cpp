/*
 * Checks what a user's answer about usage data sets off: the stored preference, the notices sent
 * to the web service, the usage ID and the pending usage files. Tests build preferences, give them
 * to the dialog model, call it as the dialog would, and then read the requests that a local
 * service logged. Notices arrive with a delay, so tests wait for a number of requests, or pause
 * when they must show that nothing more comes. A table of stored texts covers how the preference
 * is read.
 */
#include <filesystem>
#include <fstream>

#include <gmock/gmock.h>

#include "kxEventLogger.h"
#include "kxPreferences.h"
#include "kxPrivacySettingsDialog.h"
#include "kxTestRowName.h"
#include "kxUsageId.h"
#include "kxWebTestFixture.h"

using testing::ElementsAre;
using testing::EndsWith;
using testing::StartsWith;
using testing::UnorderedElementsAre;

namespace
{
// Notices go through a process-wide endpoint set loaded by the first notice;
// the tests of the first notice's requests rely on ctest running every test
// in a process of its own.
class kxConsentNoticeTest : public kxWebTest
{
protected:
  // An empty consent stores no value, which is the state before the user has answered. A forced
  // value goes into the second container, and the dialog then refuses to change it.
  kxPreferences MakePreferences(const kxString& consent, bool forced = false)
  {
    kxSectionContainer current;
    current.GetOrCreateSection("DataCollection");
    kxSectionContainer fixed;
    if (!consent.empty())
      (forced ? fixed : current)
        .GetOrCreateSection("DataCollection")
        .SetParameter("UsageDataEnabled", consent);
    return kxPreferences(current, fixed);
  }

  void SetUp() override
  {
    kxWebTest::SetUp();
    // Without this an ID from elsewhere could hide whether the dialog itself made one, which the
    // decline test checks.
    std::filesystem::remove(kxGetUsageIdFilePath());
  }

  // The first consent notice the service received; "" when none came.
  kxString WaitForConsentNotice()
  {
    const auto find = [this] {
      for (const kxString& path : LoggedPaths())
        if (path.rfind("/notice/consent?", 0) == 0)
          return path;
      return kxString();
    };
    // The result of the wait is not needed: the search runs once more, and after a timeout it
    // gives the empty text.
    kxWaitFor([&] { return !find().empty(); }, 10000);
    return find();
  }

  bool WaitForRequests(size_t count)
  {
    // Waits for at least this many requests, so a test that must rule out further ones has to
    // pause and then compare the whole log.
    return mService->WaitForLog([count](const auto& log) { return log.size() >= count; });
  }

  // A usage file that a finished run (process 777) left for upload.
  kxString MakeFinishedRunFile(const kxString& extension)
  {
    const kxString folder = kxEventLogger::GetLogDirectory();
    std::filesystem::create_directories(folder);
    const kxString path = folder + "VoximaFileConverterUsageData-000064-777." + extension;
    std::ofstream(path) << "data\n";
    return path;
  }

  // Gives stray notices time to arrive.
  void Settle()
  {
    kxWaitFor([] { return false; }, 500);
  }
};

TEST_F(kxConsentNoticeTest, FirstNoticeLoadsTheEndpointsThenAResetSendsTwo)
{
  kxPreferences preferences = MakePreferences("");
  kxPrivacySettingsDialog model(&preferences, false);
  model.SetUsageDataEnabled(true);
  // The three are the directory of endpoints, the display page and the consent notice itself, in
  // this order.
  ASSERT_TRUE(WaitForRequests(3));
  const kxString id = kxGetUsageId();
  EXPECT_THAT(LoggedPaths(),
              ElementsAre("/activation/acti_interface.html", "/notice/display?",
                          StartsWith("/notice/consent?usageid=" + id + "&software=Voxima")));
  EXPECT_THAT(LoggedPaths()[2], EndsWith("&consent=AllowUsageData&allow=true"));
  EXPECT_EQ(preferences.GetParameter("DataCollection", "UsageDataEnabled"), "true");

  // The log is expected to start anew here and then to hold just two notices, because the
  // endpoints loaded above are kept and not fetched again.
  mService->Reset(mService->MakeService());
  const kxString newId = model.ResetUsageId();
  EXPECT_NE(newId, id);
  ASSERT_TRUE(WaitForRequests(2));
  Settle();
  // The reset notice carries the old ID and the consent notice the new one. They may arrive in
  // either order, hence the unordered match.
  EXPECT_THAT(LoggedPaths(),
              UnorderedElementsAre(StartsWith("/notice/reset?usageid=" + id + "&software="),
                                   StartsWith("/notice/consent?usageid=" + newId + "&software=")));
}

TEST_F(kxConsentNoticeTest, FirstRunDeclineSendsNothingAndMakesNoUsageId)
{
  kxPreferences preferences = MakePreferences("");
  kxPrivacySettingsDialog model(&preferences, false);
  model.SetUsageDataEnabled(false);
  // There is no request to wait for, so only a pause can show that none was sent.
  Settle();
  EXPECT_EQ(preferences.GetParameter("DataCollection", "UsageDataEnabled"), "false");
  EXPECT_TRUE(mService->GetLog().empty());
  EXPECT_FALSE(std::filesystem::exists(kxGetUsageIdFilePath()));
  EXPECT_FALSE(kxEventLogger::IsEnabled());
}

TEST_F(kxConsentNoticeTest, WithdrawalSendsItsNoticeAndDropsPendingUsageData)
{
  // The file must exist before the answer is given, since the withdrawal itself deletes it.
  const kxString finished = MakeFinishedRunFile("log");
  kxPreferences preferences = MakePreferences("true");
  kxPrivacySettingsDialog model(&preferences, false);
  model.SetUsageDataEnabled(false);
  EXPECT_THAT(WaitForConsentNotice(), EndsWith("&allow=false"));
  EXPECT_EQ(preferences.GetParameter("DataCollection", "UsageDataEnabled"), "false");
  // Nothing collected before the withdrawal may leave at a later start.
  EXPECT_FALSE(std::filesystem::exists(finished));
}

TEST_F(kxConsentNoticeTest, RepeatedNoStillSendsItsNotice)
{
  kxPreferences preferences = MakePreferences("false");
  kxPrivacySettingsDialog model(&preferences, false);
  // The stored answer is already no, yet a notice goes out; only a no without any stored answer,
  // as in the first-run test, sends nothing.
  model.SetUsageDataEnabled(false);
  EXPECT_THAT(WaitForConsentNotice(), EndsWith("&allow=false"));
}

TEST_F(kxConsentNoticeTest, ForcedValueSendsSwitchesAndDeletesNothing)
{
  kxPreferences preferences = MakePreferences("false", true);
  kxPrivacySettingsDialog model(&preferences, false);
  const kxString log = kxEventLogger::GetLogDirectory() + kxEventLogger::GetLogFileName();
  std::filesystem::create_directories(kxEventLogger::GetLogDirectory());
  // Stands for events of the running process; the attempted change must leave them alone.
  std::ofstream(log) << "event\n";
  EXPECT_FALSE(model.CanChangeUsageDataEnabled());
  EXPECT_FALSE(kxPrivacySettingsDialog::IsConsentQuestionNeeded(&preferences));
  // Tries to switch on what the forced "false" forbids: the call is ignored, so no notice goes
  // out, nothing is deleted and the setting still reads false.
  model.SetUsageDataEnabled(true);
  Settle();
  EXPECT_TRUE(mService->GetLog().empty());
  EXPECT_TRUE(std::filesystem::exists(log));
  EXPECT_FALSE(kxEventLogger::IsEnabled());
  EXPECT_FALSE(model.IsUsageDataEnabled());
}

TEST_F(kxConsentNoticeTest, DirectoryWithoutResetPathSkipsTheDisplayPage)
{
  // The names given to MakeDirectory are the entries left out. Without this entry the reset goes
  // to a built-in path.
  mService->Reset(mService->MakeService(
    {{"/activation/acti_interface.html", {mService->MakeDirectory({"advert_reset_id"})}}}));
  kxPreferences preferences = MakePreferences("true");
  kxPrivacySettingsDialog model(&preferences, false);
  model.ResetUsageId();
  ASSERT_TRUE(WaitForRequests(3));
  Settle();
  // Comparing the complete log shows that the display page was not requested: only the directory,
  // the reset and the consent notice appear.
  EXPECT_THAT(LoggedPaths(),
              UnorderedElementsAre("/activation/acti_interface.html",
                                   StartsWith("/wda/interfaces/public/advert_reset_id.cfm?usageid="),
                                   StartsWith("/notice/consent?usageid=")));
}

TEST_F(kxConsentNoticeTest, ResetDeletesTheUsageDataOfFinishedRuns)
{
  const kxString finished = MakeFinishedRunFile("json");
  kxPreferences preferences = MakePreferences("true");
  kxPrivacySettingsDialog model(&preferences, false);
  model.ResetUsageId();
  EXPECT_FALSE(std::filesystem::exists(finished));
  // Lets the directory, the display page and both notices be requested before the test ends. The
  // result is ignored because the deletion above is what counts.
  WaitForRequests(4);
}

struct cConsentRow
{
  const char* mName;
  // The text "<missing>" means that no parameter is stored at all, as opposed to an empty text,
  // which is stored as such.
  kxString mStored;
  bool mEnabled;
  bool mQuestionNeeded;
};

class kxConsentValueTest : public testing::TestWithParam<cConsentRow>
{
};

TEST_P(kxConsentValueTest, ReadsTheStoredText)
{
  kxSectionContainer current;
  current.GetOrCreateSection("DataCollection");
  if (GetParam().mStored != "<missing>")
    current.GetOrCreateSection("DataCollection").SetParameter("UsageDataEnabled", GetParam().mStored);
  kxPreferences preferences(current, kxSectionContainer());
  kxPrivacySettingsDialog model(&preferences, false);
  EXPECT_EQ(model.IsUsageDataEnabled(), GetParam().mEnabled);
  EXPECT_EQ(kxPrivacySettingsDialog::IsConsentQuestionNeeded(&preferences), GetParam().mQuestionNeeded);
}

// Only the exact texts "true" and "false" count as an answer. "1" switches collection on but the
// question is still asked, while "True" neither switches it on nor answers the question.
INSTANTIATE_TEST_SUITE_P(
  Rows, kxConsentValueTest,
  testing::Values(cConsentRow{"Missing", "<missing>", false, true}, cConsentRow{"Empty", "", false, true},
                  cConsentRow{"True", "true", true, false}, cConsentRow{"False", "false", false, false},
                  cConsentRow{"One", "1", true, true}, cConsentRow{"CapitalTrue", "True", false, true}),
  kxTestRowName());

TEST(kxPrivacySettingsDialogTest, ConsentParagraphLinksTheFreeCookiePolicy)
{
  kxWebSettingsStore::Install();
  kxSectionContainer current;
  kxPreferences preferences(current, kxSectionContainer());
  kxPrivacySettingsDialog model(&preferences, false);
  EXPECT_EQ(model.GetConsentHtml(),
            "<html><head/><body><p style=\"line-height:20px\">We would like to collect diagnostic "
            "and usage data to help us improve future versions of the Software. If you consent, "
            "the Software will place a cookie on your device and it will collect diagnostic and "
            "usage data. No personal data will be collected from you. For more information, see "
            "<a href=\"file:////opt/voxima/resources/Tarnhold Free Software Cookie Policy.pdf\">"
            "Cookie Policy</a>.</p></body></html>");
  EXPECT_EQ(model.GetAdvertConsentHtml(), "");
  EXPECT_FALSE(model.IsAdvertEnabled());
}
} // namespace
