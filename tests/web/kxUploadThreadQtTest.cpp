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

  kxString MakeUsageFile(const kxString& name, const kxString& content = "event\n")
  {
    std::ofstream(mFolder + name, std::ios::binary) << content;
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
  const char* name;
  kxString interval;
  int daysAgo;
  bool runs;
};

class kxUploadIntervalTest : public kxUploadThreadQtTest,
                             public testing::WithParamInterface<cIntervalRow>
{
};

TEST_P(kxUploadIntervalTest, PassRunsOnlyWhenTheIntervalHasPassed)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  SetPreference("DataCollection", "UsageDataUploadInterval", GetParam().interval);
  SetPreference("DataCollection", "UsageDataUploadTime", DaysAgo(GetParam().daysAgo));
  const kxString log = MakeUsageFile(kStem + "-777.log");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);
  EXPECT_EQ(Exists(log), !GetParam().runs);
  EXPECT_EQ(Posts().size(), GetParam().runs ? 1u : 0u);
}

INSTANTIATE_TEST_SUITE_P(Rows, kxUploadIntervalTest,
                         testing::Values(cIntervalRow{"WeeklyAfterEightDays", "Weekly", 8, true},
                                         cIntervalRow{"WeeklyAfterSixDays", "Weekly", 6, false},
                                         cIntervalRow{"LowerCaseIsDaily", "weekly", 2, true},
                                         cIntervalRow{"DailyAfterHalfADay", "Daily", 0, false}),
                         [](const testing::TestParamInfo<cIntervalRow>& info) {
                           return info.param.name;
                         });

TEST_F(kxUploadThreadQtTest, OnlyFinishedRunsFilesAreUploadedAndRemoved)
{
  SetPreference("DataCollection", "UsageDataEnabled", "true");
  const kxString own = MakeUsageFile(kStem + "-4321.log");
  const kxString running = MakeUsageFile(kStem + "-999.log");
  const kxString ownDigits = MakeUsageFile(kStem + "-143210.log");
  const kxString finishedLog = MakeUsageFile(kStem + "-777.log", "log of 777\n");
  const kxString finishedSummary = MakeUsageFile(kStem + "-777.json", "{\"run\":777}");
  const kxString other = MakeUsageFile("Other-777.log");
  kxUsageDataUploaderQt usage(nullptr);
  RunPass(usage);

  EXPECT_TRUE(Exists(own));
  EXPECT_TRUE(Exists(running));
  EXPECT_TRUE(Exists(ownDigits));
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
  EXPECT_THAT(folders, UnorderedElementsAre("log", "summary"));
  EXPECT_NE(GetPreference("DataCollection", "UsageDataUploadTime"), "");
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
} // namespace
