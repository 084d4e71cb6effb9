/*
 * Checks what kxFileWriter leaves on disk for its open modes and for writes that don't finish. The
 * table test prepares a target, opens, writes and commits, then compares the target's content and
 * the folder's listing with the row. The later tests drop a writer without committing, replace a
 * file through a symbolic link, and cut a write short with a file-size limit. Throughout, the old
 * content must survive a failed replacement and no temporary file may stay behind.
 */
#include "kxFileWriter.h"

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileTestSupport.h"
#include "kxFileTools.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"

namespace
{
namespace stdfs = std::filesystem;
using testing::ElementsAre;

// What lies at the path before the writer opens it.
enum class cBefore
{
  Nothing,
  File,
  ReadOnlyFile,
  Folder,
  Pipe
};

struct cWriterCase
{
  const char* mName;
  kxFileWriter::cMode mMode;
  cBefore mBefore;
  // Also the expected result of Write, which must report failure on a writer that didn't open.
  bool mOpens;
  // Can be false although the writer opened: with ModeCreateOnCommit a taken name is noticed only
  // at the commit.
  bool mCommits;
  // The file's content afterwards; "-" when there is no file.
  const char* mContent;
  // Not simply whether a file was there: ModeCreateNew refuses an existing file at opening and
  // still expects false.
  bool mFoundExisting;
};

class kxFileWriterTableTest : public testing::TestWithParam<cWriterCase>
{
};

TEST_P(kxFileWriterTableTest, WritesCommitsAndLeavesNoTemporary)
{
  const cWriterCase& c = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder("writer");
  const std::string path = folder + "target";
  // The target must be in place before the writer opens it; a row with Nothing passes all these
  // steps by.
  if (c.mBefore == cBefore::Folder)
    stdfs::create_directory(path);
  if (c.mBefore == cBefore::Pipe)
    ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  if (c.mBefore == cBefore::File || c.mBefore == cBefore::ReadOnlyFile)
    kxWriteTestFile(path, "old");
  // Replaces the whole permission set, so the owner can't write either.
  if (c.mBefore == cBefore::ReadOnlyFile)
    stdfs::permissions(path, stdfs::perms::owner_read);
  // Held in a lambda so that the same steps can run under another user. A failing ASSERT leaves
  // only the lambda, and the writer is destroyed at its end, before the folder is inspected.
  const auto write = [&] {
    kxFileWriter writer(path, c.mMode);
    ASSERT_EQ(writer.IsOpen(), c.mOpens);
    EXPECT_EQ(writer.Write("new", 3), c.mOpens);
    EXPECT_EQ(writer.Commit(), c.mCommits);
    EXPECT_EQ(writer.FoundExistingFile(), c.mFoundExisting);
  };
  // Root may write anything: the read-only rows run as an ordinary user.
  if (c.mBefore == cBefore::ReadOnlyFile)
    kxTestUser::RunAsOrdinaryUser({folder}, write);
  else
    write();
  // For a folder or a pipe the check is that its kind is unchanged; the row's content is not
  // consulted.
  if (c.mBefore == cBefore::Folder)
    EXPECT_TRUE(stdfs::is_directory(path));
  else if (c.mBefore == cBefore::Pipe)
    EXPECT_TRUE(stdfs::is_fifo(path));
  else if (std::string(c.mContent) == "-")
    EXPECT_FALSE(stdfs::exists(path));
  else
    EXPECT_EQ(kxReadTestFile(path), c.mContent);
  // Only the target itself is left in the folder.
  const std::vector<std::string> left = kxListTree(folder);
  EXPECT_LE(left.size(), 1u);
  // rfind with position 0 can match only at the start, which makes this a test for the prefix. A
  // temporary beside the target is caught by the count above.
  for (const std::string& name : left)
    EXPECT_EQ(name.rfind("target", 0), 0u) << name;
  // Every row that starts with Nothing expects "new", so with the present table the folder may
  // never be empty.
  EXPECT_EQ(left.empty(), c.mBefore == cBefore::Nothing && std::string(c.mContent) == "-");
}

using cMode = kxFileWriter::cMode;
// The rows with an existing file set the modes apart: ModeTruncate and the replacing modes end
// with "new", ModeAppendPrivate with "oldnew", and the two creating modes keep "old", one by
// refusing to open and the other by failing to commit.
INSTANTIATE_TEST_SUITE_P(
  Modes, kxFileWriterTableTest,
  testing::Values(
    cWriterCase{"TruncateNew", cMode::ModeTruncate, cBefore::Nothing, true, true, "new", false},
    cWriterCase{"TruncateExisting", cMode::ModeTruncate, cBefore::File, true, true, "new", false},
    cWriterCase{"TruncateReadOnly", cMode::ModeTruncate, cBefore::ReadOnlyFile, false, false, "old",
                false},
    cWriterCase{"CreateNewNew", cMode::ModeCreateNew, cBefore::Nothing, true, true, "new", false},
    cWriterCase{"CreateNewExisting", cMode::ModeCreateNew, cBefore::File, false, false, "old", false},
    cWriterCase{"ReplaceNew", cMode::ModeReplaceOnCommit, cBefore::Nothing, true, true, "new", false},
    cWriterCase{"ReplaceExisting", cMode::ModeReplaceOnCommit, cBefore::File, true, true, "new", false},
    cWriterCase{"ReplaceReadOnly", cMode::ModeReplaceOnCommit, cBefore::ReadOnlyFile, false, false, "old",
                false},
    cWriterCase{"ReplaceFolder", cMode::ModeReplaceOnCommit, cBefore::Folder, false, false, "-", false},
    // What is no regular file (a device, a pipe) is never renamed away.
    cWriterCase{"ReplacePipe", cMode::ModeReplaceOnCommit, cBefore::Pipe, false, false, "-", false},
    cWriterCase{"CreateOnCommitNew", cMode::ModeCreateOnCommit, cBefore::Nothing, true, true, "new",
                false},
    // The first writer wins: the link finds the name taken.
    cWriterCase{"CreateOnCommitExisting", cMode::ModeCreateOnCommit, cBefore::File, true, false, "old",
                true},
    cWriterCase{"AppendPrivateNew", cMode::ModeAppendPrivate, cBefore::Nothing, true, true, "new", false},
    cWriterCase{"AppendPrivateExisting", cMode::ModeAppendPrivate, cBefore::File, true, true, "oldnew",
                false},
    cWriterCase{"AppendPrivateFolder", cMode::ModeAppendPrivate, cBefore::Folder, false, false, "-",
                false},
    cWriterCase{"AppendPrivatePipe", cMode::ModeAppendPrivate, cBefore::Pipe, false, false, "-", false},
    cWriterCase{"ReplacePrivateNew", cMode::ModeReplacePrivate, cBefore::Nothing, true, true, "new",
                false},
    cWriterCase{"ReplacePrivateExisting", cMode::ModeReplacePrivate, cBefore::File, true, true, "new",
                false},
    cWriterCase{"ReplacePrivatePipe", cMode::ModeReplacePrivate, cBefore::Pipe, false, false, "-",
                false}),
  kxTestRowName());

TEST(kxFileWriter, AnUncommittedWriterLeavesTheOldFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("uncommitted");
  kxWriteTestFile(folder + "kept", "old");
  {
    // The inner block ends the writer's life without a Commit, so its destructor has to discard
    // the four bytes written.
    kxFileWriter writer(folder + "kept", kxFileWriter::ModeReplaceOnCommit);
    ASSERT_TRUE(writer.Write("half", 4));
  }
  EXPECT_EQ(kxReadTestFile(folder + "kept"), "old");
  EXPECT_THAT(kxListTree(folder), ElementsAre("kept"));
}

TEST(kxFileWriter, ReplacingKeepsPermissionsAndLinks)
{
  const std::string folder = kxTestSandbox::MakeFolder("keep");
  kxWriteTestFile(folder + "private", "old");
  stdfs::permissions(folder + "private", stdfs::perms::owner_read | stdfs::perms::owner_write);
  stdfs::create_symlink(folder + "private", folder + "link");
  // Renaming a new file onto the link's own name would replace the link and leave "private" old.
  // The checks below rule that out, and also that the file comes back with default permissions.
  kxFileTools::WriteStringIntoFile(folder + "link", "new");
  EXPECT_TRUE(stdfs::is_symlink(folder + "link"));
  EXPECT_EQ(kxReadTestFile(folder + "private"), "new");
  EXPECT_EQ(stdfs::status(folder + "private").permissions() & stdfs::perms::all,
            stdfs::perms::owner_read | stdfs::perms::owner_write);
}

// A file-size limit below the new content stands in for a full disk.
class cFileSizeLimit
{
public:
  explicit cFileSizeLimit(rlim_t bytes)
  {
    // Going over the limit raises SIGXFSZ, which by default ends the process. Ignored, it lets the
    // write fail with an error that the code under test can handle.
    mFormerHandler = std::signal(SIGXFSZ, SIG_IGN);
    ::getrlimit(RLIMIT_FSIZE, &mFormer);
    // Only the soft limit is lowered; the hard one is kept, so the destructor may raise the limit
    // again without privileges.
    rlimit limit = mFormer;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~cFileSizeLimit()
  {
    ::setrlimit(RLIMIT_FSIZE, &mFormer);
    // The handler returns last, so the signal stays ignored as long as the low limit applies.
    std::signal(SIGXFSZ, mFormerHandler);
  }

private:
  rlimit mFormer{};
  void (*mFormerHandler)(int) = nullptr;
};

TEST(kxFileWriter, AFullDiskLeavesTheOldFileWhole)
{
  const std::string folder = kxTestSandbox::MakeFolder("full");
  const std::string old(1000, 'o');
  kxWriteTestFile(folder + "prefs.xml", old);
  const std::string path = folder + "prefs.xml";
  {
    // The limit holds for the whole process, hence the block. The old 1000 bytes were written
    // before it, while the new 10000 exceed 4096 and fail partway.
    const cFileSizeLimit limit(4096);
    EXPECT_THROW(kxFileTools::WriteStringIntoFile(path, std::string(10000, 'n')), kxException);
  }
  EXPECT_EQ(kxReadTestFile(path), old);
  EXPECT_THAT(kxListTree(folder), ElementsAre("prefs.xml"));
}
} // namespace
