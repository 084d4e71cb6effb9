/*
 * Checks how the converter core reads, merges, resets and version-checks its preferences, and how
 * single keys are removed from a container. The core works directly on the application-wide
 * container, so the fixture saves that container, empties it and then builds the core, whose
 * constructor fills in the defaults. Tests write texts through the core or the container and read
 * back what the core makes of them. The core's change hook is counted to tell plain writes from
 * notifications. The removal tests at the end use containers of their own and need no core.
 */
#include <sys/stat.h>

#include <cstdint>
#include <map>
#include <memory>

#include <gtest/gtest.h>

#include "kxCompressionAlgorithm.h"
#include "kxDefaultPreferences.h"
#include "kxLogger.h"
#include "kxPreferenceRemoval.h"
#include "kxPreferencesApplication.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVersionApplication.h"
#include "kxVoximaFileConverterApplication.h"

namespace
{
// Counts calls of the change hook, so a test can show both that a notification reached it once and
// that a plain write did not reach it.
class cCountingCore : public kxVoximaFileConverterApplication
{
public:
  void OnPreferencesChanged() override { ++mChanges; }

  int mChanges = 0;
};

// Returns a reference to the shared container itself, not a copy: edits made here are what the
// core reads next.
kxSectionContainer& LivePreferences()
{
  return *kxPreferencesApplication::GetInstance()->GetSectionContainer();
}

// Every test starts from empty live preferences, as on a fresh machine.
class kxCorePreferencesTest : public testing::Test
{
protected:
  void SetUp() override
  {
    // The order matters: the copy is taken before clearing, and the core is built last because its
    // constructor merges the defaults into the emptied container.
    mSaved = LivePreferences();
    LivePreferences().Clear();
    mCore = std::make_unique<cCountingCore>();
  }

  void TearDown() override
  {
    // The core works on the live container, so it goes before the saved content is put back. After
    // a test that already reset it, this does nothing.
    mCore.reset();
    LivePreferences() = mSaved;
  }

  kxSectionContainer mSaved;
  std::unique_ptr<cCountingCore> mCore;
};
} // namespace

TEST_F(kxCorePreferencesTest, ConstructionRegistersTheVersionAndMergesTheDefaultTree)
{
  EXPECT_EQ(kxVersionApplication::GetName(), "Voxima File Converter x64");
  EXPECT_EQ(kxVersionApplication::GetVersionText(), "10.2.0 [Jun 18 2024]");
  EXPECT_EQ(mCore->GetPreferences(), &LivePreferences());
  // Built separately from the core. Since the live container was empty, equal texts mean that
  // construction added the whole default tree and nothing else.
  const kxSectionContainer tree = kxCreateDefaultPreferences();
  EXPECT_EQ(LivePreferences().ToString(), tree.ToString());
  EXPECT_EQ(mCore->GetPreferencesSubject().GetValue(), &LivePreferences());
}

TEST_F(kxCorePreferencesTest, DestructionLeavesTheLivePreferencesToTheirOwner)
{
  mCore->SetPreference("Graphics", "NumberOfThreads", "4");
  mCore.reset();
  EXPECT_EQ(LivePreferences().GetParameter("Graphics", "NumberOfThreads"), "4");
  EXPECT_EQ(LivePreferences().GetParameter("Version", "Major"), "10");
}

TEST_F(kxCorePreferencesTest, MissingSectionsAndKeysReadAsEmptyAndSettingCreatesThem)
{
  EXPECT_EQ(mCore->GetPreference("NoSection", "Key"), "");
  EXPECT_EQ(mCore->GetPreference("Settings", "NoKey"), "");

  mCore->SetPreference("NoSection", "Key", "value");
  EXPECT_EQ(mCore->GetPreference("NoSection", "Key"), "value");
  // Writing a preference does not call the hook; that takes a notification or ApplyPreferences().
  EXPECT_EQ(mCore->mChanges, 0);
}

