#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gmock/gmock.h>

#include <QCryptographicHash>

#include "kxCrashReportUploaderQt.h"
#include "kxCrashReporter.h"
#include "kxEventLogger.h"
#include "kxPendingUsageFiles.h"
#include "kxPrivateFileTestSupport.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxUsageDataUploaderQt.h"
#include "kxWebTestFixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

namespace
{
// This process is 4321; process 999 is another running instance.
class kxTwoInstancesSysInfo : public kxTestSysInfo
{
public:
  kxTwoInstancesSysInfo() : kxTestSysInfo(4321, {4321, 999}) {}
  kxString GetTempPath() const override { return kxUsageTestSysInfo::GetTempFolder(); }
};

const kxString kStem = "VoximaFileConverterUsageData-000064";

kxString ReadAll(const kxString& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool Exists(const kxString& path)
{
  return std::filesystem::exists(path);
}

kxString DaysAgo(int days)
{
  kxTimeInfo time;
  time.SetNow();
  time.AddDays(-days);
  return time.ToText();
}

class kxUploadThreadQtTest : public kxWebTest
{
protected:
  void SetUp() override
  {
    kxWebTest::SetUp();
    ON_CALL(kxInstallUsageTestEnvironment(), CreateSysInfo()).WillByDefault([] {
      return new kxTwoInstancesSysInfo();
    });
    mFolder = kxEventLogger::GetLogDirectory();
    std::filesystem::remove_all(mFolder);
    std::filesystem::create_directories(mFolder);
  }

  void TearDown() override
  {
    ON_CALL(kxInstallUsageTestEnvironment(), CreateSysInfo()).WillByDefault([] {
      return new kxUsageTestSysInfo();
    });
  }

  // A usage file as the program leaves it: the user's own, mode 0600.
  kxString MakeUsageFile(const kxString& name, const kxString& content = "event\n")
  {
    std::ofstream(mFolder + name, std::ios::binary) << content;
    std::filesystem::permissions(mFolder + name, std::filesystem::perms::owner_read |
                                                   std::filesystem::perms::owner_write);
    return mFolder + name;
  }

  // Runs one pass to its end with the GUI thread's events delivered.
  void RunPass(kxUploadThreadQt& thread)
  {
    thread.start();
    ASSERT_TRUE(kxWaitFor([&] { return thread.isFinished(); }, 20000));
    kxWaitFor([] { return false; }, 50);
  }

  kxString mFolder;
};

TEST_F(kxUploadThreadQtTest, WithoutConsentNothingIsTouched)
{
  const kxString log = MakeUsageFile(kStem + "-777.log");
  const kxString reports = kxCrashReporter::GetReportsDir();
  std::filesystem::create_directories(reports);
  std::ofstream(reports + "a.dmp") << "dump";
  kxUsageDataUploaderQt usage(nullptr);
  kxCrashReportUploaderQt crash(nullptr);
  RunPass(usage);
  RunPass(crash);
  EXPECT_TRUE(Exists(log));
  EXPECT_TRUE(Exists(reports + "a.dmp"));
  EXPECT_TRUE(mService->GetLog().empty());
  EXPECT_EQ(GetPreference("DataCollection", "UsageDataUploadTime"), "");
  EXPECT_EQ(GetPreference("DataCollection", "CrashReportUploadTime"), "");
  std::filesystem::remove(reports + "a.dmp");
}

struct cIntervalRow
{
  const char* mName;
  kxString mInterval;
  int mDaysAgo;
  bool mRuns;
};

class kxUploadIntervalTest : public kxUploadThreadQtTest, public testing::WithParamInterface<cIntervalRow>
{
};

TEST_P(kxUploadIntervalTest, PassRunsOnlyWhenTheIntervalHasPassed)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  SetPreference("DataCollection", "UsageDataUploadInterval", GetParam().mInterval);
  SetPreference("DataCollection", "UsageDataUploadTime", DaysAgo(GetParam().mDaysAgo));
  const kxString log = MakeUsageFile(kStem + "-777.log");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);
  EXPECT_EQ(Exists(log), !GetParam().mRuns);
  EXPECT_EQ(Posts().size(), GetParam().mRuns ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, kxUploadIntervalTest,
                         testing::Values(cIntervalRow{"WeeklyAfterEightDays", "Weekly", 8, true},
                                         cIntervalRow{"WeeklyAfterSixDays", "Weekly", 6, false},
                                         cIntervalRow{"LowerCaseIsDaily", "weekly", 2, true},
                                         cIntervalRow{"DailyAfterHalfADay", "Daily", 0, false}),
                         kxTestRowName());

TEST_F(kxUploadThreadQtTest, OnlyFinishedRunsFilesAreUploadedAndRemoved)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  const kxString own = MakeUsageFile(kStem + "-4321.log");
  const kxString running = MakeUsageFile(kStem + "-999.log");
  // Holds the own id's digits, but in a process-id field of its own.
  const kxString ownDigits = MakeUsageFile(kStem + "-143210.log");
  const kxString finishedLog = MakeUsageFile(kStem + "-777.log", "log of 777\n");
  const kxString finishedSummary = MakeUsageFile(kStem + "-777.json", "{\"run\":777}");
  const kxString other = MakeUsageFile("Other-777.log");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);

  EXPECT_TRUE(Exists(own));
  EXPECT_TRUE(Exists(running));
  EXPECT_FALSE(Exists(ownDigits));
  EXPECT_TRUE(Exists(other));
  EXPECT_FALSE(Exists(finishedLog));
  EXPECT_FALSE(Exists(finishedSummary));
  EXPECT_FALSE(Exists(finishedLog + ".tmp"));
  EXPECT_FALSE(Exists(finishedSummary + ".tmp"));
  std::vector<kxString> folders;
  for (const auto& post : Posts())
    folders.push_back(post.body.find("\r\n\r\nusagedataV2\r\n") != kxString::npos ? "summary"
                      : post.body.find("\r\n\r\nusagedata\r\n") != kxString::npos ? "log"
                                                                                  : "?");
  EXPECT_THAT(folders, UnorderedElementsAre("log", "log", "summary"));
  EXPECT_NE(GetPreference("DataCollection", "UsageDataUploadTime"), "");
}

