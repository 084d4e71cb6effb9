/*
 * Tests the process-wide logger: a threshold decides which messages pass, and a line that passes
 * goes to standard output, a file, installed sinks and per-level captures, depending on what is
 * switched on. The fixture resets this shared state before and after a test. Several tests set the
 * output to 0 and read captures or sinks instead, which work independently of it. Sinks are
 * borrowed pointers, so a name has to be removed before its sink is destroyed and another line is
 * logged. Two tests log from several threads at once.
 */
#include <atomic>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileTools.h"
#include "kxLogSink.h"
#include "kxLogger.h"
#include "kxStringConvert.h"
#include "kxTestSandbox.h"

namespace
{
// Several sinks can write into one record, so the order in which they are called can be read from
// it. The record must outlive the sink.
class cRecordingSink : public kxLogSink
{
public:
  cRecordingSink(std::vector<kxString>& record, const kxString& tag) : mRecord(record), mTag(tag) {}

  void Write(int32_t level, const kxString& line) override
  {
    mRecord.push_back(mTag + " " + kxToString(level) + " " + line);
  }

private:
  std::vector<kxString>& mRecord;
  kxString mTag;
};

// Each test runs in a process of its own; the fixture still starts from the
// logger's defaults and removes the sinks a test installed, so that the tests
// also pass when run together.
class kxLoggerTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    kxLogger::SetLevel(kxLogger::LevelWarning);
    kxLogger::SetOutput(kxLogger::OutputStandard);
    kxLogger::SetFile("");
    kxLogger::StopCapture();
    // Stopping a capture keeps its lines, so they have to be cleared separately.
    kxLogger::ClearCapturedLines();
  }

  void TearDown() override
  {
    // The sinks are locals of the tests and already destroyed by now, so their names must go
    // before anything logs again. A name used by a new test has to be added to this list.
    for (const char* name : {"sink-0", "sink-a", "sink-b", "racing"})
      kxLogger::RemoveSink(name);
    SetUp();
  }

  // The lowest level that gets through, LevelNone when nothing does. Logs
  // every level into the captures only.
  static int32_t ObservedThreshold()
  {
    // Captures collect lines even with output 0, so the probes reach neither standard output nor a
    // file. The captures stay active and keep their probe lines, which
    // EachLineCarriesTheNameOfItsLevel reads afterwards.
    kxLogger::SetOutput(0);
    for (int32_t level = kxLogger::LevelTrace; level <= kxLogger::LevelNone; ++level)
    {
      kxLogger::ClearCapturedLines(level);
      kxLogger::StartCapture(level);
      kxLogger::Log(level, "probe");
    }
    // Searched from the lowest level up: with the threshold at ERROR, the captures of levels 4 and
    // 5 have a line, and 4 is returned.
    for (int32_t level = kxLogger::LevelTrace; level <= kxLogger::LevelNone; ++level)
      if (!kxLogger::GetCapturedLines(level).empty())
        return level;
    return kxLogger::LevelNone;
  }

  static std::regex LinePattern(const kxString& levelName, const kxString& message)
  {
    // The fields are separated by tabs: time, process id, thread id, level name and message. The
    // message becomes part of the regular expression, so special characters in it would need
    // escaping.
    return std::regex(R"(\d{4}-\d\d-\d\dT\d\d-\d\d-\d\d\.\d{3})"
                      "\t" +
                      kxToString(kxLogger::GetProcessId()) + "\t\\d+\t" + levelName + "\t" + message +
                      "\n");
  }

  static kxString ReadFile(const kxString& path)
  {
    // Binary mode keeps line ends exactly as they were written.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
  }
};

