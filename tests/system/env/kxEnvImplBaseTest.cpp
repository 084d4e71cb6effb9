#include <fstream>
#include <functional>
#include <thread>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxBusyDisplay.h"
#include "kxDebugInfo.h"
#include "kxEnv.h"
#include "kxEnvImplBase.h"
#include "kxEnvUtils.h"
#include "kxEventLogger.h"
#include "kxEventLoggerImpl.h"
#include "kxFileTestSupport.h"
#include "kxInfoDisplayImpl.h"
#include "kxMockEnv.h"
#include "kxMockEnvUtils.h"
#include "kxNotSupportedException.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"
#include "kxSectionContainer.h"
#include "kxTestRendezvous.h"
#include "kxTestSandbox.h"
#include "kxUsageTestEnvironment.h"

using testing::_;
using testing::InSequence;
using testing::NiceMock;
using testing::Ref;
using testing::Return;
using testing::StrictMock;

namespace
{
class cMockBusyDisplay : public kxBusyDisplay
{
public:
  ~cMockBusyDisplay() override { Die(); }
  MOCK_METHOD(void, Start, (const kxString&), (override));
  MOCK_METHOD(void, Stop, (), (override));
  MOCK_METHOD(void, Die, ());
};

class cMockInfoDisplayImpl : public kxInfoDisplayImpl
{
public:
  ~cMockInfoDisplayImpl() override { Die(); }
  MOCK_METHOD(void, DisplayError, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, DisplayDelayedError, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayQuestion, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayCheckBoxQuestion,
              (const kxString&, const kxString&, const kxString&, const kxString&, kxSectionContainer&,
               const kxString&),
              (override));
  MOCK_METHOD(int32_t, DisplayQuestionWithCancel, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, DisplayWarning, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayPreCrashWarning, (int32_t, uint64_t), (override));
  MOCK_METHOD(void, DisplayInformation, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayCheckBoxInformation, (const kxString&, const kxString&, bool, const kxString&),
              (override));
  MOCK_METHOD(void, Die, ());
};

class cMockDebugInfo : public kxDebugInfo
{
public:
  ~cMockDebugInfo() override { Die(); }
  MOCK_METHOD(void, TraceMessage, (int32_t, const kxString&), (override));
  MOCK_METHOD(void, Die, ());
};

class cHook : public kxEventLoggerImpl
{
public:
  explicit cHook(const kxString& folder) : mFolder(folder) {}
  kxString GetApplicationName() override { return "Converter"; }
  kxString GetLogPath() override { return mFolder; }

private:
  kxString mFolder;
};

int gReaderFactory;
int gWriterFactory;
int gMovieWriterFactory;

// Each test runs in a process of its own: the environment's state is
// process-wide and keeps the first factory for the run.
class kxEnvImplBaseTest : public ::testing::Test
{
protected:
  void SetUp() override { kxEnv::SetEnvImpl(kxEnvImplBase::Instance()); }

  // Sets a factory that makes the progress display and nothing else.
  void SetFactory()
  {
    ON_CALL(mFactory, CreateProgressDisplaySubject()).WillByDefault(Return(&mProgress));
    kxEnv::SetFactory(&mFactory);
  }

