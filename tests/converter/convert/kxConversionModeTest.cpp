#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>

#include <algorithm>
#include <climits>
#include <csignal>
#include <condition_variable>
#include <cstdarg>
#include <cstring>
#include <fstream>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <new>
#include <regex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/json.hpp>
#include <gtest/gtest.h>

#include "kxConversionMode.h"
#include "kxConversionReporter.h"
#include "kxConverterProtocol.h"
#include "kxGoneProcessId.h"
#include "kxSyntheticImageSource.h"
#include "kxTemporaryOutput.h"
#include "kxTemporaryOutputPath.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"
#include "kxVxfChunkPipeline.h"
#include "kxVxfTestReader.h"

namespace
{
struct cRun
{
  int mStatus = -1;
  std::vector<std::string> mLines;
  std::string mError;
};

std::vector<std::string> SplitLines(const std::string& text)
{
  std::vector<std::string> lines;
  std::istringstream stream(text);
  for (std::string line; std::getline(stream, line);)
    lines.push_back(line);
  return lines;
}

// Hands out a synthetic image; `mOnBand` reaches the source.
struct cOpener
{
  kxImageGeometry mGeometry = kxMakeSyntheticGeometry(300, 70, 5, 2, 1, kxElementType::UInt16);
  std::function<void(uint64_t)> mOnBand;
  kxImageSource::cDecodeCounts mDecodeCounts;
  std::string mFailure;
  std::vector<std::string> mWarnings;
  bool mReadsOnRunner = false;

  kxImageSourceOpener Get()
  {
    return [this](const std::string&, int64_t, const std::string&, const kxWarningCallback& warn) {
      if (!mFailure.empty())
        throw std::runtime_error(mFailure);
      for (const std::string& text : mWarnings)
        warn(text);
      auto source = std::make_unique<kxSyntheticImageSource>(mGeometry);
      source->mOnBand = mOnBand;
      source->mDecodeCounts = mDecodeCounts;
      source->mReadsOnRunner = mReadsOnRunner;
      return std::unique_ptr<kxImageSource>(std::move(source));
    };
  }
};

// Fails an allocation on a worker of the writer: the writing thread's own
// read of a block waits until a worker has failed, so that the block's
// other reads go to the workers.
struct cWorkerFailure
{
  const std::thread::id mWritingThread = std::this_thread::get_id();
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mFailed = false;

  void FailOnAWorker()
  {
    std::unique_lock<std::mutex> lock(mMutex);
    if (std::this_thread::get_id() == mWritingThread)
    {
      mChanged.wait(lock, [this] { return mFailed; });
      return;
    }
    mFailed = true;
    mChanged.notify_all();
    throw std::bad_alloc();
  }
};

// Every name in a folder with the bytes it holds (a link: where it points).
std::map<std::string, std::string> ReadFolder(const std::string& folder)
{
  std::map<std::string, std::string> files;
  for (const std::string& name : kxListTestFolder(folder))
  {
    char target[PATH_MAX];
    const ssize_t length = readlink((folder + name).c_str(), target, sizeof target);
    files[name] = length >= 0 ? "-> " + std::string(target, static_cast<std::size_t>(length))
                              : kxReadWholeTestFile(folder + name);
  }
  return files;
}

cRun Convert(const std::vector<std::string>& arguments, const kxImageSourceOpener& open)
{
  char* outText = nullptr;
  size_t outSize = 0;
  char* errText = nullptr;
  size_t errSize = 0;
  std::FILE* out = open_memstream(&outText, &outSize);
  std::FILE* err = open_memstream(&errText, &errSize);
  cRun run;
  run.mStatus = kxConversionMode::Run(arguments, open, out, err);
  std::fclose(out);
  std::fclose(err);
  run.mLines = SplitLines(std::string(outText, outSize));
  run.mError = std::string(errText, errSize);
  free(outText);
  free(errText);
  return run;
}

class kxConversionModeTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mFolder = kxTestSandbox::MakeFolder("convert");
    mInput = mFolder + "in.tif";
    mOutput = mFolder + "out.vxf";
    std::ofstream(mInput) << "input";
  }

  std::vector<std::string> Arguments(std::vector<std::string> extra = {}) const
  {
    std::vector<std::string> arguments = {"-i", mInput, "-o", mOutput, "--threads", "2"};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    return arguments;
  }

  std::string mFolder;
  std::string mInput;
  std::string mOutput;
  cOpener mOpener;
};

TEST_F(kxConversionModeTest, WritesTheFileUnderItsNameOnlyWhenCompleteAndSaysDone)
{
  mOpener.mWarnings = {"1 position\tof the series is empty\n"};
  const cRun run =
    Convert(Arguments({"--compression", "13", "--voxel-size", "0.5", "0", "0"}), mOpener.Get());

  ASSERT_EQ(run.mStatus, 0) << run.mError;
  ASSERT_GE(run.mLines.size(), 5u);
  EXPECT_EQ(run.mLines.front(), "progress read=0 write=0");
  char* folder = realpath(mFolder.c_str(), nullptr);
  ASSERT_NE(folder, nullptr);
  EXPECT_EQ(run.mLines[run.mLines.size() - 3],
            kxConverterProtocol::FormatOutputLine(std::string(folder) + "/out.vxf"));
  free(folder);
  EXPECT_EQ(run.mLines[run.mLines.size() - 2], "progress read=100 write=100");
  EXPECT_EQ(run.mLines.back(), "done");
  const std::regex progress("progress read=([0-9]|[1-9][0-9]) write=([0-9]|[1-9][0-9])");
  for (std::size_t i = 1; i + 3 < run.mLines.size(); ++i)
  {
    const std::string& line = run.mLines[i];
    EXPECT_TRUE(std::regex_match(line, progress) || line.rfind("warning ", 0) == 0) << line;
  }
  const std::set<std::string> lines(run.mLines.begin(), run.mLines.end());
  EXPECT_EQ(lines.count("warning 1 position of the series is empty "), 1u);
  // Y and Z come from neither the file nor the override.
  EXPECT_EQ(lines.count("warning voxel size unknown on Y"), 1u);
  EXPECT_EQ(lines.count("warning voxel size unknown on Z"), 1u);
  EXPECT_EQ(lines.count("warning voxel size unknown on X"), 0u);

  EXPECT_EQ(kxListTestFolder(mFolder), (std::set<std::string>{"in.tif", "out.vxf"}));
  const kxVxfTestLevel level = kxReadVxfTestLevel(mOutput, 0);
  EXPECT_EQ(level.At(0, 1, 4, 69, 299),
            kxSyntheticImageSource::GetValue(kxElementType::UInt16, 0, 1, 4, 69, 299));
  const boost::json::object document = boost::json::parse(kxReadVxfTestMetadata(mOutput)).as_object();
  EXPECT_EQ(document.at("voxelSize"), boost::json::parse(R"({"x":0.5,"y":null,"z":null,"unit":"um"})"));
  EXPECT_EQ(document.at("source").at("path"), boost::json::value(mInput));
  EXPECT_EQ(document.at("compression").at("code"), 13);
  // A reader of the file learns what the lines said, in their words.
  EXPECT_EQ(document.at("source").at("warnings"),
            boost::json::parse(R"(["1 position of the series is empty ", "voxel size unknown on Y",)"
                               R"( "voxel size unknown on Z"])"));
}