TEST_F(kxLoggerTest, DefaultsWriteOnlyWarningsAndErrorsToStandardOutput)
{
  testing::internal::CaptureStdout();
  kxLogger::LogTrace("trace");
  kxLogger::LogDebug("debug");
  kxLogger::LogInfo("info");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");

  testing::internal::CaptureStdout();
  kxLogger::LogWarning("careful");
  const kxString written = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(written, LinePattern("WARNING", "careful"))) << written;

  testing::internal::CaptureStdout();
  kxLogger::LogError("broken");
  const kxString error = testing::internal::GetCapturedStdout();
  EXPECT_TRUE(std::regex_match(error, LinePattern("ERROR", "broken"))) << error;
}

TEST_F(kxLoggerTest, ThresholdByName)
{
  const std::pair<const char*, int32_t> cases[] = {
    {"WARNING", kxLogger::LevelWarning}, {"wArNiNg", kxLogger::LevelWarning},
    {"error", kxLogger::LevelError},     {"None", kxLogger::LevelNone},
    {"debug", kxLogger::LevelDebug},     {"TRACE", kxLogger::LevelTrace},
    {"WARN", kxLogger::LevelInfo},       {" WARNING", kxLogger::LevelInfo},
    {"WARNING ", kxLogger::LevelInfo},   {"", kxLogger::LevelInfo},
    {"INFO", kxLogger::LevelInfo},
  };
  for (const auto& [name, level] : cases)
  {
    // Starting from ERROR shows that an unknown name really sets INFO and doesn't just leave the
    // level alone. Case is ignored but surrounding blanks are not, so WARNING with a blank before
    // it is unknown.
    kxLogger::SetLevel(kxLogger::LevelError);
    kxLogger::SetLevel(name);
    EXPECT_EQ(ObservedThreshold(), level) << "'" << name << "'";
  }
}

TEST_F(kxLoggerTest, EachLineCarriesTheNameOfItsLevel)
{
  kxLogger::SetLevel(kxLogger::LevelTrace);
  EXPECT_EQ(ObservedThreshold(), kxLogger::LevelTrace);
  for (int32_t level = kxLogger::LevelTrace; level <= kxLogger::LevelNone; ++level)
  {
    const kxStringList& lines = kxLogger::GetCapturedLines(level);
    // A capture holds lines of its own level only, hence exactly one probe in each.
    ASSERT_EQ(lines.size(), 1u) << level;
    EXPECT_TRUE(std::regex_match(lines[0], LinePattern(kxLogger::GetLevelName(level), "probe")))
      << lines[0];
  }
  // A message at level NONE passes a lower threshold.
  kxLogger::SetLevel(kxLogger::LevelError);
  EXPECT_EQ(ObservedThreshold(), kxLogger::LevelError);
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelNone).size(), 1u);
}

TEST_F(kxLoggerTest, LevelNamesAndLevels)
{
  // Numbers outside 0 to 5 are named INFO. GetLevels counts down from NONE and leaves out TRACE.
  const std::pair<int32_t, const char*> names[] = {
    {0, "TRACE"}, {1, "DEBUG"}, {2, "INFO"}, {3, "WARNING"},
    {4, "ERROR"}, {5, "NONE"},  {6, "INFO"}, {-1, "INFO"},
  };
  for (const auto& [level, name] : names)
    EXPECT_EQ(kxLogger::GetLevelName(level), name) << level;
  EXPECT_EQ(kxLogger::GetLevels(), (std::vector<int32_t>{5, 4, 3, 2, 1}));
}