  NiceMock<kxMockEnvFactory> mFactory;
  kxProgressDisplay mProgress{0, 100};
};

TEST_F(kxEnvImplBaseTest, DoesNothingHarmfulBeforeAFactoryIsSet)
{
  kxSectionContainer container({{"Section", {{"Key", "old"}}}});
  EXPECT_EQ(nullptr, kxEnv::GetFactory());
  kxEnv::ProgressShow();
  kxEnv::ProgressHide();
  EXPECT_FALSE(kxEnv::ProgressIsVisible());
  kxEnv::SuspendProgress();
  kxEnv::ResumeProgress();
  kxEnv::ResumeProgress();
  kxEnv::BusyStart("busy");
  kxEnv::BusyStop();
  kxEnv::BusyStop();
  kxEnv::TraceMessage(1, "trace");
  kxEnv::DisplayError("message", "title");
  kxEnv::DisplayInformation("message", "title");
  // Questions that no one could be asked end as declined.
  EXPECT_FALSE(kxEnv::DisplayQuestion("message", "title"));
  EXPECT_EQ(2, kxEnv::DisplayQuestionWithCancel("message", "title"));
  EXPECT_FALSE(kxEnv::DisplayPreCrashWarning(1, 100));
  EXPECT_TRUE(kxEnv::DisplayCheckBoxInformation("message", "box", true, "title"));
  EXPECT_FALSE(kxEnv::DisplayCheckBoxQuestion("message", "box", "Section", "Key", container, "title"));
  EXPECT_EQ("old", container.GetParameter("Section", "Key"));
  EXPECT_EQ(nullptr, kxEnv::CreateDlgEditBox("title", 2));
  EXPECT_EQ(nullptr, kxEnv::CreateDlgSelectBox("title"));
  EXPECT_EQ(nullptr, kxEnv::GetProgressDisplay());
  EXPECT_EQ(nullptr, kxEnv::GetDebugInfo());
}

TEST(kxEnvImplBaseWithoutFacadeTest, MessagesNeedTheInstalledEnvironment)
{
  kxEnvImplBase env;
  try
  {
    env.DisplayError("message", "title");
    ADD_FAILURE() << "no exception";
  }
  catch (const kxNotSupportedException& e)
  {
    EXPECT_EQ("kxEnv::GetFactory: No Implementation found.", e.GetDescription());
  }
}

TEST_F(kxEnvImplBaseTest, TakesEveryObjectFromTheFirstFactory)
{
  StrictMock<kxMockEnvFactory> first;
  StrictMock<kxMockEnvFactory> second;
  auto* panel = new StrictMock<cMockDebugInfo>();
  {
    InSequence order;
    EXPECT_CALL(first, CreateProgressDisplaySubject()).WillOnce(Return(&mProgress));
    EXPECT_CALL(first, CreateDebugInfo()).WillOnce(Return(panel));
    EXPECT_CALL(first, CreateFileReaderFactory()).WillOnce(Return(&gReaderFactory));
    EXPECT_CALL(first, CreateFileWriterFactory()).WillOnce(Return(&gWriterFactory));
    EXPECT_CALL(first, CreateFileWriterMovieFactory()).WillOnce(Return(&gMovieWriterFactory));
  }
  kxEnv::SetFactory(&first);
  kxEnv::SetFactory(&second);
  kxEnv::SetFactoryNoMovieWriter(&second);

  EXPECT_EQ(&first, kxEnv::GetFactory());
  EXPECT_EQ(&mProgress, kxEnv::GetProgressDisplay());
  EXPECT_EQ(&mProgress, kxProgress::GetCurrentDisplay());
  EXPECT_EQ(panel, kxEnv::GetDebugInfo());
  EXPECT_EQ(&gReaderFactory, kxEnv::GetFileReaderFactory());
  EXPECT_EQ(&gWriterFactory, kxEnv::GetFileWriterFactory());
  EXPECT_EQ(&gMovieWriterFactory, kxEnv::GetFileWriterMovieFactory());

  EXPECT_CALL(*panel, TraceMessage(3, "trace"));
  kxEnv::TraceMessage(3, "trace");
  // Another instance shares the state; destroying one deletes the panel.
  EXPECT_CALL(*panel, Die());
  delete new kxEnvImplBase();
  EXPECT_EQ(nullptr, kxEnv::GetDebugInfo());
  kxEnv::TraceMessage(3, "gone");
}

TEST_F(kxEnvImplBaseTest, TakesNoMovieWriterWithoutOne)
{
  StrictMock<kxMockEnvFactory> factory;
  EXPECT_CALL(factory, CreateProgressDisplaySubject()).WillOnce(Return(&mProgress));
  EXPECT_CALL(factory, CreateDebugInfo()).WillOnce(Return(nullptr));
  EXPECT_CALL(factory, CreateFileReaderFactory()).WillOnce(Return(nullptr));
  EXPECT_CALL(factory, CreateFileWriterFactory()).WillOnce(Return(nullptr));
  kxEnv::SetFactoryNoMovieWriter(&factory);
  kxEnv::SetFactory(&factory);

  EXPECT_EQ(&factory, kxEnv::GetFactory());
  EXPECT_EQ(nullptr, kxEnv::GetFileReaderFactory());
  EXPECT_EQ(nullptr, kxEnv::GetFileWriterFactory());
  EXPECT_EQ(nullptr, kxEnv::GetFileWriterMovieFactory());
  kxEnv::TraceMessage(1, "no panel");
}

TEST_F(kxEnvImplBaseTest, StopsTheNewestBusyDisplay)
{
  auto* outer = new StrictMock<cMockBusyDisplay>();
  auto* inner = new StrictMock<cMockBusyDisplay>();
  EXPECT_CALL(mFactory, CreateBusyDisplay()).WillOnce(Return(outer)).WillOnce(Return(inner));
  SetFactory();
  EXPECT_CALL(*outer, Start("loading"));
  EXPECT_CALL(*inner, Start("analysing"));
  kxEnv::BusyStart("loading");
  kxEnv::BusyStart("analysing");
  testing::Mock::VerifyAndClearExpectations(outer);

  {
    InSequence order;
    EXPECT_CALL(*inner, Stop());
    EXPECT_CALL(*inner, Die());
  }
  kxEnv::BusyStop();
  testing::Mock::VerifyAndClearExpectations(inner);

  {
    InSequence order;
    EXPECT_CALL(*outer, Stop());
    EXPECT_CALL(*outer, Die());
  }
  kxEnv::BusyStop();
  kxEnv::BusyStop();
}

TEST_F(kxEnvImplBaseTest, ShowsEachMessageInABoxOfItsOwn)
{
  kxSectionContainer container;
  using M = StrictMock<cMockInfoDisplayImpl>;
  struct cCase
  {
    const char* mName;
    std::function<void(M&)> mExpect;
    std::function<void()> mCall;
  };
  const std::vector<cCase> cases = {
    {"DisplayError", [](M& m) { EXPECT_CALL(m, DisplayError("m", "t")); },
     [] { kxEnv::DisplayError("m", "t"); }},
    {"DisplayDelayedError", [](M& m) { EXPECT_CALL(m, DisplayDelayedError("m", "t")); },
     [] { kxEnv::DisplayDelayedError("m", "t"); }},
    {"DisplayQuestion", [](M& m) { EXPECT_CALL(m, DisplayQuestion("m", "t")).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::DisplayQuestion("m", "t")); }},
    {"DisplayCheckBoxQuestion",
     [&](M& m) {
       EXPECT_CALL(m, DisplayCheckBoxQuestion("m", "c", "S", "K", Ref(container), "t"))
         .WillOnce(Return(true));
     },
     [&] { EXPECT_TRUE(kxEnv::DisplayCheckBoxQuestion("m", "c", "S", "K", container, "t")); }},
    {"DisplayQuestionWithCancel",
     [](M& m) { EXPECT_CALL(m, DisplayQuestionWithCancel("m", "t")).WillOnce(Return(1)); },
     [] { EXPECT_EQ(1, kxEnv::DisplayQuestionWithCancel("m", "t")); }},
    {"DisplayWarning", [](M& m) { EXPECT_CALL(m, DisplayWarning("m", "t")); },
     [] { kxEnv::DisplayWarning("m", "t"); }},
    {"DisplayPreCrashWarning",
     [](M& m) { EXPECT_CALL(m, DisplayPreCrashWarning(7, 1ull << 40)).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::DisplayPreCrashWarning(7, 1ull << 40)); }},
    {"DisplayInformation", [](M& m) { EXPECT_CALL(m, DisplayInformation("m", "t")); },
     [] { kxEnv::DisplayInformation("m", "t"); }},
    {"DisplayCheckBoxInformation",
     [](M& m) {
       EXPECT_CALL(m, DisplayCheckBoxInformation("m", "c", true, "t")).WillOnce(Return(false));
     },
     [] { EXPECT_FALSE(kxEnv::DisplayCheckBoxInformation("m", "c", true, "t")); }},
  };
  SetFactory();
  for (const cCase& each : cases)
  {
    SCOPED_TRACE(each.mName);
    auto* box = new M();
    {
      InSequence order;
      each.mExpect(*box);
      EXPECT_CALL(*box, Die());
    }
    EXPECT_CALL(mFactory, CreateInfoDisplay()).WillOnce(Return(box));
    each.mCall();
    testing::Mock::VerifyAndClearExpectations(&mFactory);
  }
}

