/*
 * Drives the static event logger through a stub hook that supplies an application name and a log
 * folder, then reads back the file it leaves. The usual order is to make a sandbox folder, install
 * the hook, enable logging, log events and compare the text with the event times replaced by a
 * placeholder. The hook and the enabled flag are static state, so the tests depend on running in
 * separate processes. The parameterised fixtures repeat the first write with a foreign entry or an
 * earlier run's log already under the log name.
 */
#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include "kxEventLogger.h"
#include "kxEventLoggerImpl.h"
#include "kxFileTestSupport.h"
#include "kxPrivateFileTestSupport.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxUsageId.h"
#include "kxUsageTestEnvironment.h"

using testing::Return;

namespace
{
// Returns the folder and name it was built with, so a test decides where the log goes and what its
// header says. Tests pass the address of a local object to SetImpl, so the object has to stay in
// scope for the logger calls that follow.
class cTestHook : public kxEventLoggerImpl
{
public:
  explicit cTestHook(const kxString& logPath, const kxString& name = "Converter 10.2.0")
    : mLogPath(logPath), mName(name)
  {
  }

  kxString GetApplicationName() override { return mName; }
  kxString GetLogPath() override { return mLogPath; }

private:
  kxString mLogPath;
  kxString mName;
};

// The file stem, then the process id, then the extension. It is joined directly to folder paths,
// so those must end in a separator.
const char* const kLogName = "VoximaFileConverterUsageData-000064-4321.log";

// Each test runs in a process of its own, with a logger that has no hook and
// is disabled.
class kxEventLoggerTest : public ::testing::Test
{
protected:
  // Installs the fixed system description that Header and kLogName are written against; without it
  // the expected text would depend on the computer.
  void SetUp() override { kxInstallUsageTestEnvironment(); }

  // Tests by opening for reading, so a file that is there but cannot be read counts as absent.
  static bool FileExists(const kxString& path) { return std::ifstream(path).is_open(); }