TEST_F(kxLoggerTest, FileOutputAppendsWholeLinesAndLosesThemSilentlyWhenItCannot)
{
  const kxString folder = kxTestSandbox::MakeFolder("log");
  // The default log file is created in the current folder, so that is moved into the sandbox
  // before the first line is logged.
  kxFileTools::SetCurrentPath(folder);
  kxLogger::SetOutput(kxLogger::OutputFile);
  testing::internal::CaptureStdout();
  kxLogger::LogWarning("first");
  kxLogger::LogError("tab\tand\nfeed");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const kxString content = ReadFile(folder + "TarnholdApplications.log");
  // A dot doesn't match a line feed, so each .* covers just the leading fields of one line. The
  // tab and line feed inside the message are written unchanged.
  EXPECT_TRUE(std::regex_match(content, std::regex(".*\tWARNING\tfirst\n.*\tERROR\ttab\tand\nfeed\n")))
    << content;

  kxLogger::SetFile(folder + "named.log");
  kxLogger::SetOutput(kxLogger::OutputFile | kxLogger::OutputStandard);
  testing::internal::CaptureStdout();
  kxLogger::LogWarning("both");
  const kxString printed = testing::internal::GetCapturedStdout();
  // One call produces one line for both outputs, time included, so the texts can be compared
  // directly.
  EXPECT_EQ(ReadFile(folder + "named.log"), printed);

  kxLogger::SetOutput(kxLogger::OutputFile);
  kxLogger::StartCapture(kxLogger::LevelWarning);
  // A file that can't be written must not disturb the caller or the other receivers: the capture
  // still gets all three lines, and the missing folder is not created.
  for (const kxString& unusable : {folder + "missing/x.log", kxString("/../x.log"), folder})
  {
    kxLogger::SetFile(unusable);
    EXPECT_NO_THROW(kxLogger::LogWarning("lost")) << unusable;
  }
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelWarning).size(), 3u);
  EXPECT_FALSE(std::filesystem::exists(folder + "missing"));
}

TEST_F(kxLoggerTest, SinksAndCapturesReceiveLinesWithoutAnyOtherOutput)
{
  std::vector<kxString> record;
  cRecordingSink second(record, "b");
  cRecordingSink first(record, "a");
  kxLogger::InstallSink("sink-b", &second);
  kxLogger::InstallSink("sink-a", &first);
  // A null sink is accepted and passed over when lines are handed out.
  kxLogger::InstallSink("sink-0", nullptr);
  kxLogger::SetOutput(0);
  kxLogger::StartCapture(kxLogger::LevelError);
  testing::internal::CaptureStdout();
  kxLogger::LogError("quiet");
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  const kxStringList& captured = kxLogger::GetCapturedLines(kxLogger::LevelError);
  ASSERT_EQ(captured.size(), 1u);
  // Sinks are called in the order of their names, not of their installation: sink-b went in first
  // but comes second. 4 is the level ERROR.
  EXPECT_EQ(record, (std::vector<kxString>{"a 4 " + captured[0], "b 4 " + captured[0]}));

  std::vector<kxString> ignored;
  cRecordingSink replacement(ignored, "c");
  try
  {
    kxLogger::InstallSink("sink-a", &replacement);
    ADD_FAILURE() << "a second sink under one name was installed";
  }
  catch (const kxException& error)
  {
    EXPECT_EQ(error.GetDescription(), "kxLogger::InstallSink: sink 'sink-a'' is already registered.");
  }
  kxLogger::LogError("again");
  EXPECT_TRUE(ignored.empty());
  // Two lines so far, each recorded by two sinks, make 4; the refused sink received nothing.
  EXPECT_EQ(record.size(), 4u);

  // A removed sink is never called again; its name is free once more, and
  // an unknown name changes nothing.
  kxLogger::RemoveSink("sink-a");
  kxLogger::RemoveSink("unknown");
  kxLogger::LogError("third");
  // Only sink-b recorded the third line, so 4 becomes 5.
  ASSERT_EQ(record.size(), 5u);
  EXPECT_EQ(record.back().substr(0, 4), "b 4 ");
  kxLogger::InstallSink("sink-a", &replacement);
  kxLogger::LogError("fourth");
  EXPECT_EQ(ignored.size(), 1u);
}

// A sink that counts its calls, and every call made after it was removed.
class cRemovalSink : public kxLogSink
{
public:
  void Write(int32_t, const kxString&) override
  {
    ++mCalls;
    if (mRemoved)
      ++mCallsAfterRemoval;
  }

  std::atomic<int> mCalls{0};
  std::atomic<bool> mRemoved{false};
  std::atomic<int> mCallsAfterRemoval{0};
};