TEST_F(kxEnvImplBaseTest, BringsBackAVisibleDisplayWhenTheLastSuspensionEnds)
{
  SetFactory();
  ASSERT_TRUE(kxEnv::ProgressIsVisible());
  // A resumption without a suspension changes nothing.
  kxEnv::ProgressHide();
  kxEnv::ResumeProgress();
  EXPECT_FALSE(kxEnv::ProgressIsVisible());
  kxEnv::ProgressShow();

  kxEnv::SuspendProgress();
  EXPECT_FALSE(kxEnv::ProgressIsVisible());
  kxEnv::SuspendProgress();
  kxEnv::ResumeProgress();
  EXPECT_FALSE(kxEnv::ProgressIsVisible());
  kxEnv::ResumeProgress();
  EXPECT_TRUE(kxEnv::ProgressIsVisible());

  kxEnv::ProgressHide();
  kxEnv::SuspendProgress();
  kxEnv::SuspendProgress();
  kxEnv::ResumeProgress();
  kxEnv::ResumeProgress();
  EXPECT_FALSE(kxEnv::ProgressIsVisible());
}

TEST_F(kxEnvImplBaseTest, NestsSuspensionsOfSeveralThreads)
{
  SetFactory();
  constexpr int kThreads = 4;
  kxTestRendezvous start(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&start] {
      start.Arrive();
      for (int i = 0; i < 1000; ++i)
      {
        kxEnv::SuspendProgress();
        kxEnv::ResumeProgress();
      }
    });
  for (std::thread& thread : threads)
    thread.join();
  EXPECT_TRUE(kxEnv::ProgressIsVisible());
}

