/*
 * Checks which texts count as a UUID and how the one kept in a file of the user's data folder is
 * created, reused, replaced, reset and read, including permissions and failures. The fixture
 * points XDG_DATA_HOME at a sandbox folder, so the ID functions, which take no path, work on a
 * file that the tests can inspect and spoil directly. Two tests fork real processes and collect
 * their answers through a pipe, to check that simultaneous first demands agree and that a reader
 * is not disturbed by rewriting.
 */
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <sstream>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kxDataFolderCases.h"
#include "kxException.h"
#include "kxFileException.h"
#include "kxPrivateFileTestSupport.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxUsageId.h"

namespace fs = std::filesystem;

namespace
{
// A version 4 ID; several tests derive invalid variants from it by adding a single character.
const kxString kValid = "f47ac10b-58cc-4372-a567-0e02b2c3d479";

kxString ReadFile(const kxString& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

void WriteFile(const kxString& path, const kxString& text)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

// Replacing a file by another one gives the path a different inode, which a comparison of contents
// alone would not show.
ino_t InodeOf(const kxString& path)
{
  struct stat status = {};
  stat(path.c_str(), &status);
  return status.st_ino;
}

// Every process started here runs `work` and writes its answer into the
// returned pipe's read end; a process ends without running test teardown.
template <class Work>
pid_t StartProcess(int resultFd, Work work)
{
  const pid_t pid = fork();
  if (pid == 0)
  {
    kxString answer;
    try
    {
      answer = work();
    }
    catch (const std::exception& e)
    {
      // An exception must not leave the child, where it would run on into the copied test runner.
      // As text it reaches the parent, whose checks then fail on the unexpected answer.
      answer = kxString("error: ") + e.what();
    }
    // The newline lets the parent split the joined output of several children. Each answer goes
    // out in one short write, which a pipe keeps whole, so lines of different processes do not
    // mix.
    answer += "\n";
    const ssize_t ignored = write(resultFd, answer.data(), answer.size());
    (void)ignored;
    _exit(0);
  }
  return pid;
}
} // namespace

class kxUsageIdTest : public testing::Test
{
protected:
  // Only the data folder is made here, not the folder or the file below it, so a test that needs
  // them must create them or demand an ID first. The path from the sandbox ends with a slash,
  // which the joins below rely on.
  void SetUp() override
  {
    mDataHome = kxTestSandbox::MakeFolder("data");
    mDataHomeVariable = std::make_unique<kxScopedEnvironmentVariable>("XDG_DATA_HOME", mDataHome.c_str());
    mFolder = mDataHome + "Tarnhold/";
    mFile = mFolder + "tarnhold_usageid.id";
  }

  // The folder's entries: the ID file and nothing left over beside it.
  std::set<kxString> FolderEntries() const
  {
    std::set<kxString> names;
    for (const auto& entry : fs::directory_iterator(mFolder))
      names.insert(entry.path().filename().string());
    return names;
  }