TEST_F(kxLoggerTest, SinksAndCapturesChangeWhileOtherThreadsLog)
{
  kxLogger::SetOutput(0);
  std::atomic<bool> stop{false};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (!stop)
        kxLogger::LogError("busy");
    });
  for (int round = 0; round < 50; ++round)
  {
    cRemovalSink sink;
    kxLogger::InstallSink("racing", &sink);
    kxLogger::StartCapture(kxLogger::LevelError);
    // Waits until the other threads really go through this sink, so that the removal below happens
    // while they are busy with it.
    while (sink.mCalls < 3)
      std::this_thread::yield();
    kxLogger::StopCapture(kxLogger::LevelError);
    kxLogger::ClearCapturedLines(kxLogger::LevelError);
    // RemoveSink may return only when no Write is running and none will start, because the sink is
    // destroyed at the end of the round. The flag is set after it, so a call that sees the flag
    // came too late.
    kxLogger::RemoveSink("racing");
    sink.mRemoved = true;
    // Other threads go on logging while the sink is still alive.
    for (int i = 0; i < 100; ++i)
      std::this_thread::yield();
    EXPECT_EQ(sink.mCallsAfterRemoval, 0) << round;
  }
  stop = true;
  for (std::thread& thread : threads)
    thread.join();
}

TEST_F(kxLoggerTest, CapturedLinesOutliveTheCapture)
{
  kxLogger::SetOutput(0);
  EXPECT_TRUE(kxLogger::GetCapturedLines(kxLogger::LevelError).empty());
  kxLogger::StartCapture(kxLogger::LevelError);
  kxLogger::StartCapture(kxLogger::LevelWarning);
  kxLogger::LogError("one");
  kxLogger::LogWarning("one");
  // Ends the ERROR capture alone: it keeps its one line, while the WARNING capture goes on and
  // collects two.
  kxLogger::StopCapture(kxLogger::LevelError);
  kxLogger::LogError("two");
  kxLogger::LogWarning("two");
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelError).size(), 1u);
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelWarning).size(), 2u);
  kxLogger::StopCapture();
  kxLogger::LogWarning("three");
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelWarning).size(), 2u);
  kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
  EXPECT_TRUE(kxLogger::GetCapturedLines(kxLogger::LevelWarning).empty());
  EXPECT_EQ(kxLogger::GetCapturedLines(kxLogger::LevelError).size(), 1u);
  kxLogger::ClearCapturedLines();
  EXPECT_TRUE(kxLogger::GetCapturedLines(kxLogger::LevelError).empty());
}

TEST_F(kxLoggerTest, LinesOfConcurrentThreadsNeverInterleave)
{
  const kxString path = kxTestSandbox::MakeFolder("threads") + "threads.log";
  kxLogger::SetFile(path);
  kxLogger::SetOutput(kxLogger::OutputFile);
  constexpr int kThreads = 4;
  constexpr int kLines = 200;
  const kxString message(200, 'x');
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kLines; ++i)
        kxLogger::LogWarning(message);
    });
  for (std::thread& thread : threads)
    thread.join();
  std::istringstream content(ReadFile(path));
  const std::regex pattern = LinePattern("WARNING", message);
  std::set<kxString> threadIds;
  int count = 0;
  for (kxString line; std::getline(content, line); ++count)
  {
    // getline drops the line feed that the pattern expects. A line mixed from two threads would
    // not match.
    ASSERT_TRUE(std::regex_match(line + "\n", pattern)) << line;
    // Counted from 0, field 2 is the thread id, after the time and the process id.
    threadIds.insert(kxSplit(line, "\t")[2]);
  }
  // 4 threads with 200 lines each give 800, so no line was lost.
  EXPECT_EQ(count, kThreads * kLines);
  EXPECT_EQ(threadIds.size(), static_cast<size_t>(kThreads));
}
} // namespace