class kxEnvImplBaseHelpTest : public kxEnvImplBaseTest
{
protected:
  void SetUp() override
  {
    kxEnvImplBaseTest::SetUp();
    kxServeUsageTestFactory(mFactory);
    SetFactory();
    kxEnvUtils::SetEnvUtilsImpl(&mUtils);
    kxEventLogger::SetImpl(&mHook);
    kxEventLogger::SetEnabled(true);
    std::ofstream(mInstallation + "only installed.html") << "<html/>";
    std::ofstream(mResources + "both.html") << "<html/>";
    std::ofstream(mInstallation + "both.html") << "<html/>";
  }

  kxString Log() { return kxReadTestFile(mLogFolder + kxEventLogger::GetLogFileName()); }

  kxString mResources = kxTestSandbox::MakeFolder("resources");
  kxString mInstallation = kxTestSandbox::MakeFolder("installation #1");
  kxString mLogFolder = kxTestSandbox::MakeFolder("usage");
  StrictMock<kxMockEnvUtilsImpl> mUtils;
  cHook mHook{mLogFolder};
};

TEST_F(kxEnvImplBaseHelpTest, OpensTheFirstDocumentFoundAndRecordsIt)
{
  EXPECT_CALL(mUtils, GetResourcesPath()).WillRepeatedly(Return(mResources));
  EXPECT_CALL(mUtils, GetInstallationPath()).WillRepeatedly(Return(mInstallation));
  EXPECT_CALL(mUtils, OpenUrl("file://" + mResources + "both.html", _)).WillOnce(Return(true));
  EXPECT_TRUE(kxEnv::OpenHtmlFile("both.html"));

  // Every byte that could change the URL's meaning is encoded.
  const kxString encodedFolder = mInstallation.substr(0, mInstallation.find("installation #1")) +
                                 "installation%20%231" +
                                 mInstallation.substr(mInstallation.find("installation #1") + 15);
  EXPECT_CALL(mUtils, OpenUrl("file://" + encodedFolder + "only%20installed.html", _))
    .WillOnce(Return(true));
  EXPECT_TRUE(kxEnv::OpenHtmlFile("only installed.html"));

  EXPECT_THAT(kxWithoutEventTimes(Log()),
              testing::EndsWith("\n\n"
                                "TIME\tCustomEvent\t\"both.html\"\t\"\"\n"
                                "TIME\tCustomEvent\t\"only installed.html\"\t\"\"\n"));
}