// Where every run gets the same process id, an earlier run's files carry
// this run's id: their time tells them apart, and they are uploaded.
TEST_F(kxUploadThreadQtTest, AnEarlierRunsFilesUnderThisRunsIdAreUploaded)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  const kxString log = MakeUsageFile(kStem + "-4321.log", "earlier run's events\n");
  const kxString summary = MakeUsageFile(kStem + "-4321.json", "{\"run\":\"earlier\"}");
  kxStampAsEarlierRun(log);
  kxStampAsEarlierRun(summary);
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);

  std::vector<kxString> bodies;
  for (const auto& post : Posts())
    bodies.push_back(post.body);
  EXPECT_THAT(bodies, UnorderedElementsAre(HasSubstr("earlier run's events\n"),
                                           HasSubstr("{\"run\":\"earlier\"}")));
  EXPECT_TRUE(std::filesystem::is_empty(mFolder));
}

TEST_F(kxUploadThreadQtTest, FailedUploadKeepsTheSourceAndStoresNoTime)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  mService->Reset(mService->MakeService({{"/usage/upload", {"Error: rejected"}}}));
  const kxString log = MakeUsageFile(kStem + "-777.log");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);
  EXPECT_TRUE(Exists(log));
  EXPECT_FALSE(Exists(log + ".tmp"));
  EXPECT_EQ(Posts().size(), 1u);
  EXPECT_EQ(GetPreference("DataCollection", "UsageDataUploadTime"), "");
}

TEST_F(kxUploadThreadQtTest, UploadCopyHasOneHashLineEvenOverAStaleCopy)
{
  const kxString content = "first event\nsecond event\n";
  const kxString log = MakeUsageFile(kStem + "-777.log", content);
  std::ofstream(log + ".tmp") << "hash=0123\nleft over\n";
  const kxString copy = kxUsageDataUploaderQt::MakeHashedUploadFile(log);
  ASSERT_EQ(copy, log + ".tmp");
  const kxString digest =
    QCryptographicHash::hash(QByteArray::fromStdString(content), QCryptographicHash::Md5)
      .toHex()
      .toStdString();
  EXPECT_EQ(ReadAll(copy), "hash=" + digest + "\n" + content);
  EXPECT_EQ(kxUsageDataUploaderQt::MakeHashedUploadFile(mFolder + "missing.log"), "");
}

TEST_F(kxUploadThreadQtTest, UploadedCopyStartsWithTheHashLine)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  MakeUsageFile(kStem + "-777.log", "the events\n");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_THAT(Posts()[0].body, HasSubstr("filename=\"" + kStem + "-777.log.tmp\""));
  EXPECT_THAT(Posts()[0].body, testing::ContainsRegex("\r\n\r\nhash=[0-9a-f]{32}\nthe events\n\r\n"));
}

