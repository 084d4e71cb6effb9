// The built converter under real memory limits: a process limit set on it
// (as `ulimit -v` or `ulimit -d` does) and a memory cgroup it runs in. A
// conversion either fits and finishes or fails at once with "not enough
// memory", never by a signal, and leaves no temporary.

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <regex>
#include <set>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kxConverterRun.h"
#include "kxProcessRunner.h"
#include "kxSourceTestFiles.h"
#include "kxTestNd2Writer.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVxfTestReader.h"

namespace
{
const uint64_t kMebibyte = 1ull << 20;

// A deflated stack of `size` x `size` x 16 planes, whose 16 planes the
// writer holds at once.
std::string WriteWholeSlabStack(const std::string& folder, uint32_t size, uint16_t bits)
{
  kxTestTiffWriter tiff;
  tiff.mWidth = size;
  tiff.mHeight = size;
  tiff.mPages = 16;
  tiff.mBits = bits;
  tiff.mRowsPerStrip = 64;
  tiff.mCompression = 8;
  tiff.mValue = [](uint32_t x, uint32_t y, uint32_t page, uint32_t) {
    return double((x / 64 + y / 64 + page) % 200);
  };
  tiff.Write(folder + "in.tif");
  return folder + "in.tif";
}

// "error not enough memory: the conversion needs N MiB, M MiB are left
// under LIMIT": N and M, false for any other line.
bool ParseNotEnoughMemory(const std::string& line, const std::string& limit, uint64_t& needed,
                          uint64_t& left)
{
  std::smatch match;
  if (!std::regex_match(
        line, match,
        std::regex("error not enough memory: the conversion needs ([0-9]+) MiB, ([0-9]+) MiB are left "
                   "under " +
                   limit)))
    return false;
  needed = std::stoull(match[1]);
  left = std::stoull(match[2]);
  return true;
}

// The built converter converting `input` into `output` on `threads`
// threads under the process limit that prlimit's `option` sets.
kxProcessRunner::cResult ConvertUnderLimit(const char* option, uint64_t limitMiB,
                                           const std::string& input, const std::string& output,
                                           const char* threads)
{
  kxProcessRunner::cRequest request;
  request.mProgram = "/usr/bin/prlimit";
  request.mArguments = {std::string(option) + "=" + std::to_string(limitMiB * kMebibyte),
                        "--",
                        kxConverterRun::GetConverterPath(),
                        "--convert",
                        "-i",
                        input,
                        "-o",
                        output,
                        "--threads",
                        threads};
  request.mTimeout = std::chrono::seconds(120);
  return kxProcessRunner::Run(request);
}

struct cProcessLimitRow
{
  const char* mName;
  // The prlimit option that sets the limit.
  const char* mOption;
  const char* mLimit;
  const char* mThreads;
};

std::ostream& operator<<(std::ostream& stream, const cProcessLimitRow& row)
{
  return stream << row.mName;
}

class kxConversionProcessLimitTest : public testing::TestWithParam<cProcessLimitRow>
{
};
} // namespace

