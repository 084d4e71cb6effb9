/*
 * Checks the table that leads from a help ID to a web address, and the process-wide loader around
 * it. A table first asks the directory for the address of the topic list, then fetches the list
 * and keeps the usable lines. The loader tests cover getting a table with and without waiting,
 * loading only once, and stopping a load that hangs.
 */
#include <chrono>

#include <gmock/gmock.h>

#include "kxContextHelpIDLookupTableAsync.h"
#include "kxWebTestFixture.h"

using testing::Contains;
using testing::ElementsAre;

namespace
{
class kxContextHelpIDLookupTableTest : public kxWebTest
{
protected:
  void SetUp() override
  {
    kxWebTest::SetUp();
    kxContextHelpIDLookupTable::SetVersion("10.2");
    // One ID and its target per line, split at the equal sign. The first two lines are usable; the
    // others lack the sign or lead to a local file or a program.
    mService->Reset(mService->MakeService({{"/help/topics",
                                            {"kxprusagedataqt=https://help.example/usage\n"
                                             "kxsettings=http://help.example/settings\n"
                                             "no equal sign\n"
                                             "kxlocal=file:///etc/passwd\n"
                                             "kxprogram=C:\\Windows\\notepad.exe\n"}}}));
  }
};

TEST_F(kxContextHelpIDLookupTableTest, LooksUpOnlyWebAddressesOfExactIds)
{
  const kxContextHelpIDLookupTable table(true);
  // Both requests are logged before any lookup, so the constructor has already loaded the list.
  EXPECT_THAT(LoggedPaths(), ElementsAre("/activation/acti_interface.html", "/help/topics?version=10.2"));
  EXPECT_EQ(table.Lookup("kxprusagedataqt").target, "https://help.example/usage");
  EXPECT_EQ(table.Lookup("kxprusagedataqt").kind, kxContextHelpTarget::KindWebAddress);
  EXPECT_EQ(table.Lookup("kxsettings").kind, kxContextHelpTarget::KindWebAddress);
  // The same letters in another case do not match: IDs are compared exactly.
  EXPECT_EQ(table.Lookup("kxPRUsageDataQt").kind, kxContextHelpTarget::KindNone);
  EXPECT_EQ(table.Lookup("kxlocal").kind, kxContextHelpTarget::KindNone);
  EXPECT_EQ(table.Lookup("kxprogram").target, "");
}

TEST_F(kxContextHelpIDLookupTableTest, DirectoryWithoutRedirectorUsesTheBuiltInPath)
{
  // The directory leaves out the entry for the list's address, so the list must come from the
  // fixed path served here.
  mService->Reset(mService->MakeService(
    {{"/activation/acti_interface.html", {mService->MakeDirectory({"helptopics_redirector_url"})}},
     {"/wda/interfaces/public/helptopics_redirector.cfm", {"kxabout=https://help.example/a\n"}}}));
  const kxContextHelpIDLookupTable table(true);
  EXPECT_EQ(table.Lookup("kxabout").kind, kxContextHelpTarget::KindWebAddress);
}

TEST_F(kxContextHelpIDLookupTableTest, UnreachableHelpHostGivesNoTopic)
{
  mService->Reset(mService->MakeService({{"/help/topics", {}}}));
  const kxContextHelpIDLookupTable table(true);
  EXPECT_EQ(table.Lookup("kxprusagedataqt").kind, kxContextHelpTarget::KindNone);
  // The failure must not turn up as a topic of its own either.
  EXPECT_EQ(table.Lookup("networkerror").kind, kxContextHelpTarget::KindNone);
}

// The process-wide loader loads once: the two tests below rely on ctest
// running every test in a process of its own.
TEST_F(kxContextHelpIDLookupTableTest, WaitingGetLoadsOnceOnTheCallingThread)
{
  // Without waiting, the caller gets a table that is still empty but can be searched; the second
  // call loads before it returns.
  EXPECT_EQ(kxContextHelpIDLookupTableAsync::Get(false)->Lookup("kxprusagedataqt").kind,
            kxContextHelpTarget::KindNone);
  EXPECT_EQ(kxContextHelpIDLookupTableAsync::Get(true)->Lookup("kxprusagedataqt").kind,
            kxContextHelpTarget::KindWebAddress);
  kxContextHelpIDLookupTableAsync::StartLoading();
  kxContextHelpIDLookupTableAsync::StopLoading();
  // One directory request and one list request: starting again after a finished load fetches
  // nothing.
  EXPECT_EQ(mService->GetLog().size(), 2u);
}

TEST_F(kxContextHelpIDLookupTableTest, StopAbortsAStalledLoadQuickly)
{
  // The true flag makes the service accept the request and leave it unanswered.
  mService->Reset(mService->MakeService({{"/help/topics", {"", true}}}));
  kxContextHelpIDLookupTableAsync::StartLoading();
  // Waits until the list request has arrived, so that the stop meets a load that is really hanging
  // and not one that has yet to begin.
  ASSERT_TRUE(mService->WaitForLog([](const auto& log) { return log.size() >= 2; }));
  const auto start = std::chrono::steady_clock::now();
  kxContextHelpIDLookupTableAsync::StopLoading();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1000));
  EXPECT_EQ(kxContextHelpIDLookupTableAsync::Get(false)->Lookup("kxprusagedataqt").kind,
            kxContextHelpTarget::KindNone);
}
} // namespace