TEST_F(kxCorePreferencesTest, SetPreferencesMergesAndResetRestoresOnlyTheTreeKeys)
{
  kxSectionContainer stored;
  stored.GetOrCreateSection("Logger").SetParameter("EnableLogging", "true");
  stored.GetOrCreateSection("Graphics").SetParameter("NumberOfThreads", "6");
  mCore->SetPreferences(stored);
  EXPECT_EQ(mCore->GetPreference("Logger", "EnableLogging"), "true");
  EXPECT_EQ(mCore->GetPreference("Logger", "LoggingFilePath"), "");
  EXPECT_EQ(mCore->GetPreference("Graphics", "NumberOfThreads"), "6");

  // EnableLogging is a key of the default tree and returns to "false". NumberOfThreads is not in
  // the tree, so the merged "6" survives the reset.
  mCore->ResetPreferences();
  EXPECT_EQ(mCore->GetPreference("Logger", "EnableLogging"), "false");
  EXPECT_EQ(mCore->GetPreference("Graphics", "NumberOfThreads"), "6");
  EXPECT_EQ(mCore->mChanges, 0);
}

TEST_F(kxCorePreferencesTest, NotificationRewritesAForeignVersionAndCallsTheHookOnce)
{
  mCore->SetPreference("Version", "Major", "9");
  mCore->SetPreference("Version", "Minor", "4");
  mCore->SetPreference("Version", "Patch", "7");
  // Build takes no part in the version rewrite: 9.4.7 becomes 10.2.0 below, while "123" stays.
  mCore->SetPreference("Version", "Build", "123");

  mCore->GetPreferencesSubject().Notify(nullptr);

  EXPECT_EQ(mCore->GetPreference("Version", "Major"), "10");
  EXPECT_EQ(mCore->GetPreference("Version", "Minor"), "2");
  EXPECT_EQ(mCore->GetPreference("Version", "Patch"), "0");
  EXPECT_EQ(mCore->GetPreference("Version", "Build"), "123");
  EXPECT_EQ(mCore->mChanges, 1);
}

TEST_F(kxCorePreferencesTest, VersionTextsAreComparedExactly)
{
  // "00" equals 0 as a number but differs from "0" as text, so it counts as foreign and is
  // rewritten.
  mCore->SetPreference("Version", "Patch", "00");
  mCore->ApplyPreferences();
  EXPECT_EQ(mCore->GetPreference("Version", "Patch"), "0");
  EXPECT_EQ(mCore->mChanges, 1);
}

TEST_F(kxCorePreferencesTest, AMissingVersionSectionIsCreated)
{
  // Removes the section that construction made, so the check has to create it again and not just
  // overwrite its values.
  LivePreferences().RemoveSection("Version");
  mCore->CheckPreferencesVersion();
  EXPECT_EQ(mCore->GetPreference("Version", "Major"), "10");
  EXPECT_EQ(mCore->GetPreference("Version", "Minor"), "2");
  EXPECT_EQ(mCore->GetPreference("Version", "Patch"), "0");
}

namespace
{
// A preference text and what the core reads from it.
struct cTextCase
{
  const char* mName;
  const char* mText;
  // Signed and wide enough for both suites: the thread test casts it to the unsigned count, the
  // compression test compares it as it is.
  int64_t mValue;
};

// Each parameterized test gets the fresh preferences of the base fixture. The two aliases below
// give one class two suite names, so each suite runs with its own value list; under a shared name,
// every row would run through both tests.
class kxCorePreferenceTextTest : public kxCorePreferencesTest,
                                 public testing::WithParamInterface<cTextCase>
{
};
using kxCoreNumberOfThreadsTest = kxCorePreferenceTextTest;
using kxCoreCompressionTest = kxCorePreferenceTextTest;
} // namespace

TEST_P(kxCoreNumberOfThreadsTest, ReadsTheCountOrOne)
{
  mCore->SetPreference("Graphics", "NumberOfThreads", GetParam().mText);
  EXPECT_EQ(mCore->GetNumberOfThreads(), static_cast<uint64_t>(GetParam().mValue));
}