TEST_F(kxUploadThreadQtTest, StopDuringAStalledUploadEndsCleanly)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  mService->Reset(mService->MakeService({{"/usage/upload", {"", true}}}));
  const kxString first = MakeUsageFile(kStem + "-777.log");
  const kxString second = MakeUsageFile(kStem + "-778.log");
  auto usage = std::make_unique<kxUsageDataUploaderQt>(nullptr);
  usage->start();
  ASSERT_TRUE(WaitForPost());
  const auto start = std::chrono::steady_clock::now();
  usage->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(usage->isFinished());
  usage.reset();
  // The walk ended at the cancelled file: both stay, no time is stored.
  EXPECT_TRUE(Exists(first));
  EXPECT_TRUE(Exists(second));
  EXPECT_EQ(Posts().size(), 1u);
  EXPECT_EQ(GetPreference("DataCollection", "UsageDataUploadTime"), "");
}

TEST_F(kxUploadThreadQtTest, StopDuringAStalledUploadAddressLookupEndsCleanly)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  const kxString directory = "/activation/acti_interface.html";
  mService->Reset(mService->MakeService({{directory, {"", true}}}));
  const kxString log = MakeUsageFile(kStem + "-777.log");
  auto usage = std::make_unique<kxUsageDataUploaderQt>(nullptr);
  usage->start();
  ASSERT_TRUE(mService->WaitForLog([&directory](const auto& records) {
    return std::any_of(records.begin(), records.end(),
                       [&directory](const auto& r) { return r.path == directory; });
  }));
  const auto start = std::chrono::steady_clock::now();
  usage->Stop();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
  EXPECT_TRUE(usage->isFinished());
  usage.reset();
  EXPECT_TRUE(Exists(log));
  EXPECT_TRUE(Posts().empty());
  EXPECT_EQ(GetPreference("DataCollection", "UsageDataUploadTime"), "");
}

TEST_F(kxUploadThreadQtTest, TimeOfAPassEndingWhileStoppingIsStillStored)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  kxUsageDataUploaderQt usage(nullptr);
  usage.start();
  // No event processing: the queued time cannot reach the preferences.
  ASSERT_TRUE(usage.wait(10000));
  EXPECT_EQ(GetPreference("DataCollection", "UsageDataUploadTime"), "");
  usage.Stop();
  EXPECT_NE(GetPreference("DataCollection", "UsageDataUploadTime"), "");
}

TEST_F(kxUploadThreadQtTest, CrashPassUploadsOnlyLowerCaseDumps)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  SetPreference("DataCollection", "CrashReportUploadInterval", "Immediately");
  const kxString reports = kxCrashReporter::GetReportsDir();
  std::filesystem::remove_all(reports);
  std::filesystem::create_directories(reports);
  std::ofstream(reports + "a.dmp") << "dump a";
  std::ofstream(reports + "b.DMP") << "dump b";
  std::ofstream(reports + "c.txt") << "text";
  kxCrashReportUploaderQt crash(nullptr);
  RunPass(crash);
  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_EQ(Posts()[0].path, "/crash/upload");
  EXPECT_THAT(Posts()[0].body, HasSubstr("filename=\"a.zip\""));
  EXPECT_FALSE(Exists(reports + "a.dmp"));
  EXPECT_TRUE(Exists(reports + "b.DMP"));
  EXPECT_TRUE(Exists(reports + "c.txt"));
  EXPECT_FALSE(Exists(kxUsageTestSysInfo::GetTempFolder() + "a.zip"));
  EXPECT_NE(GetPreference("DataCollection", "CrashReportUploadTime"), "");
}
TEST_F(kxUploadThreadQtTest, APassAsksTheServiceDirectoryOnce)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  for (int run = 0; run < 20; ++run)
    MakeUsageFile(kStem + "-" + std::to_string(5000 + run) + ".log");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);
  EXPECT_EQ(Posts().size(), 20u);
  const std::vector<kxString> paths = LoggedPaths();
  EXPECT_EQ(std::count(paths.begin(), paths.end(), "/activation/acti_interface.html"), 1);
}

class kxUploadPlantedTest : public kxUploadThreadQtTest, public testing::WithParamInterface<kxPlantedCase>
{
};