struct cBadCommandLine
{
  const char* mName;
  std::vector<std::string> mArguments;
  std::string mProblem;
};

class kxConversionCommandLineTest : public testing::TestWithParam<cBadCommandLine>
{
};

TEST_P(kxConversionCommandLineTest, RefusesWithStatus2AndTheUsage)
{
  cOpener opener;
  const cRun run = Convert(GetParam().mArguments, opener.Get());
  EXPECT_EQ(run.mStatus, 2);
  EXPECT_TRUE(run.mLines.empty());
  EXPECT_EQ(run.mError.substr(0, run.mError.find('\n')), GetParam().mProblem);
  EXPECT_NE(run.mError.find("Usage:\n  VoximaConvert --convert"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(
  Table, kxConversionCommandLineTest,
  testing::Values(
    cBadCommandLine{"UnknownOption", {"-i", "a", "-o", "b", "--fast"}, "Unknown option: --fast"},
    cBadCommandLine{"OutputWithoutValue", {"-i", "a", "-o"}, "Missing argument for -o"},
    cBadCommandLine{"NoInput", {"-o", "b.vxf"}, "Missing argument for -i"},
    cBadCommandLine{"VoxelSizeShort",
                    {"-i", "a", "-o", "b", "--voxel-size", "1", "2"},
                    "Missing argument for --voxel-size"},
    cBadCommandLine{"InputTwice", {"-i", "a", "-i", "c", "-o", "b"}, "Option given twice: -i"},
    cBadCommandLine{
      "NoThreads", {"-i", "a", "-o", "b", "--threads", "0"}, "Invalid argument for --threads: 0"},
    cBadCommandLine{"TooManyThreads",
                    {"-i", "a", "-o", "b", "--threads", "257"},
                    "Invalid argument for --threads: 257"},
    cBadCommandLine{
      "NegativeImage", {"-i", "a", "-o", "b", "--image", "-1"}, "Invalid argument for --image: -1"},
    cBadCommandLine{"JobImageZero",
                    {"-i", "a", "-o", "b", "--job-image", "0", "3"},
                    "Invalid argument for --job-image: 0"},
    cBadCommandLine{"JobImageBeyondItsCount",
                    {"-i", "a", "-o", "b", "--job-image", "4", "3"},
                    "Invalid argument for --job-image: 3"},
    cBadCommandLine{"CompressionNotANumber",
                    {"-i", "a", "-o", "b", "--compression", "2x"},
                    "Invalid argument for --compression: 2x"},
    cBadCommandLine{"NegativeVoxelSize",
                    {"-i", "a", "-o", "b", "--voxel-size", "1", "-2", "1"},
                    "Invalid argument for --voxel-size: -2"},
    cBadCommandLine{"VoxelSizeNotANumber",
                    {"-i", "a", "-o", "b", "--voxel-size", "1", "nan", "1"},
                    "Invalid argument for --voxel-size: nan"},
    cBadCommandLine{"LayoutWithImageOne",
                    {"-i", "a", "-o", "b", "--layout", "l.xml", "--image", "1"},
                    "Invalid argument for --image: 1 (a layout needs image 0)"}),
  kxTestRowName());

TEST_F(kxConversionModeTest, AcceptsAndIgnoresTheProgramsCommonOptions)
{
  const cRun run = Convert(Arguments({"-l", "none", "--crash-reporter-handler-pipe", "p", "-frp", "/x",
                                      "--log", mFolder + "convert.log", "--compression", "0"}),
                           mOpener.Get());
  EXPECT_EQ(run.mStatus, 0) << run.mError;
}

// What a failure case may change before the conversion runs.
struct cSetup
{
  const std::string& mFolder;
  const std::string& mInput;
  std::string& mOutput;
  cOpener& mOpener;
  // An open held through the conversion (its lock with it); -1 for none.
  int& mHeld;
};

struct cFailure
{
  const char* mName;
  std::vector<std::string> mExtra;
  // Prepares the case; returns the expected error text.
  std::function<std::string(cSetup& setup)> mPrepare;
};

class kxConversionFailureTest : public kxConversionModeTest, public testing::WithParamInterface<cFailure>
{
};

TEST_P(kxConversionFailureTest, FailsWithOneErrorLineAndLeavesNothing)
{
  std::string output = mOutput;
  int held = -1;
  cSetup setup{mFolder, mInput, output, mOpener, held};
  const std::string expected = GetParam().mPrepare(setup);
  const std::map<std::string, std::string> before = ReadFolder(mFolder);
  std::vector<std::string> arguments = {"-i", mInput, "-o", output};
  arguments.insert(arguments.end(), GetParam().mExtra.begin(), GetParam().mExtra.end());

  const cRun run = Convert(arguments, mOpener.Get());
  EXPECT_EQ(run.mStatus, 1);
  ASSERT_FALSE(run.mLines.empty());
  EXPECT_EQ(run.mLines.front(), "progress read=0 write=0");
  EXPECT_EQ(run.mLines.back(), "error " + expected);
  EXPECT_EQ(ReadFolder(mFolder), before);
  if (held >= 0)
    close(held);
}

INSTANTIATE_TEST_SUITE_P(
  Table, kxConversionFailureTest,
  testing::Values(cFailure{"DynamicRange",
                           {"--compression", "41"},
                           [](cSetup&) { return std::string("compression code 41 is not supported"); }},
                  cFailure{"UnknownCode",
                           {"--compression", "-3"},
                           [](cSetup&) { return std::string("compression code -3 is not supported"); }},
                  cFailure{"UnreadableInput",
                           {},
                           [](cSetup& setup) {
                             setup.mOpener.mFailure = "the input is not a readable TIFF";
                             return setup.mOpener.mFailure;
                           }},
                  cFailure{"MissingLayout",
                           {"--layout", "/nonexistent/layout.xml"},
                           [](cSetup&) { return std::string("layout file is not valid"); }},
                  cFailure{"MissingOutputFolder",
                           {},
                           [](cSetup& setup) {
                             setup.mOutput = setup.mFolder + "missing/out.vxf";
                             return "output folder does not exist: " + setup.mFolder + "missing";
                           }},
                  cFailure{"OutputIsInput",
                           {},
                           [](cSetup& setup) {
                             setup.mOutput = setup.mInput;
                             return "output is the same file as the input " + setup.mInput;
                           }},
                  cFailure{"OutputIsALinkToInput",
                           {},
                           [](cSetup& setup) {
                             setup.mOutput = setup.mFolder + "same.vxf";
                             link(setup.mInput.c_str(), setup.mOutput.c_str());
                             return "output is the same file as the input " + setup.mInput;
                           }},
                  cFailure{"OutputIsAFolder",
                           {},
                           [](cSetup& setup) {
                             setup.mOutput = setup.mFolder + "sub";
                             mkdir(setup.mOutput.c_str(), 0700);
                             return "output is a folder: " + setup.mOutput;
                           }},
                  cFailure{"OutputEndsInASlash",
                           {},
                           [](cSetup& setup) {
                             setup.mOutput = setup.mFolder + "sub/";
                             mkdir(setup.mOutput.c_str(), 0700);
                             std::ofstream(setup.mOutput + "other.vxf") << "a file in the folder";
                             return "output is a folder: " + setup.mOutput;
                           }},
                  cFailure{"InputFailsMidway",
                           {"--threads", "3"},
                           [](cSetup& setup) {
                             setup.mOpener.mOnBand = [](uint64_t band) {
                               if (band == 17)
                                 throw std::runtime_error("page 4 cannot be read");
                             };
                             return std::string("page 4 cannot be read");
                           }},
                  // An allocation that fails after the memory check, on the
                  // reading thread or on a worker, fails like any read.
                  cFailure{"AllocationFailsOnTheReadingThread",
                           {"--threads", "3"},
                           [](cSetup& setup) {
                             setup.mOpener.mOnBand = [](uint64_t band) {
                               if (band == 17)
                                 throw std::bad_alloc();
                             };
                             return std::string("not enough memory while converting");
                           }},
                  cFailure{"AllocationFailsOnAWorker",
                           {"--threads", "3"},
                           [](cSetup& setup) {
                             setup.mOpener.mReadsOnRunner = true;
                             auto failure = std::make_shared<cWorkerFailure>();
                             setup.mOpener.mOnBand = [failure](uint64_t) { failure->FailOnAWorker(); };
                             return std::string("not enough memory while converting");
                           }},
                  // Refused before anything is read: reading would fail otherwise.
                  cFailure{"OutputBeingWrittenElsewhere",
                           {},
                           [](cSetup& setup) {
                             const std::string theirs =
                               setup.mOutput + ".part-" + std::to_string(getppid());
                             std::ofstream(theirs) << "another writer's";
                             setup.mHeld = open(theirs.c_str(), O_RDWR | O_CLOEXEC);
                             EXPECT_TRUE(kxLockTemporary(setup.mHeld));
                             setup.mOpener.mFailure = "the input was read";
                             return "output is being written by another conversion: " + setup.mOutput;
                           }},
                  cFailure{"OutputNameTooLongForTheFolder",
                           {},
                           [](cSetup& setup) {
                             setup.mOutput = setup.mFolder + std::string(252, 'n') + ".vxf";
                             setup.mOpener.mFailure = "the input was read";
                             return "output name is too long for its folder (at most 255 bytes): " +
                                    setup.mOutput;
                           }},
                  cFailure{"OutputExists",
                           {},
                           [](cSetup& setup) {
                             std::ofstream(setup.mOutput) << "an older file";
                             return "output exists: " + setup.mOutput;
                           }},
                  cFailure{"OutputIsADanglingLink",
                           {},
                           [](cSetup& setup) {
                             symlink((setup.mFolder + "nowhere.vxf").c_str(), setup.mOutput.c_str());
                             return "output exists: " + setup.mOutput;
                           }},
                  cFailure{"ExistingOutputKept",
                           {"--compression", "10"},
                           [](cSetup& setup) {
                             std::ofstream(setup.mOutput) << "an older file";
                             return std::string("compression code 10 is not supported");
                           }}),
  kxTestRowName());

namespace
{
// Throws out of its destructor, which ends the process through
// std::terminate.
struct cFailsWhenDestroyed
{
  std::function<void()> mFail = [] { throw std::bad_alloc(); };
  ~cFailsWhenDestroyed() { mFail(); }
};
} // namespace

// An allocation that fails where nothing can catch it, as in a destructor,
// ends the conversion as any failure does: one error line, status 1, and no
// temporary left.
TEST_F(kxConversionModeTest, AnAllocationThatFailsInADestructorEndsTheRunWithOneErrorLine)
{
  int output[2];
  ASSERT_EQ(pipe2(output, O_CLOEXEC), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    dup2(output[1], STDOUT_FILENO);
    kxConversionMode::SetUpProcess();
    kxTemporaryOutput temporary(mOutput, getpid());
    temporary.Create();
    {
      cFailsWhenDestroyed failing;
    }
    _exit(0);
  }
  close(output[1]);
  std::string printed;
  char buffer[256];
  for (ssize_t count; (count = read(output[0], buffer, sizeof buffer)) > 0;)
    printed.append(buffer, static_cast<std::size_t>(count));
  close(output[0]);
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_EQ(printed, "error not enough memory while converting\n");
  EXPECT_EQ(kxListTestFolder(mFolder), std::set<std::string>{"in.tif"});
}

TEST_F(kxConversionModeTest, FailsCleanlyInAFolderItCannotWrite)
{
  const std::string locked = kxTestSandbox::MakeFolder("locked");
  chmod(locked.c_str(), 0500);
  kxTestUser::RunAsOrdinaryUser({locked}, [&] {
    const cRun run = Convert({"-i", mInput, "-o", locked + "out.vxf"}, mOpener.Get());
    EXPECT_EQ(run.mStatus, 1);
    ASSERT_FALSE(run.mLines.empty());
    EXPECT_EQ(run.mLines.back(), "error cannot create " + locked + "out.vxf: permission denied");
  });
  chmod(locked.c_str(), 0700);
  EXPECT_TRUE(kxListTestFolder(locked).empty());
}

// An output larger than the free space of its folder fails before anything
// is read or written, saying what it needs at least and what is free, and
// leaves nothing. (Space that runs out later fails the write as cleanly:
// AFullDiskFailsTheConversionAndRemovesTheTemporary.)
TEST_F(kxConversionModeTest, AnOutputLargerThanTheFreeSpaceFailsBeforeAnythingIsRead)
{
  // An exbibyte of voxels at the default deflate code: at its greatest
  // ratio still more than a disk holds.
  mOpener.mGeometry =
    kxMakeSyntheticGeometry(1ull << 20, 1ull << 20, 1ull << 19, 1, 1, kxElementType::UInt16);
  mOpener.mOnBand = [](uint64_t) { ADD_FAILURE() << "the input was read"; };
  const cRun run = Convert(Arguments(), mOpener.Get());
  EXPECT_EQ(run.mStatus, kxConverterProtocol::kExitNoSpace);
  ASSERT_FALSE(run.mLines.empty());
  const std::string& line = run.mLines.back();
  const std::string head = "error not enough free space in " + mFolder.substr(0, mFolder.size() - 1) +
                           ": the output needs at least ";
  ASSERT_EQ(line.rfind(head, 0), 0u) << line;
  EXPECT_TRUE(
    std::regex_match(line.substr(head.size()), std::regex(R"(1\.\d PiB, \d+\.\d [KMGTP]iB are free)")))
    << line;
  EXPECT_EQ(kxListTestFolder(mFolder), std::set<std::string>{"in.tif"});
}

TEST_F(kxConversionModeTest, NeverReplacesAFileThatAppearsDuringTheConversion)
{
  mOpener.mOnBand = [this](uint64_t band) {
    if (band == 10)
      std::ofstream(mOutput) << "made meanwhile";
  };
  const cRun run = Convert(Arguments(), mOpener.Get());
  EXPECT_EQ(run.mStatus, 1);
  ASSERT_FALSE(run.mLines.empty());
  EXPECT_EQ(run.mLines.back(), "error output exists: " + mOutput);
  EXPECT_EQ(ReadFolder(mFolder),
            (std::map<std::string, std::string>{{"in.tif", "input"}, {"out.vxf", "made meanwhile"}}));
}

struct cFolderFate
{
  const char* mName;
  // Done to the output folder while the conversion runs.
  void (*mChange)(const std::string& parent);
  // What the parent holds afterwards, and where the output is, if anywhere.
  std::set<std::string> mParentHolds;
  const char* mOutput;
};

class kxOutputFolderFateTest : public kxConversionModeTest,
                               public testing::WithParamInterface<cFolderFate>
{
};

// The folder is reached through the handle opened at the start: a folder
// moved or renamed meanwhile receives the output where it is now; one that
// was deleted (with the temporary in it) fails the run, and nothing is left.
TEST_P(kxOutputFolderFateTest, DecidesWhereTheOutputGoes)
{
  ASSERT_EQ(mkdir((mFolder + "out").c_str(), 0700), 0);
  const std::string parent = mFolder;
  mOpener.mOnBand = [&](uint64_t band) {
    if (band == 10)
      GetParam().mChange(parent);
  };
  const cRun run = Convert({"-i", mInput, "-o", mFolder + "out/out.vxf"}, mOpener.Get());
  ASSERT_FALSE(run.mLines.empty());
  EXPECT_EQ(kxListTestFolder(mFolder), GetParam().mParentHolds);
  if (GetParam().mOutput == nullptr)
  {
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mLines.back(),
              "error output was removed, alone or with its folder, while it was written: " + mFolder +
                "out/out.vxf");
    return;
  }
  EXPECT_EQ(run.mStatus, 0) << run.mLines.back();
  // Where the file went is reported with the rename, before the last progress.
  char* folder = realpath((mFolder + GetParam().mOutput).c_str(), nullptr);
  ASSERT_NE(folder, nullptr);
  const std::string placed = std::string(folder) + "/out.vxf";
  free(folder);
  ASSERT_GE(run.mLines.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(run.mLines.end() - 3, run.mLines.end()),
            (std::vector<std::string>{kxConverterProtocol::FormatOutputLine(placed),
                                      "progress read=100 write=100", "done"}));
  EXPECT_EQ(kxListTestFolder(mFolder + GetParam().mOutput), std::set<std::string>{"out.vxf"});
  EXPECT_EQ(kxReadVxfTestLevel(mFolder + GetParam().mOutput + "/out.vxf", 0).mShape,
            (std::array<hsize_t, 5>{1, 2, 5, 70, 300}));
}

INSTANTIATE_TEST_SUITE_P(
  Fates, kxOutputFolderFateTest,
  testing::Values(cFolderFate{"Renamed",
                              [](const std::string& parent) {
                                rename((parent + "out").c_str(), (parent + "renamed").c_str());
                              },
                              {"in.tif", "renamed"},
                              "renamed"},
                  cFolderFate{"MovedElsewhere",
                              [](const std::string& parent) {
                                mkdir((parent + "elsewhere").c_str(), 0700);
                                rename((parent + "out").c_str(), (parent + "elsewhere/out").c_str());
                              },
                              {"in.tif", "elsewhere"},
                              "elsewhere/out"},
                  cFolderFate{"Deleted",
                              [](const std::string& parent) {
                                for (const std::string& name : kxListTestFolder(parent + "out/"))
                                  unlink((parent + "out/" + name).c_str());
                                rmdir((parent + "out").c_str());
                              },
                              {"in.tif"},
                              nullptr}),
  kxTestRowName());

// The longest name a folder holds: the temporary's is cut short to fit.
TEST_F(kxConversionModeTest, ConvertsToTheLongestNameTheFolderHolds)
{
  const std::string name = std::string(251, 'n') + ".vxf";
  const cRun run = Convert({"-i", mInput, "-o", mFolder + name}, mOpener.Get());
  ASSERT_EQ(run.mStatus, 0) << (run.mLines.empty() ? run.mError : run.mLines.back());
  EXPECT_EQ(kxListTestFolder(mFolder), (std::set<std::string>{"in.tif", name}));
}

// A converter killed outright or a power loss leaves its temporary behind;
// the next conversion to that name removes it, and nothing of other names.
TEST_F(kxConversionModeTest, RemovesTheTemporaryAWriterNowGoneLeft)
{
  const std::string gone = std::to_string(kxGetGoneProcessId());
  std::ofstream(mOutput + ".part-" + gone) << "cut off";
  std::ofstream(mFolder + "other.vxf.part-" + gone) << "cut off";
  const cRun run = Convert(Arguments(), mOpener.Get());
  ASSERT_EQ(run.mStatus, 0) << run.mError;
  EXPECT_EQ(kxListTestFolder(mFolder),
            (std::set<std::string>{"in.tif", "out.vxf", "other.vxf.part-" + gone}));
}

// A converter in a container sharing the output folder writes its
// temporary under its id there, which names no process here: its lock, not
// its id, tells that it runs. A conversion here to the same name fails
// before it reads anything, and the other puts its output in place.
TEST_F(kxConversionModeTest, ATemporaryBeingWrittenInAnotherPidNamespaceIsLeftAlone)
{
  const int theirs = kxGetGoneProcessId();
  const std::string temporary = mOutput + ".part-" + std::to_string(theirs);
  int created[2];
  int finish[2];
  ASSERT_EQ(pipe2(created, O_CLOEXEC), 0);
  ASSERT_EQ(pipe2(finish, O_CLOEXEC), 0);
  std::thread container([&] {
    kxTestUser::RunInPidNamespace(theirs, [&] {
      EXPECT_EQ(getpid(), theirs);
      kxTemporaryOutput output(mOutput, getpid());
      output.Claim();
      output.Create();
      EXPECT_EQ(write(created[1], "c", 1), 1);
      char go = 0;
      EXPECT_EQ(read(finish[0], &go, 1), 1);
      output.MoveTo([] {});
    });
    // Ends the wait below also where the child ended or was skipped early.
    close(created[1]);
  });
  char written = 0;
  if (read(created[0], &written, 1) == 1)
  {
    EXPECT_TRUE(kxListTestFolder(mFolder).count(temporary.substr(mFolder.size())));
    const cRun run = Convert(Arguments(), mOpener.Get());
    EXPECT_EQ(run.mStatus, 1);
    EXPECT_EQ(run.mLines.back(), "error output is being written by another conversion: " + mOutput);
    EXPECT_EQ(write(finish[1], "f", 1), 1);
  }
  container.join();
  for (const int end : {created[0], finish[0], finish[1]})
    close(end);
  if (written == 'c')
    EXPECT_EQ(kxListTestFolder(mFolder), (std::set<std::string>{"in.tif", "out.vxf"}));
}

// Another user's converter that ended left its temporary: nobody holds its
// lock, but it is not this user's to remove, and the conversion says so.
TEST_F(kxConversionModeTest, AnotherUsersLeftOverTemporaryFailsSayingSo)
{
  if (geteuid() != 0)
    GTEST_SKIP() << "only a superuser can give a file away";
  const std::string theirs = mOutput + ".part-" + std::to_string(kxGetGoneProcessId());
  std::ofstream(theirs) << "cut off";
  ASSERT_EQ(chown(theirs.c_str(), kxTestUser::kNobody, kxTestUser::kNobody), 0);
  mOpener.mFailure = "the input was read";
  const cRun run = Convert(Arguments(), mOpener.Get());
  EXPECT_EQ(run.mStatus, 1);
  EXPECT_EQ(run.mLines.back(), "error another user's conversion that has ended left a temporary of the "
                               "output, which this user may not remove: " +
                                 theirs);
  EXPECT_EQ(kxListTestFolder(mFolder), (std::set<std::string>{"in.tif", theirs.substr(mFolder.size())}));
}

// Caught signals are held on the calling thread only: with a writer's
// worker running, a signal could strike between the file and its
// registration, so the temporary is not created. A thread the converter did
// not start, as a sanitizer's background thread, which takes no signal,
// does not count.
TEST_F(kxConversionModeTest, TheTemporaryIsCreatedOnlyWhileNoWorkerRuns)
{
  std::promise<void> release;
  std::thread other([ended = release.get_future()]() mutable { ended.wait(); });
  {
    const kxVxfChunkCodec codec(0, 1);
    const kxVxfChunkPipeline pipeline(codec, 1, [](const kxVxfChunkPipeline::cChunk&) {});
    kxTemporaryOutput temporary(mOutput, getpid());
    try
    {
      temporary.Create();
      ADD_FAILURE() << "created with a worker running";
    }
    catch (const std::exception& error)
    {
      EXPECT_TRUE(std::regex_match(
        error.what(),
        std::regex(
          R"(kxTemporaryOutput::Create: 2 threads run, and caught signals are held on one only)")))
        << error.what();
    }
  }
  EXPECT_EQ(kxListTestFolder(mFolder), std::set<std::string>{"in.tif"});
  {
    kxTemporaryOutput temporary(mOutput, getpid());
    EXPECT_NO_THROW(temporary.Create());
  }
  release.set_value();
  other.join();
  EXPECT_EQ(kxListTestFolder(mFolder), std::set<std::string>{"in.tif"});
}

extern "C" void IgnoreTestSignal(int)
{
}

// The process-wide set-up is main's: a caller of Run keeps its own.
TEST_F(kxConversionModeTest, LeavesTheProcessSignalSetUpAlone)
{
  const int signals[] = {SIGTERM, SIGINT, SIGPIPE, SIGUSR1, SIGXCPU, SIGXFSZ};
  std::map<int, struct sigaction> previous;
  struct sigaction mine
  {
  };
  mine.sa_handler = IgnoreTestSignal;
  for (const int signal : signals)
    sigaction(signal, &mine, &previous[signal]);
  int deathSignal = -1;
  prctl(PR_GET_PDEATHSIG, &deathSignal);

  const cRun run = Convert(Arguments(), mOpener.Get());
  EXPECT_EQ(run.mStatus, 0) << run.mError;
  for (const int signal : signals)
  {
    struct sigaction now
    {
    };
    sigaction(signal, &previous[signal], &now);
    EXPECT_EQ(now.sa_handler, &IgnoreTestSignal) << strsignal(signal);
  }
  int deathSignalAfter = -1;
  prctl(PR_GET_PDEATHSIG, &deathSignalAfter);
  EXPECT_EQ(deathSignalAfter, deathSignal);
}

struct cPlantedLog
{
  const char* mName;
  // Plants the entry at `log`, whose lines may reach `victim`.
  void (*mPlant)(const std::string& log, const std::string& victim);
  const char* mReason;
};

class kxPlantedLogTest : public kxConversionModeTest, public testing::WithParamInterface<cPlantedLog>
{
};

// Another account plants an entry at the log's name: its lines reach no
// other file, the refusal is one warning line, which is no warning of the
// output, and the conversion goes on.
TEST_P(kxPlantedLogTest, IsRefusedWithOneWarningAndTheConversionGoesOn)
{
  if (std::string(GetParam().mName) == "AnotherUsersFile" && geteuid() != 0)
    GTEST_SKIP() << "only a superuser can give a file away";
  const std::string log = mFolder + "convert.log";
  const std::string victim = mFolder + "victim.txt";
  std::ofstream(victim) << "the user's own\n";
  ASSERT_EQ(chmod(victim.c_str(), 0666), 0);
  GetParam().mPlant(log, victim);
  const cRun run = Convert(Arguments({"--log", log}), mOpener.Get());
  EXPECT_EQ(run.mStatus, 0) << run.mError;
  const std::string warning = "warning cannot open the log file " + log + ": " + GetParam().mReason;
  EXPECT_EQ(std::count(run.mLines.begin(), run.mLines.end(), warning), 1) << run.mLines.front();
  EXPECT_EQ(run.mError, "");
  EXPECT_EQ(kxReadWholeTestFile(victim), "the user's own\n");
  EXPECT_EQ(boost::json::parse(kxReadVxfTestMetadata(mOutput)).at("source").at("warnings"),
            boost::json::parse(R"(["voxel size unknown on X", "voxel size unknown on Y",)"
                               R"( "voxel size unknown on Z"])"));
}

INSTANTIATE_TEST_SUITE_P(
  Entries, kxPlantedLogTest,
  testing::Values(cPlantedLog{"SymbolicLink",
                              [](const std::string& log, const std::string& victim) {
                                ASSERT_EQ(symlink(victim.c_str(), log.c_str()), 0);
                              },
                              "it is a link"},
                  cPlantedLog{"HardLink",
                              [](const std::string& log, const std::string& victim) {
                                ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
                              },
                              "it is no private file of this user"},
                  // World-writable, to collect the user's lines.
                  cPlantedLog{"AnotherUsersFile",
                              [](const std::string& log, const std::string&) {
                                std::ofstream(log) << "";
                                ASSERT_EQ(chmod(log.c_str(), 0666), 0);
                                ASSERT_EQ(chown(log.c_str(), kxTestUser::kNobody, kxTestUser::kNobody),
                                          0);
                              },
                              "it is no private file of this user"},
                  cPlantedLog{"Fifo",
                              [](const std::string& log, const std::string&) {
                                ASSERT_EQ(mkfifo(log.c_str(), 0666), 0);
                              },
                              "it is no private file of this user"}),
  kxTestRowName());

// The output is named where it is, also when the program hands its folder
// through a descriptor of its own, as the queue does; the image is numbered
// from 1, as the queue's row numbers it when it says so.
TEST_F(kxConversionModeTest, LogsStartWarningsAndTheOutcomeInOneLineEach)
{
  const std::string logFile = mFolder + "convert.log";
  mOpener.mGeometry.mVoxelSizeX = mOpener.mGeometry.mVoxelSizeY = mOpener.mGeometry.mVoxelSizeZ = 0.2;
  const int folder = open(mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  mOutput = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folder) + "/out.vxf";
  ASSERT_EQ(Convert(Arguments({"--log", logFile}), mOpener.Get()).mStatus, 0);
  ASSERT_EQ(
    Convert(Arguments({"--log", logFile, "--compression", "41", "--job-image", "2", "3"}), mOpener.Get())
      .mStatus,
    1);
  close(folder);
  char* real = realpath(mFolder.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string placed = std::string(real) + "/out.vxf";
  free(real);

  struct stat status
  {
  };
  ASSERT_EQ(stat(logFile.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
  const std::vector<std::string> lines = SplitLines(kxReadWholeTestFile(logFile));
  ASSERT_EQ(lines.size(), 5u);
  const std::string head =
    R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d[+-]\d{4} VoximaConvert\[)" + std::to_string(getpid()) + R"(\] )";
  EXPECT_TRUE(std::regex_match(lines[0], std::regex(head + "INFO converting " + mInput + " image 1 to " +
                                                    placed + ", layout none, compression 2")))
    << lines[0];
  EXPECT_TRUE(
    std::regex_match(lines[3], std::regex(head + "INFO converting " + mInput + " image 2 of 3 to " +
                                          placed + ", layout none, compression 41")))
    << lines[3];
  EXPECT_TRUE(std::regex_match(lines[1], std::regex(head + "INFO output in place: " + placed)))
    << lines[1];
  EXPECT_TRUE(std::regex_match(
    lines[2],
    std::regex(head +
               R"(INFO converted 300x70x5x2x1 uint16, voxel 0.2 0.2 0.2 um, 0.42 MB in, .* MB/s)")))
    << lines[2];
  EXPECT_TRUE(std::regex_match(lines[4], std::regex(head + "ERROR compression code 41 is not supported")))
    << lines[4];
}

// What happens to the output folder, "out" in the test's folder, after the
// program took its descriptor and before the converter starts; what the
// log says after each line's time stamp, with {named} for the folder's
// name as the user chose it, {real} for the real path of the test's
// folder, {input} for INPUT and {pid} for the converter's process id.
struct cHandedFolderRow
{
  const char* mName;
  std::function<void(const std::string& folder)> mChange;
  std::vector<std::string> mLines;
};

class kxHandedFolderLogTest : public kxConversionModeTest,
                              public testing::WithParamInterface<cHandedFolderRow>
{
};

// The program hands OUTPUT's folder through its own descriptor and names it
// as the user chose it: every line of the log names the folder so, or
// where it was moved, never the descriptor nor a removed folder's
// "(deleted)".
TEST_P(kxHandedFolderLogTest, NamesTheFolderAsTheUserChoseIt)
{
  const std::string logFile = mFolder + "convert.log";
  const std::string named = mFolder + "out";
  ASSERT_EQ(mkdir(named.c_str(), 0700), 0);
  const int folder = open(named.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  ASSERT_GE(folder, 0);
  mOutput = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(folder) + "/out.vxf";
  GetParam().mChange(mFolder);
  Convert(Arguments({"--log", logFile, "--output-folder-name", named}), mOpener.Get());
  close(folder);
  char* real = realpath(mFolder.c_str(), nullptr);
  ASSERT_NE(real, nullptr);
  const std::string realFolder = real;
  free(real);

  std::vector<std::string> said;
  for (const std::string& line : SplitLines(kxReadWholeTestFile(logFile)))
    if (line.find(" INFO converted ") == std::string::npos)
      said.push_back(line.substr(line.find("] ") + 2));
  std::vector<std::string> expected;
  for (const std::string& line : GetParam().mLines)
  {
    std::string text = line;
    for (const auto& [field, value] : {std::pair<std::string, std::string>{"{named}", named},
                                       {"{real}", realFolder},
                                       {"{input}", mInput},
                                       {"{pid}", std::to_string(getpid())}})
      for (size_t at = text.find(field); at != std::string::npos;
           at = text.find(field, at + value.size()))
        text.replace(at, field.size(), value);
    expected.push_back(text);
  }
  EXPECT_EQ(said, expected);
}

INSTANTIATE_TEST_SUITE_P(
  Folders, kxHandedFolderLogTest,
  testing::Values(
    cHandedFolderRow{"InPlace",
                     [](const std::string&) {},
                     {"INFO converting {input} image 1 to {named}/out.vxf, layout none, compression 2",
                      "WARNING voxel size unknown on X", "WARNING voxel size unknown on Y",
                      "WARNING voxel size unknown on Z", "INFO output in place: {named}/out.vxf"}},
    cHandedFolderRow{
      "Moved",
      [](const std::string& folder) {
        ASSERT_EQ(rename((folder + "out").c_str(), (folder + "moved").c_str()), 0);
      },
      {"INFO converting {input} image 1 to {real}/moved/out.vxf, layout none, compression 2",
       "WARNING voxel size unknown on X", "WARNING voxel size unknown on Y",
       "WARNING voxel size unknown on Z", "INFO output in place: {real}/moved/out.vxf"}},
    cHandedFolderRow{"Removed",
                     [](const std::string& folder) { ASSERT_EQ(rmdir((folder + "out").c_str()), 0); },
                     {"INFO converting {input} image 1 to {named}/out.vxf, layout none, compression 2",
                      "WARNING voxel size unknown on X", "WARNING voxel size unknown on Y",
                      "WARNING voxel size unknown on Z",
                      "ERROR cannot create {named}/out.vxf: no such file or directory"}}),
  kxTestRowName());

// How many compressed blocks the workers decoded is said once in the log,
// as a warning when more than a few that the workers could have decoded
// were decoded on the reading thread; a source that decodes nothing says
// nothing.
TEST_F(kxConversionModeTest, LogsWhereTheCompressedBlocksWereDecodedOnce)
{
  const std::string logFile = mFolder + "convert.log";
  for (uint64_t onReadingThread : {0, 8, 9})
  {
    mOpener.mDecodeCounts = {onReadingThread == 0 ? 0u : 100u, onReadingThread, "zlib frames"};
    std::remove(mOutput.c_str());
    ASSERT_EQ(Convert(Arguments({"--log", logFile}), mOpener.Get()).mStatus, 0);
  }
  std::vector<std::string> said;
  for (const std::string& line : SplitLines(kxReadWholeTestFile(logFile)))
    if (line.find("decoded") != std::string::npos)
      said.push_back(line.substr(line.find("] ") + 2));
  EXPECT_EQ(said,
            std::vector<std::string>(
              {"INFO 100 of 108 zlib frames were decoded on the workers, 8 on the reading thread",
               "WARNING 100 of 109 zlib frames were decoded on the workers, 9 on the reading thread"}));
}

// The conversion runs in a forked child (a death test of the default "fast"
// style, which shares this test's folders) set up as the converter's main
// sets up its process, so that it can be limited, signalled or killed.
class kxConversionChildTest : public kxConversionModeTest
{
protected:
  void SetUp() override
  {
    kxConversionModeTest::SetUp();
    mOpener.mGeometry = kxMakeSyntheticGeometry(1000, 600, 40, 1, 1, kxElementType::UInt16);
  }

  // Runs the conversion in the death-test child with its protocol on
  // standard error, where the death test's pattern sees it.
  [[noreturn]] void ConvertAndExit(std::vector<std::string> extra)
  {
    kxConversionMode::SetUpProcess();
    _exit(kxConversionMode::Run(Arguments(extra), mOpener.Get(), stderr, stderr));
  }

  [[noreturn]] void ConvertWithFileSizeLimitAndExit(rlim_t bytes)
  {
    rlimit limit{};
    limit.rlim_cur = limit.rlim_max = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
    ConvertAndExit({"--compression", "0"});
  }

  std::set<std::string> LeftOutputs() const
  {
    std::set<std::string> names = kxListTestFolder(mFolder);
    names.erase("in.tif");
    return names;
  }
};

TEST_F(kxConversionChildTest, AFullDiskFailsTheConversionAndRemovesTheTemporary)
{
  EXPECT_EXIT(ConvertWithFileSizeLimitAndExit(256 * 1024), testing::ExitedWithCode(1),
              "error file too large: " + mOutput);
  EXPECT_TRUE(LeftOutputs().empty());
}

struct cSignal
{
  const char* mName;
  int mSignal;
  // The caller ignores it, as nohup does the hang-up and a shell a
  // background job's interrupt: the conversion goes on to its end.
  bool mIgnoredByTheCaller = false;
};

std::ostream& operator<<(std::ostream& stream, const cSignal& row)
{
  return stream << row.mName;
}

class kxConversionSignalTest : public kxConversionChildTest, public testing::WithParamInterface<cSignal>
{
};

// A cancel, a closed terminal or pipe, a timer, a batch system's CPU limit:
// whatever ends the converter from outside takes its temporary with it. A
// signal its caller ignores changes nothing.
TEST_P(kxConversionSignalTest, MidWriteRemovesTheTemporaryAndExitsWith128PlusTheSignal)
{
  const int signal = GetParam().mSignal;
  mOpener.mOnBand = [signal](uint64_t band) {
    if (band == 600)
      raise(signal);
  };
  if (GetParam().mIgnoredByTheCaller)
  {
    EXPECT_EXIT(
      {
        std::signal(signal, SIG_IGN);
        ConvertAndExit({"--compression", "1"});
      },
      testing::ExitedWithCode(0), "done");
    EXPECT_EQ(LeftOutputs(), std::set<std::string>{"out.vxf"});
    return;
  }
  EXPECT_EXIT(ConvertAndExit({"--compression", "1"}), testing::ExitedWithCode(128 + signal), "");
  EXPECT_TRUE(LeftOutputs().empty());
}

INSTANTIATE_TEST_SUITE_P(Signals, kxConversionSignalTest,
                         testing::Values(cSignal{"SIGHUP", SIGHUP}, cSignal{"SIGINT", SIGINT},
                                         cSignal{"SIGQUIT", SIGQUIT}, cSignal{"SIGPIPE", SIGPIPE},
                                         cSignal{"SIGALRM", SIGALRM}, cSignal{"SIGTERM", SIGTERM},
                                         cSignal{"SIGUSR1", SIGUSR1}, cSignal{"SIGUSR2", SIGUSR2},
                                         cSignal{"SIGPOLL", SIGPOLL}, cSignal{"SIGPROF", SIGPROF},
                                         cSignal{"SIGVTALRM", SIGVTALRM}, cSignal{"SIGXCPU", SIGXCPU},
                                         cSignal{"SIGSTKFLT", SIGSTKFLT}, cSignal{"SIGPWR", SIGPWR},
                                         cSignal{"SIGRTMIN", SIGRTMIN}, cSignal{"SIGRTMAX", SIGRTMAX},
                                         cSignal{"SIGHUP_under_nohup", SIGHUP, true},
                                         cSignal{"SIGINT_of_a_background_job", SIGINT, true}),
                         kxTestRowName());

} // namespace

// The converter's rename, seen from inside: after it, a cancel can arrive
// before the converter has said that its file is in place.
volatile sig_atomic_t gSignalAfterRename = 0;

extern "C" int renameat2(int oldFolder, const char* oldName, int newFolder, const char* newName,
                         unsigned int flags)
{
  const long result = syscall(SYS_renameat2, oldFolder, oldName, newFolder, newName, flags);
  if (result == 0 && gSignalAfterRename != 0)
    raise(gSignalAfterRename);
  return static_cast<int>(result);
}

// The converter's write locks, seen from inside: while a temporary's path
// is watched, each lock records its file and whether that path had a file
// when it was taken.
struct cWriteLock
{
  ino_t mFile;
  bool mNamed;
};
const char* gWatchedTemporary = nullptr;
std::vector<cWriteLock> gWriteLocks;

extern "C" int fcntl(int file, int command, ...)
{
  va_list arguments;
  va_start(arguments, command);
  const unsigned long argument = va_arg(arguments, unsigned long);
  va_end(arguments);
  const long result = syscall(SYS_fcntl, file, command, argument);
  if (result == 0 && command == F_OFD_SETLK && gWatchedTemporary != nullptr &&
      reinterpret_cast<const struct flock*>(argument)->l_type == F_WRLCK)
  {
    struct stat locked
    {
    };
    struct stat named
    {
    };
    fstat(file, &locked);
    gWriteLocks.push_back({locked.st_ino, lstat(gWatchedTemporary, &named) == 0});
  }
  return static_cast<int>(result);
}

namespace
{
// Where the file system makes unnamed files, the temporary is made without
// a name and linked in only once locked: a conversion elsewhere that finds
// it never finds it unlocked and takes it for a left-over one.
TEST_F(kxConversionModeTest, TheTemporaryHasItsNameOnlyOnceItIsLocked)
{
  const int unnamed = open(mFolder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
  if (unnamed < 0)
    GTEST_SKIP() << "this file system makes no unnamed files: " << std::strerror(errno);
  close(unnamed);
  const std::string temporary = kxGetTemporaryOutputPath(mOutput, getpid());
  gWriteLocks.clear();
  gWatchedTemporary = temporary.c_str();
  const cRun run = Convert(Arguments(), mOpener.Get());
  gWatchedTemporary = nullptr;
  ASSERT_EQ(run.mStatus, 0) << run.mError;
  struct stat output
  {
  };
  ASSERT_EQ(stat(mOutput.c_str(), &output), 0);
  std::vector<bool> named;
  for (const cWriteLock& lock : gWriteLocks)
    if (lock.mFile == output.st_ino)
      named.push_back(lock.mNamed);
  EXPECT_EQ(named, std::vector<bool>{false});
}

// A caller that sees a complete file at its name without the 100 cannot tell
// it from another writer's and must leave it; so the 100 goes out with the
// rename, and a signal meanwhile ends the run only after it.
TEST_F(kxConversionChildTest, ASignalRightAfterTheRenameWaitsForTheReportThatTheFileIsInPlace)
{
  EXPECT_EXIT(
    {
      gSignalAfterRename = SIGTERM;
      ConvertAndExit({"--compression", "0"});
    },
    testing::ExitedWithCode(128 + SIGTERM), "progress read=100 write=100");
  EXPECT_EQ(LeftOutputs(), std::set<std::string>{"out.vxf"});
}

// File systems that cannot rename without replacing answer the flag with
// EINVAL, kernels without the call with ENOSYS: a link takes its place.
struct cRenameRefusal
{
  const char* mName;
  int mError;
  // A file takes the output's name during the conversion.
  bool mOutputAppears;
};

std::ostream& operator<<(std::ostream& stream, const cRenameRefusal& row)
{
  return stream << row.mName;
}

// Makes every `call` (a SYS_ number) of this process fail with `error`.
bool RefuseSystemCall(long call, int error)
{
  sock_filter program[] = {
    BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
    BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, static_cast<uint32_t>(call), 0, 1),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | static_cast<uint32_t>(error)),
    BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
  return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &filter) == 0;
}

// Conversions in a forked child in which one system call fails.
class kxConversionRefusedCallTest : public kxConversionChildTest
{
protected:
  static constexpr int kNoFilter = 100;

  // Converts in a forked child whose every `call` (a SYS_ number) fails with
  // `error`, its protocol in mFolder/protocol; the child's exit status,
  // kNoFilter where this system sets no call filter, -1 (a failure) where
  // it did not exit.
  int ConvertRefusing(long call, int error)
  {
    const pid_t child = fork();
    if (child == 0)
    {
      if (!RefuseSystemCall(call, error))
        _exit(kNoFilter);
      std::FILE* out = std::fopen((mFolder + "protocol").c_str(), "w");
      _exit(kxConversionMode::Run(Arguments(), mOpener.Get(), out, out));
    }
    int status = 0;
    if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status))
    {
      ADD_FAILURE() << "the child did not exit: " << status;
      return -1;
    }
    return WEXITSTATUS(status);
  }

  std::vector<std::string> ReadProtocol() const
  {
    return SplitLines(kxReadWholeTestFile(mFolder + "protocol"));
  }
};

class kxConversionRenameRefusalTest : public kxConversionRefusedCallTest,
                                      public testing::WithParamInterface<cRenameRefusal>
{
};

TEST_P(kxConversionRenameRefusalTest, LinksTheFileUnderItsNameWithoutReplacing)
{
  if (GetParam().mOutputAppears)
  {
    mOpener.mOnBand = [this](uint64_t band) {
      if (band == 10)
        std::ofstream(mOutput) << "made meanwhile";
    };
  }
  const int status = ConvertRefusing(SYS_renameat2, GetParam().mError);
  ASSERT_GE(status, 0);
  if (status == kNoFilter)
    GTEST_SKIP() << "no system call filter here";
  const std::vector<std::string> lines = ReadProtocol();
  ASSERT_FALSE(lines.empty());
  if (GetParam().mOutputAppears)
  {
    EXPECT_EQ(status, 1);
    EXPECT_EQ(lines.back(), "error output exists: " + mOutput);
    EXPECT_EQ(kxReadWholeTestFile(mOutput), "made meanwhile");
  }
  else
  {
    EXPECT_EQ(status, 0);
    EXPECT_EQ(lines.back(), "done");
    EXPECT_EQ(kxReadVxfTestLevel(mOutput, 0).mShape, (std::array<hsize_t, 5>{1, 1, 40, 600, 1000}));
  }
  EXPECT_EQ(LeftOutputs(), (std::set<std::string>{"out.vxf", "protocol"}));
}

INSTANTIATE_TEST_SUITE_P(Refusals, kxConversionRenameRefusalTest,
                         testing::Values(cRenameRefusal{"FlagNotSupported", EINVAL, false},
                                         cRenameRefusal{"FlagNotSupportedAndOutputAppears", EINVAL, true},
                                         cRenameRefusal{"CallMissing", ENOSYS, false},
                                         cRenameRefusal{"CallMissingAndOutputAppears", ENOSYS, true}),
                         kxTestRowName());

// A complete file that cannot be made durable or put in place fails the
// conversion, naming the output, and leaves nothing; want of room there
// has the status that lets the queue run it again.
struct cPlacingFailure
{
  const char* mName;
  long mCall;
  int mError;
  int mStatus;
  // The last protocol line, before the output's path.
  const char* mLine;
};

std::ostream& operator<<(std::ostream& stream, const cPlacingFailure& row)
{
  return stream << row.mName;
}

class kxConversionPlacingFailureTest : public kxConversionRefusedCallTest,
                                       public testing::WithParamInterface<cPlacingFailure>
{
};

TEST_P(kxConversionPlacingFailureTest, NamesTheOutputAndLeavesNothing)
{
  const int status = ConvertRefusing(GetParam().mCall, GetParam().mError);
  ASSERT_GE(status, 0);
  if (status == kNoFilter)
    GTEST_SKIP() << "no system call filter here";
  EXPECT_EQ(status, GetParam().mStatus);
  const std::vector<std::string> lines = ReadProtocol();
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), GetParam().mLine + mOutput);
  EXPECT_EQ(LeftOutputs(), std::set<std::string>{"protocol"});
}

