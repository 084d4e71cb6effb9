/*
 * Checks the two answers the base hook takes from application state: a name put together from the
 * version data, and a log folder looked up in the preferences.
 */
#include <gtest/gtest.h>

#include "kxEventLoggerBase.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxVersionApplication.h"

namespace
{
TEST(kxEventLoggerBaseTest, NamesTheApplicationByItsFullVersion)
{
  kxVersionApplication::Init("Voxima File Converter", 10, 2, 0, "", "2026-01-01");
  EXPECT_EQ("Voxima File Converter 10.2.0 [2026-01-01]", kxEventLoggerBase().GetApplicationName());
}

TEST(kxEventLoggerBaseTest, TakesTheFolderFromThePreferences)
{
  kxEventLoggerBase hook;
  kxPreferencesApplication::GetInstance()->SetSectionContainer(
    kxSectionContainer({{"DataCollection", {{"UsageDataEnabled", "true"}}}}));
  EXPECT_EQ("", hook.GetLogPath());

  // The same hook object must see the new container, so the folder is looked up per call, not kept
  // from construction.
  kxPreferencesApplication::GetInstance()->SetSectionContainer(
    kxSectionContainer({{"DataCollection", {{"UsageDataLogPath", "/var/lib/usage"}}}}));
  EXPECT_EQ("/var/lib/usage", hook.GetLogPath());
}
} // namespace