// The usage folder may be the shared temporary folder: what carries a
// usage-file name there is not necessarily the user's.
TEST_P(kxUploadPlantedTest, APlantedUsageFileIsNeitherReadNorUploadedNorDeleted)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  const kxString planted = mFolder + kStem + "-777.log";
  const std::string secret = kxTestSandbox::MakeFolder("secret") + "secret.txt";
  const std::string kept = kxPlant(GetParam().mPlanted, planted, secret, "the secret\n");
  if (kept.empty())
    GTEST_SKIP() << "giving a file to another user needs root";
  const kxString own = MakeUsageFile(kStem + "-778.log", "own events\n");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);

  ASSERT_EQ(Posts().size(), 1u);
  EXPECT_THAT(Posts()[0].body, HasSubstr("own events"));
  EXPECT_THAT(Posts()[0].body, testing::Not(HasSubstr("the secret")));
  EXPECT_FALSE(Exists(own));
  EXPECT_TRUE(std::filesystem::symlink_status(planted).type() != std::filesystem::file_type::not_found);
  EXPECT_FALSE(Exists(planted + ".tmp"));
  EXPECT_EQ(ReadAll(kept), "the secret\n");
  // Withdrawn consent deletes the user's pending files, never this one.
  kxDeletePendingUsageFiles();
  EXPECT_TRUE(std::filesystem::symlink_status(planted).type() != std::filesystem::file_type::not_found);
}

INSTANTIATE_TEST_SUITE_P(Entries, kxUploadPlantedTest, testing::ValuesIn(kPlantedCases), kxTestRowName());

TEST_F(kxUploadThreadQtTest, AReadableCopyIsNotTakenAndTheCopyMadeIsPrivate)
{
  const kxString readable = MakeUsageFile(kStem + "-777.log");
  std::filesystem::permissions(readable, std::filesystem::perms::group_read,
                               std::filesystem::perm_options::add);
  EXPECT_EQ(kxUsageDataUploaderQt::MakeHashedUploadFile(readable), "");
  const kxScopedUmask umask(0);
  const kxString log = MakeUsageFile(kStem + "-778.log");
  EXPECT_EQ(kxGetFileMode(kxUsageDataUploaderQt::MakeHashedUploadFile(log)), 0600);
}

struct cOwnIdCase
{
  const char* mName;
  uint32_t mOwnId;
};

class kxPendingUsageFilesOwnIdTest : public kxUploadThreadQtTest,
                                     public testing::WithParamInterface<cOwnIdCase>
{
};

// Every name holds "000064" in its stem, and ids hold each other's digits:
// only the process-id field tells whose file it is.
TEST_P(kxPendingUsageFilesOwnIdTest, OnlyTheOwnProcessIdFieldIsLeftOut)
{
  const uint32_t ownId = GetParam().mOwnId;
  std::vector<kxString> others;
  for (const uint32_t id : {777u, 4004u, 6464u, 40040u})
  {
    const kxString name = MakeUsageFile(kStem + "-" + std::to_string(id) + ".log");
    if (id != ownId)
      others.push_back(name);
  }
  kxTestSysInfo info(ownId, {ownId});
  std::vector<kxString> found;
  for (const kxPendingUsageFile& file : kxFindPendingUsageFiles(info))
    found.push_back(file.path);
  EXPECT_THAT(found, testing::UnorderedElementsAreArray(others));
}

INSTANTIATE_TEST_SUITE_P(Ids, kxPendingUsageFilesOwnIdTest,
                         testing::Values(cOwnIdCase{"Four", 4}, cOwnIdCase{"Six", 6},
                                         cOwnIdCase{"SixtyFour", 64}, cOwnIdCase{"OwnFile", 4004}),
                         kxTestRowName());
TEST_F(kxUploadThreadQtTest, TheArchivedCrashReportIsTheUsersAlone)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  SetPreference("DataCollection", "CrashReportUploadInterval", "Immediately");
  mService->Reset(mService->MakeService({{"/crash/upload", {"Error: rejected"}}}));
  const kxString reports = kxCrashReporter::GetReportsDir();
  std::filesystem::create_directories(reports);
  std::ofstream(reports + "a.dmp") << "dump a";
  const kxScopedUmask umask(0);
  kxCrashReportUploaderQt crash(nullptr);
  RunPass(crash);
  // The failed upload leaves the archive for the next start.
  EXPECT_EQ(kxGetFileMode(kxUsageTestSysInfo::GetTempFolder() + "a.zip"), 0600);
}
} // namespace