TEST_P(kxConversionProcessLimitTest, ConvertsOrFailsAtOnceAcrossTheLimitsAroundTheNeed)
{
  const cProcessLimitRow& row = GetParam();
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer's shadow memory exceeds any limit tested";
  const std::string prlimit = "/usr/bin/prlimit";
  if (access(prlimit.c_str(), X_OK) != 0)
    GTEST_SKIP() << "no " << prlimit;
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  const std::string outputFolder = folder + "out/";
  ASSERT_EQ(mkdir(outputFolder.c_str(), 0700), 0);
  const std::string input = WriteWholeSlabStack(folder, 1024, 16);
  const auto convert = [&](uint64_t limitMiB) {
    return ConvertUnderLimit(row.mOption, limitMiB, input, outputFolder + "out.vxf", row.mThreads);
  };

  // What the check asks for at a limit far too small gives the limit it
  // needs: the process's own use plus the conversion's.
  const uint64_t small = 64;
  const kxProcessRunner::cResult first = convert(small);
  uint64_t needed = 0;
  uint64_t left = 0;
  ASSERT_TRUE(
    ParseNotEnoughMemory(kxConverterRun::GetLastLine(first.mStandardOutput), row.mLimit, needed, left))
    << first.mStandardOutput;
  ASSERT_LT(left, small);
  const uint64_t threshold = small - left + needed;

  // From below the estimate of the slabs (the threshold less all the check
  // adds to it) to well above the threshold.
  for (uint64_t limit = std::max<uint64_t>(small, threshold - std::min<uint64_t>(threshold, 800));
       limit <= threshold + 320; limit += 32)
  {
    const kxProcessRunner::cResult result = convert(limit);
    SCOPED_TRACE("limit " + std::to_string(limit) + " MiB, " + std::to_string(threshold) +
                 " MiB asked for: " + result.mStandardOutput + result.mErrorText);
    ASSERT_EQ(result.mOutcome, kxProcessRunner::OutcomeExited);
    const std::string line = kxConverterRun::GetLastLine(result.mStandardOutput);
    if (limit + 16 < threshold)
    {
      EXPECT_EQ(result.mExitCode, 1);
      EXPECT_TRUE(ParseNotEnoughMemory(line, row.mLimit, needed, left)) << line;
    }
    else if (limit > threshold + 16)
    {
      EXPECT_EQ(result.mExitCode, 0);
      EXPECT_EQ(line, "done");
    }
    // Near the threshold the process's own use may tip it either way.
    if (result.mExitCode == 0)
    {
      EXPECT_EQ(kxListTestFolder(outputFolder), std::set<std::string>{"out.vxf"});
      unlink((outputFolder + "out.vxf").c_str());
    }
    else
    {
      EXPECT_EQ(line.rfind("error not enough memory: ", 0), 0u) << line;
      EXPECT_EQ(kxListTestFolder(outputFolder), std::set<std::string>());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
  Limits, kxConversionProcessLimitTest,
  testing::Values(cProcessLimitRow{"AddressSpaceOneThread", "--as", "the address-space limit", "1"},
                  cProcessLimitRow{"AddressSpaceFourThreads", "--as", "the address-space limit", "4"},
                  cProcessLimitRow{"DataSizeFourThreads", "--data", "the data-size limit", "4"},
                  cProcessLimitRow{"AddressSpaceEightThreads", "--as", "the address-space limit", "8"},
                  cProcessLimitRow{"DataSizeEightThreads", "--data", "the data-size limit", "8"}),
  kxTestRowName());

namespace
{
// 30 frames of two 16-bit channels, 64 x 64, as ND2 frames raw or zlib.
std::string WriteNd2Twin(const std::string& folder, bool compressed)
{
  kxTestNd2Writer::cImage image;
  image.mWidth = 64;
  image.mHeight = 64;
  image.mCompressed = compressed;
  image.mLoops = {{1, 3}, {4, 10}};
  const std::string path = folder + (compressed ? "zlib.nd2" : "raw.nd2");
  kxTestNd2Writer::Write(path, kxTestNd2Writer::Build(image));
  return path;
}

// 16 planes of 128 x 128 8-bit samples, as an ICS whose data are raw or gzip.
std::string WriteIcsTwin(const std::string& folder, bool compressed)
{
  std::string samples(128 * 128 * 16, '\0');
  for (std::size_t i = 0; i < samples.size(); ++i)
    samples[i] = static_cast<char>((i % 128) / 4 + (i / (128 * 128)) * 7 + (i * 2654435761u >> 29));
  const std::string name = compressed ? "gzip" : "raw";
  kxWriteTestFile(folder + name + ".ics",
                  "\t\nics_version\t1.0\nfilename\t" + name +
                    "\nlayout\tparameters\t4\nlayout\torder\tbits\tx\ty\tz\n"
                    "layout\tsizes\t8\t128\t128\t16\nrepresentation\tformat\tinteger\n"
                    "representation\tsign\tunsigned\n" +
                    (compressed ? "representation\tcompression\tgzip\n" : ""));
  if (!compressed)
  {
    kxWriteTestFile(folder + name + ".ids", samples);
    return folder + name + ".ics";
  }
  z_stream stream{};
  deflateInit2(&stream, 6, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
  std::string data(deflateBound(&stream, samples.size()), '\0');
  stream.next_in = reinterpret_cast<Bytef*>(samples.data());
  stream.avail_in = static_cast<uInt>(samples.size());
  stream.next_out = reinterpret_cast<Bytef*>(data.data());
  stream.avail_out = static_cast<uInt>(data.size());
  deflate(&stream, Z_FINISH);
  data.resize(stream.total_out);
  deflateEnd(&stream);
  kxWriteTestFile(folder + name + ".ids", data);
  return folder + name + ".ics";
}

struct cTwinRow
{
  const char* mName;
  // Writes the input into the folder, its pixels compressed or raw, and
  // gives its path.
  std::string (*mWrite)(const std::string& folder, bool compressed);
};

std::ostream& operator<<(std::ostream& stream, const cTwinRow& row)
{
  return stream << row.mName;
}

class kxConversionTwinTest : public testing::TestWithParam<cTwinRow>
{
};
} // namespace

// What reading a compressed input holds is bounded by what its file holds:
// a small one converts under the data-size limit that the same pixels
// stored raw need, where floors made for large files would refuse it.
TEST_P(kxConversionTwinTest, ASmallCompressedInputConvertsUnderTheLimitOfItsRawTwin)
{
  const cTwinRow& row = GetParam();
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer's shadow memory exceeds any limit tested";
  if (access("/usr/bin/prlimit", X_OK) != 0)
    GTEST_SKIP() << "no /usr/bin/prlimit";
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  const std::string output = folder + "out.vxf";
  const uint64_t small = 64;
  const kxProcessRunner::cResult raw =
    ConvertUnderLimit("--data", small, row.mWrite(folder, false), output, "4");
  uint64_t needed = 0;
  uint64_t left = 0;
  ASSERT_TRUE(ParseNotEnoughMemory(kxConverterRun::GetLastLine(raw.mStandardOutput),
                                   "the data-size limit", needed, left))
    << raw.mStandardOutput;
  ASSERT_LT(left, small);
  // As above, the process's own use may tip the threshold itself.
  const uint64_t limit = small - left + needed + 16;
  const kxProcessRunner::cResult compressed =
    ConvertUnderLimit("--data", limit, row.mWrite(folder, true), output, "4");
  EXPECT_EQ(compressed.mExitCode, 0) << limit << " MiB: " << compressed.mStandardOutput;
  EXPECT_EQ(kxConverterRun::GetLastLine(compressed.mStandardOutput), "done");
}

INSTANTIATE_TEST_SUITE_P(Twins, kxConversionTwinTest,
                         testing::Values(cTwinRow{"ZlibNd2", WriteNd2Twin},
                                         cTwinRow{"GzipIcs", WriteIcsTwin}),
                         kxTestRowName());

namespace
{
// A memory cgroup made below this process's own for one test, removed
// again when it ends.
class cTestCgroup
{
public:
  cTestCgroup()
  {
    std::ifstream groups("/proc/self/cgroup");
    std::string version1;
    std::string version2;
    for (std::string line; std::getline(groups, line);)
      if (line.rfind("0::", 0) == 0)
        version2 = line.substr(3);
      else if (line.find(":memory:") != std::string::npos)
        version1 = line.substr(line.find(":memory:") + 8);
    const std::string name = "/kxtest-" + std::to_string(getpid());
    if (!version1.empty())
    {
      Make("/sys/fs/cgroup/memory" + (version1 == "/" ? "" : version1) + name, "memory.limit_in_bytes");
    }
    else if (!version2.empty())
    {
      const std::string parent = "/sys/fs/cgroup" + (version2 == "/" ? "" : version2);
      std::ifstream controllers(parent + "/cgroup.subtree_control");
      std::string enabled;
      std::getline(controllers, enabled);
      if (enabled.find("memory") == std::string::npos)
      {
        mSkipped = "the memory controller is not enabled below " + parent;
        return;
      }
      Make(parent + name, "memory.max");
    }
    else
    {
      mSkipped = "no memory cgroup";
    }
  }

  ~cTestCgroup()
  {
    if (!mFolder.empty())
      rmdir(mFolder.c_str());
  }

  cTestCgroup(const cTestCgroup&) = delete;
  cTestCgroup& operator=(const cTestCgroup&) = delete;

  // Why no cgroup could be made, "" when there is one.
  const std::string& GetSkipped() const { return mSkipped; }

  bool SetLimit(uint64_t bytes) const { return Write(mFolder + "/" + mLimitFile, std::to_string(bytes)); }

  // Runs `arguments` in the cgroup, standard output into `output`; the wait
  // status.
  int Run(const std::vector<std::string>& arguments, const std::string& output) const
  {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
      argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const std::string procs = mFolder + "/cgroup.procs";
    const pid_t child = fork();
    if (child == 0)
    {
      // Only async-signal-safe calls until exec.
      char number[24];
      int length = 0;
      for (pid_t rest = getpid(); rest > 0; rest /= 10)
        number[length++] = static_cast<char>('0' + rest % 10);
      for (int i = 0; i < length / 2; ++i)
        std::swap(number[i], number[length - 1 - i]);
      const int file = open(procs.c_str(), O_WRONLY | O_CLOEXEC);
      const int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
      if (file < 0 || write(file, number, static_cast<size_t>(length)) != length || out < 0 ||
          dup2(out, 1) < 0)
        _exit(126);
      execv(argv[0], argv.data());
      _exit(127);
    }
    int status = -1;
    if (child > 0)
      waitpid(child, &status, 0);
    return status;
  }

private:
  void Make(const std::string& folder, const char* limitFile)
  {
    if (mkdir(folder.c_str(), 0700) != 0)
    {
      mSkipped = "cannot make " + folder + ": " + std::strerror(errno);
      return;
    }
    mFolder = folder;
    mLimitFile = limitFile;
  }

  static bool Write(const std::string& path, const std::string& text)
  {
    std::ofstream file(path);
    file << text;
    file.flush();
    return static_cast<bool>(file);
  }

  std::string mFolder;
  std::string mLimitFile;
  std::string mSkipped;
};
} // namespace

TEST(kxConversionMemoryTest, AMemoryCgroupLimitFailsAConversionThatDoesNotFitAtOnce)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer's own memory is not the conversion's";
  const cTestCgroup cgroup;
  if (!cgroup.GetSkipped().empty())
    GTEST_SKIP() << cgroup.GetSkipped();
  const std::string folder = kxTestSandbox::MakeFolder("cgroup");
  const std::string input = WriteWholeSlabStack(folder, 2048, 16);
  const std::vector<std::string> arguments = {kxConverterRun::GetConverterPath(),
                                              "--convert",
                                              "-i",
                                              input,
                                              "-o",
                                              folder + "out.vxf",
                                              "--threads",
                                              "8"};

  // Its 16 planes alone take more than the limit.
  ASSERT_TRUE(cgroup.SetLimit(48 * kMebibyte));
  int status = cgroup.Run(arguments, folder + "stdout");
  const std::string refused = kxReadWholeTestFile(folder + "stdout");
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << refused;
  if (WEXITSTATUS(status) == 126)
    GTEST_SKIP() << "cannot move a process into the test's cgroup";
  EXPECT_EQ(WEXITSTATUS(status), 1) << refused;
  EXPECT_TRUE(std::regex_match(
    kxConverterRun::GetLastLine(refused),
    std::regex("error not enough memory: the conversion needs [0-9]+ MiB, [0-9]+ MiB are "
               "left under the limit of memory cgroup /.*kxtest-[0-9]+")))
    << refused;
  EXPECT_EQ(kxListTestFolder(folder), (std::set<std::string>{"in.tif", "stdout"}));

  // Eight threads take some 350 MiB at their peak: a container of 512 MiB
  // holds them.
  ASSERT_TRUE(cgroup.SetLimit(512 * kMebibyte));
  status = cgroup.Run(arguments, folder + "stdout");
  const std::string converted = kxReadWholeTestFile(folder + "stdout");
  ASSERT_TRUE(WIFEXITED(status)) << status << "\n" << converted;
  EXPECT_EQ(WEXITSTATUS(status), 0) << converted;
  EXPECT_EQ(kxConverterRun::GetLastLine(converted), "done");
  EXPECT_EQ(kxReadVxfTestLevel(folder + "out.vxf", 0).mShape,
            (std::array<hsize_t, 5>{1, 1, 16, 2048, 2048}));
}