// Leading blanks and minus signs are skipped and digits are read up to the first other character:
// "---8" gives 8 and "3a" gives 3. A text without digits, or a count of 0, gives 1, so the result
// is never zero threads.
INSTANTIATE_TEST_SUITE_P(
  Texts, kxCoreNumberOfThreadsTest,
  testing::Values(cTextCase{"Zero", "0", 1}, cTextCase{"Empty", "", 1}, cTextCase{"Letters", "abc", 1},
                  cTextCase{"Minus", "-", 1}, cTextCase{"LeadingBlank", " 8", 8},
                  cTextCase{"Negative", "-8", 8}, cTextCase{"ManyMinus", "---8", 8},
                  cTextCase{"TrailingLetter", "3a", 3}, cTextCase{"Sixteen", "16", 16}),
  kxTestRowName());

TEST_F(kxCorePreferencesTest, AMissingThreadCountGivesOneThread)
{
  // The default tree has no NumberOfThreads, so the key is absent here, and that ends like the
  // empty text above.
  EXPECT_EQ(mCore->GetNumberOfThreads(), 1u);
}

TEST_P(kxCoreCompressionTest, MapsTheNameToItsCodeOrTheDefault)
{
  mCore->SetPreference("FileSaving", "Voxima5CompressionMethod", GetParam().mText);
  EXPECT_EQ(mCore->GetCompressionMethod(), GetParam().mValue);
}

// The first three names map to their own codes. An unknown name, a known but unwritable one and an
// empty text all fall back to 2, the default code.
INSTANTIATE_TEST_SUITE_P(Names, kxCoreCompressionTest,
                         testing::Values(cTextCase{"None", "eCompressionAlgorithmNone", 0},
                                         cTextCase{"ShuffleLZ4", "eCompressionAlgorithmShuffleLZ4", 31},
                                         cTextCase{"GzipLevel2", "eCompressionAlgorithmGzipLevel2", 2},
                                         cTextCase{"Unknown", "eCompressionAlgorithmUnknown", 2},
                                         cTextCase{"NotWritable", "eCompressionAlgorithmDynamicRange", 2},
                                         cTextCase{"Empty", "", 2}),
                         kxTestRowName());

// A stored algorithm the converter cannot write is replaced before any job
// is made, and the log names it.
TEST_F(kxCorePreferencesTest, AStoredAlgorithmTheConverterCannotWriteIsNamedInTheLog)
{
  mCore->SetPreference("FileSaving", "Voxima5CompressionMethod", "eCompressionAlgorithmDynamicRange");
  // Captured lines are kept outside the test, so older ones are dropped first; otherwise the count
  // of exactly one would depend on what ran before.
  kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
  kxLogger::StartCapture(kxLogger::LevelWarning);
  EXPECT_EQ(mCore->GetCompressionMethod(), kDefaultCompressionCode);
  kxLogger::StopCapture(kxLogger::LevelWarning);
  const kxStringList& lines = kxLogger::GetCapturedLines(kxLogger::LevelWarning);
  // Must be an ASSERT: it leaves the test when the count is wrong, so lines[0] is not read from an
  // empty list.
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("eCompressionAlgorithmDynamicRange"), kxString::npos) << lines[0];
  EXPECT_NE(lines[0].find("eCompressionAlgorithmGzipLevel2"), kxString::npos) << lines[0];
}

TEST_F(kxCorePreferencesTest, AMissingCompressionKeyGivesTheDefaultCode)
{
  kxRemoveCompressionPreferences(LivePreferences());
  EXPECT_EQ(mCore->GetCompressionMethod(), 2);
}