  // The header of a new log as this test machine describes itself.
  static kxString Header(const kxString& application)
  {
    // The usage ID is asked for at run time, while the machine lines are constants. The empty line
    // at the end closes the header, and the first event follows directly after it.
    return "application=" + application + "\n" + "user=" + kxGetUsageId() + "\n" +
           "cpu_numbers=4\n"
           "operating_system=Linux 6 \n"
           "memory_in_mb=16384\n"
           "graphics_board= \n"
           "\n";
  }
};

TEST_F(kxEventLoggerTest, NamesTheFilesOfARunAfterTheProcess)
{
  // The process name is cut at its first dot: "Voxima.File.Converter.bin" leaves "Voxima", and
  // ".hidden" leaves nothing, just like an empty name.
  const struct
  {
    const char* mProcess;
    const char* mStem;
  } cases[] = {
    {"VoximaFileConverter", "VoximaFileConverterUsageData-000064"},
    {"Voxima.File.Converter.bin", "VoximaUsageData-000064"},
    {".hidden", "UsageData-000064"},
    {"", "UsageData-000064"},
  };
  for (const auto& each : cases)
    EXPECT_EQ(each.mStem, kxEventLogger::MakeFileStem(each.mProcess)) << each.mProcess;
  EXPECT_EQ(kLogName, kxEventLogger::GetLogFileName());
}

TEST_F(kxEventLoggerTest, NamesEachEventType)
{
  // Types 4 and 5 share a name, and so do 2 and 6. The tested numbers outside 1 to 6, the negative
  // one included, fall back to "UnknownEventType" instead of failing.
  const struct
  {
    int32_t mType;
    const char* mName;
  } cases[] = {
    {0, "UnknownEventType"}, {1, "QAction"},          {2, "kxCommand"},
    {3, "CountedEvent"},     {4, "CustomEvent"},      {5, "CustomEvent"},
    {6, "kxCommand"},        {7, "UnknownEventType"}, {-1, "UnknownEventType"},
  };
  for (const auto& each : cases)
    EXPECT_EQ(each.mName, kxEventLogger::GetEventTypeName(each.mType)) << each.mType;
}

TEST_F(kxEventLoggerTest, WritesNothingWithoutConsentOrHook)
{
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  // Enabled but without a hook. The temporary folder is checked too, because that is where a log
  // goes when no folder is named. This half has to come first, since a hook stays for the run once
  // it is set.
  kxEventLogger::SetEnabled(true);
  kxEventLogger::LogEvent("NoHook", 4, "");
  EXPECT_FALSE(FileExists(folder + kLogName));
  EXPECT_FALSE(FileExists(kxUsageTestSysInfo::GetTempFolder() + kLogName));

  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  // The reverse of the first half: the hook is there, but logging is switched off.
  kxEventLogger::SetEnabled(false);
  kxEventLogger::LogEvent("NoConsent", 4, "");
  EXPECT_FALSE(FileExists(folder + kLogName));
}

TEST_F(kxEventLoggerTest, StartsTheLogWithAHeaderAndAppendsOneLinePerEvent)
{
  // The folder of the preference comes without a trailing separator.
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  // Cuts off the separator that ends the sandbox path. GetLogDirectory must put it back, or a file
  // name joined to its result would run into the folder name.
  cTestHook hook(folder.substr(0, folder.size() - 1));
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  EXPECT_EQ(folder, kxEventLogger::GetLogDirectory());

  kxEventLogger::LogEvent("Start", 1, "first text");
  // The file is read while the logger is still in use, so an event must have reached the file by
  // the time LogEvent returns.
  EXPECT_EQ(Header("Converter 10.2.0") + "TIME\tQAction\t\"Start\"\t\"first text\"\n",
            kxWithoutEventTimes(kxReadTestFile(folder + kLogName)));

  // Name and text go in as they are, quotes and tabs included.
  kxEventLogger::LogEvent("", 5, "");
  // Type 7 has no name of its own, yet the event is not dropped: it is written under the fallback
  // name.
  kxEventLogger::LogEvent("a\"b", 7, "c\td");
  // The header appears once although three events were logged, so later events append to the file
  // that the first one started.
  EXPECT_EQ(Header("Converter 10.2.0") + "TIME\tQAction\t\"Start\"\t\"first text\"\n"
                                         "TIME\tCustomEvent\t\"\"\t\"\"\n"
                                         "TIME\tUnknownEventType\t\"a\"b\"\t\"c\td\"\n",
            kxWithoutEventTimes(kxReadTestFile(folder + kLogName)));
}

TEST_F(kxEventLoggerTest, StartsANewLogAfterDeletingTheOldOne)
{
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  kxEventLogger::LogEvent("Before", 4, "x");

  kxEventLogger::DeleteLogFile();
  EXPECT_FALSE(FileExists(folder + kLogName));
  // Deleting again finds no file and has to pass quietly.
  kxEventLogger::DeleteLogFile();

  // The next event must write the header again. A logger that only remembered having written it
  // once would leave a log that starts with the event line.
  kxEventLogger::LogEvent("After", 4, "y");
  EXPECT_EQ(Header("Converter 10.2.0") + "TIME\tCustomEvent\t\"After\"\t\"y\"\n",
            kxWithoutEventTimes(kxReadTestFile(folder + kLogName)));
}

TEST_F(kxEventLoggerTest, CreatesTheLogForTheUserAloneWhateverTheUmask)
{
  // A umask of 0 takes no permission bits away, so the 0600 expected below can only come from the
  // logger itself.
  const kxScopedUmask umask(0);
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  kxEventLogger::LogEvent("Event", 4, "");
  EXPECT_EQ(kxGetFileMode(folder + kLogName), 0600);
}

class kxEventLoggerPlantedTest : public kxEventLoggerTest,
                                 public testing::WithParamInterface<kxPlantedCase>
{
};

// The log folder may be the shared temporary folder.
TEST_P(kxEventLoggerPlantedTest, NeverWritesIntoAnEntryPlantedUnderTheLogName)
{
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  const kxString victim = kxTestSandbox::MakeFolder("victim") + "victim.txt";
  // The returned path names the file that must come through unchanged; it is empty when the entry
  // could not be set up. The mode 0640 differs from the 0600 of a log, so a change of rights would
  // show as well.
  const std::string kept = kxPlant(GetParam().mPlanted, folder + kLogName, victim, "victim\n", 0640);
  if (kept.empty())
    GTEST_SKIP() << "giving a file to another user needs root";
  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  kxEventLogger::LogEvent("Event", 4, "");
  // Text and mode are checked separately: a logger that opened the entry and only adjusted its
  // rights would leave the text alone but lose the 0640.
  EXPECT_EQ(kxReadTestFile(kept), "victim\n");
  EXPECT_EQ(kxGetFileMode(kept), 0640);
}

INSTANTIATE_TEST_SUITE_P(Entries, kxEventLoggerPlantedTest, testing::ValuesIn(kPlantedCases),
                         kxTestRowName());

// One row of the set-aside test: a readable name and the number of set-aside names already in use.
struct cSetAsideLogCase
{
  const char* mName;
  // Names taken by what earlier runs left set aside.
  int mTaken;
  // googletest finds this function by argument-dependent lookup and shows the row's name in its
  // messages instead of the raw bytes of the struct.
  friend void PrintTo(const cSetAsideLogCase& row, std::ostream* os) { *os << row.mName; }
};

class kxEventLoggerSetAsideTest : public kxEventLoggerTest,
                                  public testing::WithParamInterface<cSetAsideLogCase>
{
};

// Where every run gets the same process id, the log under this run's name
// may be an earlier run's: it is kept whole for the upload under the first
// free name, however many runs went before without an upload, and this run
// starts a log of its own.
TEST_P(kxEventLoggerSetAsideTest, AnEarlierRunsLogUnderThisRunsNameIsSetAsideNotAppendedTo)
{
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  // The log path without its extension. A log that is set aside gets a dash and a number after
  // this part, then the extension.
  const kxString head = folder + "VoximaFileConverterUsageData-000064-4321";
  // The temporary stream closes at the end of the statement, so the text is on disk before the
  // file is stamped below.
  std::ofstream(folder + kLogName) << "earlier run\n";
  kxTakeSetAsideNames(head, ".log", GetParam().mTaken);
  // Makes the file pass for one left by an earlier run; its name alone cannot tell, being the same
  // for both runs.
  kxStampAsEarlierRun(folder + kLogName);
  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  kxEventLogger::LogEvent("Event", 4, "");
  // A second event shows that setting aside happens once: the log this run has just started is
  // appended to, not moved away as well.
  kxEventLogger::LogEvent("Second", 4, "");

  // The first free number is one past the taken ones: with 1 name taken the old log is expected
  // under "-2.log", with 100 under "-101.log".
  EXPECT_EQ(kxReadTestFile(head + "-" + std::to_string(GetParam().mTaken + 1) + ".log"), "earlier run\n");
  EXPECT_EQ(Header("Converter 10.2.0") + "TIME\tCustomEvent\t\"Event\"\t\"\"\n" +
              "TIME\tCustomEvent\t\"Second\"\t\"\"\n",
            kxWithoutEventTimes(kxReadTestFile(folder + kLogName)));
  // With 100 names taken, "-100.log" must still hold its own "run 100", which shows that the
  // search for a free name did not overwrite the last taken one.
  if (GetParam().mTaken > 1)
  {
    EXPECT_EQ(kxReadTestFile(head + "-" + std::to_string(GetParam().mTaken) + ".log"),
              "run " + std::to_string(GetParam().mTaken) + "\n");
  }
}

// The rows need the numbers 2 and 101, so a search that gave up within two digits would fail on
// the second.
INSTANTIATE_TEST_SUITE_P(Runs, kxEventLoggerSetAsideTest,
                         testing::Values(cSetAsideLogCase{"FirstNameTaken", 1},
                                         cSetAsideLogCase{"AHundredNamesTaken", 100}),
                         kxTestRowName());

TEST_F(kxEventLoggerTest, KeepsTheFirstHookAndItsFolderForTheRun)
{
  // Asking for the name before a hook is set gives an empty text, not an error.
  EXPECT_EQ("", kxEventLogger::GetApplicationName());
  const kxString first = kxTestSandbox::MakeFolder("first");
  cTestHook hook(first, "First");
  cTestHook other(kxTestSandbox::MakeFolder("other"), "Other");
  kxEventLogger::SetImpl(&hook);
  // This call has no effect: name and folder still come from the first hook, so a log cannot
  // change its place in the middle of a run.
  kxEventLogger::SetImpl(&other);
  EXPECT_EQ("First", kxEventLogger::GetApplicationName());
  EXPECT_EQ(first, kxEventLogger::GetLogDirectory());
}

TEST_F(kxEventLoggerTest, UsesTheTemporaryFolderWhenTheHookNamesNone)
{
  // A hook is installed, which is enough to log, but it gives no folder. The event goes to the
  // temporary folder rather than being lost.
  cTestHook hook("");
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  kxEventLogger::LogEvent("Event", 4, "");
  EXPECT_TRUE(FileExists(kxUsageTestSysInfo::GetTempFolder() + kLogName));
}

TEST_F(kxEventLoggerTest, DropsTheEventWhenTheUsageIdCannotBeRead)
{
  // The user's data folder inside a regular file: the usage ID can be neither
  // read nor written.
  std::ofstream(kxTestSandbox::GetRoot() + "blocker") << "a file, not a folder";
  const kxString data = kxTestSandbox::GetRoot() + "blocker/data";
  // Has to be in place before LogEvent, which needs the usage ID for the header of a new log. A
  // regular file in the path stops root as well, which missing permissions would not.
  const kxScopedEnvironmentVariable dataHome("XDG_DATA_HOME", data.c_str());
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);