  kxString mDataHome;
  kxString mFolder;
  kxString mFile;
  std::unique_ptr<kxScopedEnvironmentVariable> mDataHomeVariable;
};

TEST(kxUsageId, ValidityFollowsTheTextFormAndTheVersion)
{
  struct Case
  {
    kxString text;
    bool valid;
  };
  // The version is the first digit of the third group: 1, 4 and 5 pass, while 0, 6 and f fail.
  // Hyphens must be all present or all absent, an opening brace needs its closing one, and white
  // space around the ID is not trimmed.
  const std::vector<Case> cases = {
    {kValid, true},
    {"F47AC10B-58CC-4372-A567-0E02B2C3D479", true},
    {"{f47ac10b-58cc-4372-a567-0e02b2c3d479}", true},
    {"f47ac10b58cc4372a5670e02b2c3d479", true},
    {"6ba7b810-9dad-11d1-80b4-00c04fd430c8", true},
    {"6ba7b810-9dad-51d1-80b4-00c04fd430c8", true},
    {"00000000-0000-0000-0000-000000000000", false},
    {"6ba7b810-9dad-01d1-80b4-00c04fd430c8", false},
    {"6ba7b810-9dad-61d1-80b4-00c04fd430c8", false},
    {"6ba7b810-9dad-f1d1-80b4-00c04fd430c8", false},
    {kValid + "\n", false},
    {" " + kValid, false},
    {"f47ac10b-58cc4372-a567-0e02b2c3d479", false},
    {"f47ac10b58cc-4372-a567-0e02b2c3d479", false},
    {"{f47ac10b-58cc-4372-a567-0e02b2c3d479", false},
    {"f47ac10b-58cc-4372-a567-0e02b2c3d47", false},
    {"g47ac10b-58cc-4372-a567-0e02b2c3d479", false},
    {"", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(kxIsValidUuid(c.text), c.valid) << c.text;
}

TEST(kxUsageId, NewIdsAreDistinctRandomVersion4Texts)
{
  // Stricter than the validity check: it demands lower case and hyphens, 4 as the version digit,
  // and 8, 9, a or b at the start of the fourth group.
  const std::regex form("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
  std::set<kxString> seen;
  for (int i = 0; i < 500; ++i)
  {
    const kxString id = kxMakeRandomUuid();
    ASSERT_TRUE(std::regex_match(id, form)) << id;
    ASSERT_TRUE(kxIsValidUuid(id)) << id;
    seen.insert(id);
  }
  EXPECT_EQ(seen.size(), 500u);
}

// Nobody but the user may change the ID, whatever the umask; an ID file
// that others could write becomes the user's alone when it is replaced.
TEST_F(kxUsageIdTest, TheFileAndTheFoldersMadeForItAreWritableByTheUserAlone)
{
  // With a umask of 0 the system takes no permission bits away, so the modes found below are the
  // ones the code itself asks for.
  const kxScopedUmask umask(0);
  kxGetUsageId();
  EXPECT_EQ(kxGetFileMode(mFolder), 0700);
  EXPECT_EQ(kxGetFileMode(mFile), 0644);
  WriteFile(mFile, "not an id");
  // Mode 0666 would survive if the invalid file were merely overwritten, so finding 0644
  // afterwards shows that the loose mode was not kept.
  chmod(mFile.c_str(), 0666);
  kxGetUsageId();
  EXPECT_EQ(kxGetFileMode(mFile), 0644);
}

TEST_F(kxUsageIdTest, TheFileSitsInTheMakersFolderOfTheUsersData)
{
  ASSERT_FALSE(fs::exists(mFolder));
  // Asking for the path is enough to create the folder, which did not exist one line earlier.
  EXPECT_EQ(kxGetUsageIdFilePath(), mFile);
  EXPECT_TRUE(fs::is_directory(mFolder));
}

using kxUsageIdFolderTest = testing::TestWithParam<cDataFolderCase>;

TEST_P(kxUsageIdFolderTest, TheFileFollowsTheUsersFolders)
{
  kxRunInDataFolderCase(
    GetParam(),
    [](const kxString& folder) {
      // The ID is demanded first because that call creates the file read by the last check.
      const kxString id = kxGetUsageId();
      EXPECT_EQ(kxGetUsageIdFilePath(), folder + "tarnhold_usageid.id");
      EXPECT_EQ(ReadFile(folder + "tarnhold_usageid.id"), id);
    });
}

INSTANTIATE_TEST_SUITE_P(Environments, kxUsageIdFolderTest, testing::ValuesIn(kDataFolderCases),
                         kxTestRowName());

TEST_F(kxUsageIdTest, FirstDemandStoresANewIdThatLaterDemandsReturn)
{
  const kxString id = kxGetUsageId();
  // 32 digits and 4 hyphens make 36 characters. Index 14 is the version digit, after 8 digits, a
  // hyphen, 4 digits and another hyphen. The file holds exactly these characters, with no line
  // break at the end.
  EXPECT_EQ(id.size(), 36u);
  EXPECT_EQ(id[14], '4');
  EXPECT_EQ(ReadFile(mFile), id);
  EXPECT_EQ(kxGetUsageId(), id);
  EXPECT_EQ(kxReadUsageId(), id);
  EXPECT_EQ(FolderEntries(), std::set<kxString>{"tarnhold_usageid.id"});
}

TEST_F(kxUsageIdTest, AnInvalidStoredIdIsReplaced)
{
  // The texts fail for different reasons: version digits 0 and 6, no UUID at all, an empty file, a
  // valid ID followed by a line break, and a text far too long. The line break case means that an
  // ID file saved with a final newline loses its ID.
  for (const kxString& stored : {kxString("00000000-0000-0000-0000-000000000000"),
                                 kxString("6ba7b810-9dad-61d1-80b4-00c04fd430c8"), kxString("garbage"),
                                 kxString(""), kValid + "\n", kxString(1000, 'a')})
  {
    fs::create_directories(mFolder);
    WriteFile(mFile, stored);
    const kxString id = kxGetUsageId();
    EXPECT_NE(id, stored);
    EXPECT_TRUE(kxIsValidUuid(id)) << id;
    EXPECT_EQ(ReadFile(mFile), id) << stored;
  }
}

TEST_F(kxUsageIdTest, AValidStoredIdIsReturnedAsItStandsAndNotRewritten)
{
  fs::create_directories(mFolder);
  // Upper case, braces and missing hyphens are valid spellings, and they come back character for
  // character instead of being brought into one form.
  for (const kxString& stored :
       {kxString("F47AC10B-58CC-4372-A567-0E02B2C3D479"),
        kxString("{f47ac10b-58cc-4372-a567-0e02b2c3d479}"), kxString("f47ac10b58cc4372a5670e02b2c3d479")})
  {
    WriteFile(mFile, stored);
    // Taken after the test's own write, so the comparison covers only the get and the read that
    // follow.
    const ino_t before = InodeOf(mFile);
    EXPECT_EQ(kxGetUsageId(), stored);
    EXPECT_EQ(kxReadUsageId(), stored);
    EXPECT_EQ(ReadFile(mFile), stored);
    EXPECT_EQ(InodeOf(mFile), before) << stored;
  }
}

TEST_F(kxUsageIdTest, ResetStoresAndReturnsAFreshId)
{
  const kxString first = kxGetUsageId();
  const kxString second = kxResetUsageId();
  EXPECT_NE(second, first);
  EXPECT_TRUE(kxIsValidUuid(second));
  EXPECT_EQ(ReadFile(mFile), second);
  EXPECT_EQ(kxGetUsageId(), second);
  EXPECT_EQ(FolderEntries(), std::set<kxString>{"tarnhold_usageid.id"});
}

TEST_F(kxUsageIdTest, ReadingWithoutAValidIdFailsAndChangesNothing)
{
  // The null pointer stands for a missing file. Its cast gives both list elements the same type,
  // without which the loop's list would not compile.
  for (const char* stored : {static_cast<const char*>(nullptr), "garbage"})
  {
    fs::create_directories(mFolder);
    fs::remove(mFile);
    if (stored)
      WriteFile(mFile, stored);
    try
    {
      kxReadUsageId();
      ADD_FAILURE() << "no exception";
    }
    catch (const kxException& e)
    {
      EXPECT_EQ(e.GetDescription(), "Could not read Usage ID.");
    }
    // A failed read neither creates a missing file nor deletes or repairs an invalid one.
    EXPECT_EQ(fs::exists(mFile), stored != nullptr);
    if (stored)
      EXPECT_EQ(ReadFile(mFile), stored);
  }
}

TEST_F(kxUsageIdTest, ALinkInTheFilesPlaceIsReplacedNotFollowed)
{
  fs::create_directories(mFolder);
  // The link's target lies outside the ID folder, so writing through the link would destroy an
  // unrelated file.
  const kxString victim = kxTestSandbox::MakeFolder("other") + "precious.txt";
  WriteFile(victim, "precious");
  struct Case
  {
    const char* name;
    kxString target;
    std::function<kxString()> action;
  };
  const std::vector<Case> cases = {
    {"write", victim,
     [] {
       kxWriteUsageId(kValid);
       return kValid;
     }},
    {"get through a link to a file without an id", victim, [] { return kxGetUsageId(); }},
    {"get through a link that leads nowhere", mFolder + "missing", [] { return kxGetUsageId(); }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // Removes the link or the file of the previous round but not a link's target; creating the
    // next link would fail if the name were still taken.
    fs::remove(mFile);
    fs::create_symlink(c.target, mFile);
    const kxString id = c.action();
    EXPECT_TRUE(kxIsValidUuid(id));
    EXPECT_FALSE(fs::is_symlink(mFile));
    EXPECT_EQ(ReadFile(mFile), id);
    EXPECT_EQ(ReadFile(victim), "precious");
    // Writing through the dangling link would have created this file.
    EXPECT_FALSE(fs::exists(mFolder + "missing"));
  }
}

TEST_F(kxUsageIdTest, FailuresToStoreReachTheCaller)
{
  struct Case
  {
    const char* name;
    std::function<void()> block;
  };
  const std::vector<Case> cases = {
    {"a file in the folder's place", [this] { WriteFile(mDataHome + "Tarnhold", "x"); }},
    {"a folder in the file's place", [this] { fs::create_directories(mFile); }},
  };
  for (const Case& c : cases)
  {
    SCOPED_TRACE(c.name);
    // The first case leaves a plain file under the folder's name, the second a folder, and
    // remove_all deletes either. The final slash is cut off because a path ending in one cannot
    // name a plain file.
    fs::remove_all(mFolder.substr(0, mFolder.size() - 1));
    c.block();
    EXPECT_THROW(kxGetUsageId(), kxFileException);
    EXPECT_THROW(kxResetUsageId(), kxFileException);
    EXPECT_THROW(kxWriteUsageId(kValid), kxFileException);
    EXPECT_THROW(kxReadUsageId(), kxException);
  }
}

TEST_F(kxUsageIdTest, ProcessesThatFindNoIdTogetherAgreeOnOne)
{
  constexpr int kProcesses = 8;
  // The start pipe carries no data: its closing is the signal that lets all children demand the ID
  // at nearly the same moment.
  int start[2];
  int results[2];
  ASSERT_EQ(pipe(start), 0);
  ASSERT_EQ(pipe(results), 0);
  std::vector<pid_t> children;
  for (int i = 0; i < kProcesses; ++i)
    children.push_back(StartProcess(results[1], [&start] {
      // fork copies the write end into the child. While any copy stays open the read below cannot
      // see the end of the pipe, so keeping this one would block the processes forever.
      close(start[1]);
      char byte;
      // Blocks until every process is ready and the start pipe closes.
      while (read(start[0], &byte, 1) > 0)
      {
      }
      return kxGetUsageId();
    }));
  close(start[0]);
  close(start[1]);
  // The parent's own write end must go too, or the loop below would wait for more answers after
  // the last child has ended.
  close(results[1]);
  kxString answers;
  char buffer[512];
  for (ssize_t count; (count = read(results[0], buffer, sizeof(buffer))) > 0;)
    answers.append(buffer, static_cast<size_t>(count));
  close(results[0]);
  for (pid_t child : children)
    waitpid(child, nullptr, 0);

  std::istringstream lines(answers);
  std::set<kxString> distinct;
  int count = 0;
  for (kxString line; std::getline(lines, line); ++count)
    distinct.insert(line);
  // A child that failed still counts here with its error line, but that line makes the set larger
  // than one or, if all fail alike, differs from the file's content.
  EXPECT_EQ(count, kProcesses);
  ASSERT_EQ(distinct.size(), 1u) << answers;
  EXPECT_EQ(*distinct.begin(), ReadFile(mFile));
}

TEST_F(kxUsageIdTest, ReadersNeverSeeAHalfWrittenId)
{
  // Stores an ID before the writer starts, so a failing read later on points to a moment during a
  // reset and not to a file that never existed.
  kxGetUsageId();
  int results[2];
  ASSERT_EQ(pipe(results), 0);
  const pid_t writer = StartProcess(results[1], [] {
    for (int i = 0; i < 100; ++i)
      kxResetUsageId();
    return kxString("done");
  });
  close(results[1]);
  int reads = 0;
  int failures = 0;
  // With WNOHANG the call gives 0 while the writer runs, so reading goes on for as long as the 100
  // resets last; the call that ends the loop also reaps the child.
  while (waitpid(writer, nullptr, WNOHANG) == 0)
  {
    ++reads;
    try
    {
      kxReadUsageId();
    }
    catch (const kxException&)
    {
      ++failures;
    }
  }
  char buffer[64] = {};
  const ssize_t length = read(results[0], buffer, sizeof(buffer) - 1);
  close(results[0]);
  // Anything but "done" means that a reset threw; without this check the loop could pass although
  // few resets took place.
  EXPECT_EQ(kxString(buffer, length > 0 ? static_cast<size_t>(length) : 0), "done\n");
  EXPECT_GT(reads, 0);
  EXPECT_EQ(failures, 0);
}