TEST_F(kxCorePreferencesTest, DelimitersAreThePreferenceTextsEvenWhenMissingOrEmpty)
{
  // Key 0 holds the X delimiters and key 5 those of F, which are empty by default.
  std::map<int32_t, kxString> expected = {{0, "_X;-X"},        {1, "_Y;-Y"},     {2, "_Z;_S;-Z"},
                                          {3, "_C;_CH;_W;-C"}, {4, "_T;_TP;-T"}, {5, ""}};
  EXPECT_EQ(mCore->GetFileSeriesDelimiters(), expected);

  // A removed parameter keeps its entry with an empty text, so the map still has six keys.
  kxRemoveParameter(LivePreferences(), "FileLoading", "FileSeriesDelimitersX");
  mCore->SetPreference("FileLoading", "FileSeriesDelimitersF", "_P");
  expected[0] = "";
  expected[5] = "_P";
  EXPECT_EQ(mCore->GetFileSeriesDelimiters(), expected);
}

TEST_F(kxCorePreferencesTest, FoldersAndLogFileAreReadAtTheMomentOfUse)
{
  EXPECT_EQ(mCore->GetLoggingFilePath(), "");
  // Nothing is applied or notified between these writes and the reads below, so a value cached at
  // construction would fail here.
  mCore->SetPreference("Logger", "LoggingFilePath", "/tmp/convert.log");
  mCore->SetPreference("Settings", "InputFolderName", "/data/in");
  EXPECT_EQ(mCore->GetLoggingFilePath(), "/tmp/convert.log");
  EXPECT_EQ(mCore->GetInputFolder(), "/data/in");
}

// Earlier versions kept the log at one name in the shared /tmp, where
// another account can plant an entry that the converter refuses: such a
// setting logs into the user's own log, made for it.
TEST_F(kxCorePreferencesTest, TheEarlierSharedLogNameStandsForTheOwnLog)
{
  const kxString own = kxTestSandbox::GetRoot() + "state/Tarnhold/VoximaFileConverter.log";
  mCore->SetPreference("Logger", "LoggingFilePath", "/tmp/VoximaFileConverter.log");
  // This call also creates the log file, which the checks below rely on.
  EXPECT_EQ(mCore->GetLoggingFilePath(), own);
  struct stat info = {};
  // lstat does not follow a link, so a symbolic link at this path would fail the regular-file
  // check.
  ASSERT_EQ(::lstat(own.c_str(), &info), 0);
  EXPECT_TRUE(S_ISREG(info.st_mode));
  // The mask drops the file type bits and leaves the permissions: read and write for the owner,
  // nothing for others.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  // The earlier name is matched as a whole: a longer path that merely begins with it is used
  // unchanged.
  mCore->SetPreference("Logger", "LoggingFilePath", "/tmp/VoximaFileConverter.log.old");
  EXPECT_EQ(mCore->GetLoggingFilePath(), "/tmp/VoximaFileConverter.log.old");
}

TEST(kxPreferenceRemovalTest, RemovesTheCompressionKeysAndNothingElse)
{
  kxSectionContainer preferences;
  kxParameterSection& saving = preferences.GetOrCreateSection("FileSaving");
  saving.SetParameter("Voxima5CompressionMethod", "eCompressionAlgorithmNone");
  saving.SetParameter("Voxima5CompressionLevel", "3");
  saving.SetParameter("Format", "Voxima5");

  kxRemoveCompressionPreferences(preferences);

  EXPECT_FALSE(preferences.HasParameter("FileSaving", "Voxima5CompressionMethod"));
  EXPECT_FALSE(preferences.HasParameter("FileSaving", "Voxima5CompressionLevel"));
  EXPECT_EQ(preferences.GetParameter("FileSaving", "Format"), "Voxima5");
}

TEST(kxPreferenceRemovalTest, AMissingSectionOrKeyIsLeftAlone)
{
  kxSectionContainer preferences;
  kxRemoveCompressionPreferences(preferences);
  // Removing from a missing section must not create it as a side effect.
  EXPECT_FALSE(preferences.HasSection("FileSaving"));

  preferences.GetOrCreateSection("FileSaving").SetParameter("Format", "Voxima5");
  kxRemoveParameter(preferences, "FileSaving", "Missing");
  EXPECT_EQ(preferences.GetParameter("FileSaving", "Format"), "Voxima5");
}