INSTANTIATE_TEST_SUITE_P(
  Calls, kxConversionPlacingFailureTest,
  testing::Values(cPlacingFailure{"SyncFindsNoRoom", SYS_fsync, ENOSPC, kxConverterProtocol::kExitNoSpace,
                                  "error cannot sync the output: no space left on device: "},
                  cPlacingFailure{"SyncFails", SYS_fsync, EIO, kxConverterProtocol::kExitFailure,
                                  "error cannot sync the output: input/output error: "},
                  cPlacingFailure{"RenameFindsNoRoom", SYS_renameat2, ENOSPC,
                                  kxConverterProtocol::kExitNoSpace,
                                  "error cannot put the output in place: no space left on device: "}),
  kxTestRowName());

// Hides /proc from this process, in a private user and mount namespace that
// needs no privileges and shows nothing outside; "" or why it cannot.
std::string HideProcFromThisProcess()
{
  const std::string uid = std::to_string(getuid());
  const std::string gid = std::to_string(getgid());
  if (unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return std::string("no private user and mount namespace: ") + std::strerror(errno);
  for (const auto& [file, text] :
       std::vector<std::pair<std::string, std::string>>{{"/proc/self/setgroups", "deny"},
                                                        {"/proc/self/uid_map", "0 " + uid + " 1"},
                                                        {"/proc/self/gid_map", "0 " + gid + " 1"}})
  {
    std::ofstream stream(file);
    if (!(stream << text << std::flush))
      return "cannot write " + file;
  }
  return mount("none", "/proc", "tmpfs", 0, "size=16k") == 0
           ? ""
           : std::string("cannot cover /proc: ") + std::strerror(errno);
}

// A chroot or a sandbox without /proc: the error names the cause, not the
// output, and nothing is left.
TEST_F(kxConversionChildTest, WithoutProcTheErrorSaysSo)
{
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    const std::string skipped = HideProcFromThisProcess();
    if (!skipped.empty())
    {
      std::ofstream(mFolder + "skipped") << skipped;
      _exit(0);
    }
    std::FILE* out = std::fopen((mFolder + "protocol").c_str(), "w");
    _exit(kxConversionMode::Run(Arguments(), mOpener.Get(), out, out));
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  if (LeftOutputs().count("skipped") != 0)
    GTEST_SKIP() << kxReadWholeTestFile(mFolder + "skipped");
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<std::string> lines = SplitLines(kxReadWholeTestFile(mFolder + "protocol"));
  ASSERT_FALSE(lines.empty());
  EXPECT_TRUE(std::regex_match(
    lines.back(),
    std::regex(R"(error /proc is not mounted: the output is written through /proc/self/fd/\d+)")))
    << lines.back();
  EXPECT_EQ(LeftOutputs(), std::set<std::string>{"protocol"});
}

TEST_F(kxConversionChildTest, SigkillMidWriteLeavesNothingUnderTheFinalName)
{
  mOpener.mOnBand = [](uint64_t band) {
    if (band == 600)
      raise(SIGKILL);
  };
  EXPECT_EXIT(ConvertAndExit({"--compression", "1"}), testing::KilledBySignal(SIGKILL), "");
  const std::set<std::string> left = LeftOutputs();
  EXPECT_EQ(left.count("out.vxf"), 0u);
  // Only the killed writer's recognisable temporary, which the queue removes.
  ASSERT_EQ(left.size(), 1u);
  EXPECT_TRUE(std::regex_match(*left.begin(), std::regex(R"(out\.vxf\.part-\d+)"))) << *left.begin();
}

TEST(kxConversionReporterTest, PrintsProgressOnChangeAtMostTenTimesASecond)
{
  char* text = nullptr;
  size_t size = 0;
  std::FILE* out = open_memstream(&text, &size);
  kxConversionReporter reporter(out);
  reporter.Progress(0, 0, true);
  reporter.Progress(0, 0, true);
  reporter.Progress(1, 0);
  reporter.Progress(2, 0);
  usleep(120 * 1000);
  reporter.Progress(3, 1);
  reporter.Progress(100, 100, true);
  std::fclose(out);
  EXPECT_EQ(std::string(text, size),
            "progress read=0 write=0\nprogress read=3 write=1\nprogress read=100 write=100\n");
  free(text);
}
} // namespace