  // Without an ID there is no complete header, so the event is given up: the caller sees no
  // exception, and no log without a header is left behind.
  EXPECT_NO_THROW(kxEventLogger::LogEvent("Event", 4, ""));
  EXPECT_FALSE(FileExists(folder + kLogName));
}

TEST_F(kxEventLoggerTest, KeepsErrorsOfTheLogFolderFromTheCaller)
{
  // A folder name longer than any file system allows cannot even be looked at.
  cTestHook hook(kxTestSandbox::GetRoot() + std::string(300, 'x'));
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  EXPECT_NO_THROW(kxEventLogger::LogEvent("Event", 4, ""));
  // Deleting works on the same impossible path, so it has to keep the error to itself just as
  // logging does.
  EXPECT_NO_THROW(kxEventLogger::DeleteLogFile());
}

TEST_F(kxEventLoggerTest, WritesCountedEventsOncePerName)
{
  const kxString folder = kxTestSandbox::MakeFolder("usage");
  cTestHook hook(folder);
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  // Counts "b" twice and "a" once, out of order. The log lists them sorted by name, with the count
  // as the event's text: "a" with 1, then "b" with 2.
  for (const char* name : {"b", "a", "b"})
    kxEventLogger::CountEvent(name);
  kxEventLogger::WriteCountedEvents();
  // The second call must add nothing, so counts already written are not written again.
  kxEventLogger::WriteCountedEvents();

  EXPECT_EQ(Header("Converter 10.2.0") + "TIME\tCountedEvent\t\"a\"\t\"1\"\n"
                                         "TIME\tCountedEvent\t\"b\"\t\"2\"\n",
            kxWithoutEventTimes(kxReadTestFile(folder + kLogName)));
}
} // namespace