// A page that is there but that no program opens is a failure the user is
// told about, with the page's path to open it himself: at once when nothing
// takes the page (nothing is recorded then), when the opener fails after
// taking it.
TEST_F(kxEnvImplBaseHelpTest, NamesThePathOfAPageThatNoProgramOpened)
{
  EXPECT_CALL(mUtils, GetResourcesPath()).WillRepeatedly(Return(mResources));
  EXPECT_CALL(mUtils, GetInstallationPath()).WillRepeatedly(Return(mInstallation));
  for (const bool taken : {false, true})
  {
    std::function<void()> failed;
    EXPECT_CALL(mUtils, OpenUrl(testing::EndsWith("only%20installed.html"), _))
      .WillOnce(testing::DoAll(testing::SaveArg<1>(&failed), Return(taken)));
    auto* box = new StrictMock<cMockInfoDisplayImpl>();
    EXPECT_CALL(*box, DisplayInformation("No program could show the help page. Open it in a web "
                                         "browser:\n\n" +
                                           mInstallation + "only installed.html",
                                         "Information"));
    EXPECT_CALL(*box, Die());
    EXPECT_CALL(mFactory, CreateInfoDisplay()).WillOnce(Return(box));
    EXPECT_EQ(kxEnv::OpenHtmlFile("only installed.html"), taken);
    if (taken)
    {
      ASSERT_TRUE(failed);
      failed();
    }
    if (!taken)
      EXPECT_FALSE(std::ifstream(mLogFolder + kxEventLogger::GetLogFileName()).is_open());
  }
}

TEST_F(kxEnvImplBaseHelpTest, TellsTheUserAboutAMissingDocument)
{
  EXPECT_CALL(mUtils, GetResourcesPath()).WillOnce(Return(mResources)).WillOnce(Return(""));
  EXPECT_CALL(mUtils, GetInstallationPath()).WillOnce(Return(mInstallation));
  for (const char* name : {"missing.html", "only installed.html"})
  {
    auto* box = new StrictMock<cMockInfoDisplayImpl>();
    EXPECT_CALL(*box, DisplayInformation("Unable to show \"" + kxString(name) + "\"", "Information"));
    EXPECT_CALL(*box, Die());
    EXPECT_CALL(mFactory, CreateInfoDisplay()).WillOnce(Return(box));
    // With no resources folder the installation folder is not tried either.
    EXPECT_FALSE(kxEnv::OpenHtmlFile(name)) << name;
  }
  EXPECT_FALSE(std::ifstream(mLogFolder + kxEventLogger::GetLogFileName()).is_open());
}

TEST_F(kxEnvImplBaseHelpTest, HandsAFileToTheDesktop)
{
  EXPECT_CALL(mUtils, OpenUrl("file:///var/lib/usage/a%C3%A9%25.log", _)).WillOnce(Return(true));
  kxEnv::PlayAnimationFile("/var/lib/usage/a\xC3\xA9%.log");
}

TEST_F(kxEnvImplBaseTest, IgnoresAFileThatCannotBeHandedOver)
{
  EXPECT_NO_THROW(kxEnv::PlayAnimationFile("/var/lib/usage/a.log"));
}

TEST_F(kxEnvImplBaseTest, WritesDebugFilesLineByLine)
{
  const kxString path = kxTestSandbox::MakeFolder("debug") + "debug.txt";
  kxEnv::WriteDebugFile(path, "first", true);
  kxEnv::WriteDebugFile(path, "second", true);
  EXPECT_EQ("first\nsecond\n", kxReadTestFile(path));
  kxEnv::WriteDebugFile(path, "third", false);
  EXPECT_EQ("third\n", kxReadTestFile(path));
  EXPECT_NO_THROW(kxEnv::WriteDebugFile(path + "/below/a/file", "lost", true));
  EXPECT_NO_THROW(kxEnv::WriteDebugFile("/..", "lost", false));
}
} // namespace
