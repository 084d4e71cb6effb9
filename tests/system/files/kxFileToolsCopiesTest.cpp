/*
 * Runs the copying side of kxFileTools on real folders: single files, sizes, free space, whole
 * trees with their overwrite modes, links, cancelling, progress and moves. Many tests build the
 * same tree of three files, run one operation and compare the listing, the contents and the byte
 * counts handed to the callback. A cancelled single-file copy throws, while a cancelled folder
 * copy returns false. Progress and cancel requests go through the current display of kxProgress, a
 * place shared by the process, which the recording display takes for its lifetime and then gives
 * back.
 */
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileTestSupport.h"
#include "kxFileTools.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"
#include "kxTestSandbox.h"

namespace
{
namespace stdfs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;

// Every callback call, answering true.
struct cRecordingCallback
{
  std::vector<uint64_t> mCounts;
  // The function holds a pointer to this object, which therefore has to outlive the copy and stay
  // where it is.
  kxFileTools::cCopyCallback Get()
  {
    return [this](uint64_t count) {
      mCounts.push_back(count);
      return true;
    };
  }
};

// The clock's reading, in a base of its own: the display's constructor reads
// the clock, before any member of the derived class exists.
struct cClockReading
{
  int64_t mNow = 0;
};

// A shown display whose clock runs a second per reading, so that every
// increment refreshes it; it records the texts it shows.
class cRecordingDisplay : private cClockReading, public kxProgressDisplay
{
public:
  cRecordingDisplay()
    : kxProgressDisplay(0, 100, [this] { return mNow += 1000000000; }),
      mFormer(kxProgress::GetCurrentDisplay())
  {
    Show();
    // The former display was noted before this call replaces it, so that the destructor can put it
    // back and no pointer to a dead object remains.
    kxProgress::SetCurrentDisplay(this);
  }
  ~cRecordingDisplay() override { kxProgress::SetCurrentDisplay(mFormer); }

  std::vector<kxString> mTexts;

protected:
  void OnUpdate() override
  {
    // Refreshes that show the same text again add nothing, so the list follows the changes of text
    // and not the number of updates.
    if (kxStartsWith(GetText(), "Copying") && (mTexts.empty() || mTexts.back() != GetText()))
      mTexts.push_back(GetText());
  }

private:
  kxProgressDisplay* mFormer;
};

// source/: a.txt "alpha", sub/b.txt "beta", sub/deeper/c.txt "gamma",
// empty/ (an empty folder).
std::string MakeSourceTree(const std::string& folder)
{
  // The folder has to end in a separator, as names are simply appended. The files hold 5 + 4 + 5 =
  // 14 bytes, the total that later tests count with.
  const std::string source = folder + "source/";
  stdfs::create_directories(source + "sub/deeper");
  stdfs::create_directories(source + "empty");
  kxWriteTestFile(source + "a.txt", "alpha");
  kxWriteTestFile(source + "sub/b.txt", "beta");
  kxWriteTestFile(source + "sub/deeper/c.txt", "gamma");
  return source;
}

const std::vector<std::string> kSourceTree = {"a.txt",     "empty/",      "sub/",
                                              "sub/b.txt", "sub/deeper/", "sub/deeper/c.txt"};

TEST(kxFileToolsCopies, CopyOneFileGoesInChunksAndKeepsThePermissions)
{
  const std::string folder = kxTestSandbox::MakeFolder("chunks");
  const std::string content = kxPatternBytes(9000000);
  kxWriteTestFile(folder + "source", content);
  ASSERT_EQ(chmod((folder + "source").c_str(), 0640), 0);
  cRecordingCallback callback;
  EXPECT_TRUE(kxFileTools::CopyOneFile(folder + "source", folder + "target", callback.Get()));
  EXPECT_THAT(callback.mCounts, ElementsAre(4000000u, 4000000u, 1000000u));
  EXPECT_EQ(kxReadTestFile(folder + "target"), content);
  EXPECT_EQ(stdfs::status(folder + "target").permissions(), stdfs::perms(0640));

  // A file without bytes has no chunk to report, yet its target has to appear.
  kxWriteTestFile(folder + "empty", "");
  cRecordingCallback emptyCallback;
  EXPECT_TRUE(kxFileTools::CopyOneFile(folder + "empty", folder + "emptyCopy", emptyCallback.Get()));
  EXPECT_TRUE(emptyCallback.mCounts.empty());
  EXPECT_EQ(kxReadTestFile(folder + "emptyCopy"), "");
}

TEST(kxFileToolsCopies, CopyOneFileRefusesMissingSourcesAndExistingTargets)
{
  const std::string folder = kxTestSandbox::MakeFolder("refuse");
  kxWriteTestFile(folder + "source", "new");
  kxWriteTestFile(folder + "target", "old");
  cRecordingCallback callback;
  // A taken target and a missing source are answers, not errors: false comes back without a
  // callback call, and no empty target is left for the missing source.
  EXPECT_FALSE(kxFileTools::CopyOneFile(folder + "source", folder + "target", callback.Get()));
  EXPECT_EQ(kxReadTestFile(folder + "target"), "old");
  EXPECT_FALSE(kxFileTools::CopyOneFile(folder + "missing", folder + "new", callback.Get()));
  EXPECT_FALSE(stdfs::exists(folder + "new"));
  EXPECT_TRUE(callback.mCounts.empty());
}

TEST(kxFileToolsCopies, CopyOneFileFailuresLeaveNoTarget)
{
  const std::string folder = kxTestSandbox::MakeFolder("copyerrors");
  kxWriteTestFile(folder + "source", kxPatternBytes(5000000));
  stdfs::create_directory(folder + "aFolder");
  struct cCase
  {
    const char* mName;
    std::string mSource;
    std::string mTarget;
    kxFileTools::cCopyCallback mCallback;
    bool mIsFileException;
    std::string mDescription;
  };
  const auto goOn = [](uint64_t) { return true; };
  // The 5,000,000 bytes make two chunks. The counter in the second row lets the first pass (1 < 2)
  // and refuses the second (2 < 2), so even a cancel at the last chunk removes the target. A
  // kxException from the callback passes through with its own text, while another exception is
  // replaced by a text naming both paths.
  const cCase cases[] = {
    {"cancelled", folder + "source", folder + "target", [](uint64_t) { return false; }, false,
     "kxFileTools::CopyOneFile:: Copy cancelled."},
    {"cancelled later", folder + "source", folder + "target",
     [calls = 0](uint64_t) mutable { return ++calls < 2; }, false,
     "kxFileTools::CopyOneFile:: Copy cancelled."},
    // No target is made for a source that cannot be read.
    {"unreadable source", folder + "aFolder", folder + "target", goOn, true,
     "kxFileTools::CopyOneFile:: Could not read file " + folder + "aFolder"},
    {"target folder missing", folder + "source", folder + "missing/target", goOn, true,
     "kxFileTools::CopyOneFile:: Could not write to file " + folder + "missing/target"},
    {"callback error", folder + "source", folder + "target",
     [](uint64_t) -> bool { throw kxException("kxTest", "stopped by the caller"); }, false,
     "stopped by the caller"},
    {"other error", folder + "source", folder + "target",
     [](uint64_t) -> bool { throw std::runtime_error("x"); }, false,
     "kxFileTools::CopyOneFile:: Could not copy file '" + folder + "source' to '" + folder + "target'"},
  };
  for (const cCase& row : cases)
  {
    bool isFileException = false;
    EXPECT_EQ(kxDescriptionOf([&] { kxFileTools::CopyOneFile(row.mSource, row.mTarget, row.mCallback); },
                              &isFileException),
              row.mDescription)
      << row.mName;
    EXPECT_EQ(isFileException, row.mIsFileException) << row.mName;
    // A target left by one row would also spoil the next, as CopyOneFile returns false for an
    // existing target and throws nothing.
    EXPECT_THAT(kxListTree(folder), ElementsAre("aFolder/", "source")) << row.mName;
  }
}

TEST(kxFileToolsCopies, CopyFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("copyfile");
  kxWriteTestFile(folder + "source", "content");
  EXPECT_TRUE(kxFileTools::CopyFile(folder + "source", folder + "copy"));
  EXPECT_EQ(kxReadTestFile(folder + "copy"), "content");
  kxWriteTestFile(folder + "taken", "old");
  EXPECT_FALSE(kxFileTools::CopyFile(folder + "source", folder + "taken"));
  EXPECT_EQ(kxReadTestFile(folder + "taken"), "old");
  EXPECT_FALSE(kxFileTools::CopyFile(folder + "missing", folder + "new"));
  // The filesystem library's text, naming the paths.
  EXPECT_THAT(kxDescriptionOf([&] { kxFileTools::CopyFile(folder + "source", folder + "no/copy"); }),
              HasSubstr(folder + "no/copy"));
}

TEST(kxFileToolsCopies, DirectorySizeCountsRegularFilesBelow)
{
  const std::string folder = kxTestSandbox::MakeFolder("size");
  const std::string source = MakeSourceTree(folder);
  stdfs::create_directory(folder + "outside");
  kxWriteTestFile(folder + "outside/d.txt", "delta!");
  stdfs::create_directory_symlink(folder + "outside", source + "linked");
  stdfs::create_symlink(source + "gone", source + "dangling");

  uint64_t count = 99;
  // Not followed, the folder link adds nothing: 14 bytes in 3 files. Followed, it brings in the 6
  // bytes of d.txt, which makes 20 in 4. The dangling link counts in neither case and does not
  // stop the walk. The count is set and not added to, so its starting value of 99 leaves no trace.
  EXPECT_EQ(kxFileTools::GetDirectorySize(source, count, false), 14u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(kxFileTools::GetDirectorySize(source, count, true), 20u);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(kxFileTools::GetDirectorySize(source, false), 14u);
  EXPECT_EQ(kxFileTools::GetDirectorySize(source + "a.txt", count, true), 0u);
  EXPECT_EQ(count, 0u);
}

TEST(kxFileToolsCopies, FreeSpaceMakesTheFolderFirst)
{
  const std::string folder = kxTestSandbox::MakeFolder("space");
  // Both levels are missing at first and are made by the query, so asking for the space changes
  // the disk.
  EXPECT_GT(kxFileTools::GetFreeSpace(folder + "new/deeper"), 0u);
  EXPECT_TRUE(stdfs::is_directory(folder + "new/deeper"));
  kxWriteTestFile(folder + "file", "");
  EXPECT_EQ(kxFileTools::GetFreeSpace(folder + "file/below"), 0u);
}

TEST(kxFileToolsCopies, CopyDirectoryCopiesTheTree)
{
  const std::string folder = kxTestSandbox::MakeFolder("tree");
  const std::string source = MakeSourceTree(folder);
  cRecordingCallback callback;
  EXPECT_TRUE(kxFileTools::CopyDirectory(source, folder + "target/new", callback.Get(),
                                         kxFileTools::OverwriteNever, false, false));
  EXPECT_EQ(kxListTree(folder + "target/new"), kSourceTree);
  EXPECT_EQ(kxReadTestFile(folder + "target/new/sub/deeper/c.txt"), "gamma");
  // These files fit into one chunk, hence one call for each. The order stays open because folder
  // entries come in no fixed order.
  EXPECT_THAT(callback.mCounts, testing::UnorderedElementsAre(5u, 4u, 5u));
}

TEST(kxFileToolsCopies, CopyDirectoryRefusesNestedFoldersBeforeCopyingAnything)
{
  const std::string folder = kxTestSandbox::MakeFolder("nested");
  const std::string source = MakeSourceTree(folder);
  kxWriteTestFile(folder + "file", "x");
  struct cCase
  {
    const char* mName;
    std::string mSource;
    std::string mTarget;
    bool mResult;
  };
  // A copy into its own source could keep finding its own output, so such pairs are refused up
  // front. The same folder on both sides counts as done and gives true, however it is spelled:
  // without the last separator or through "sub/..".
  const cCase cases[] = {
    {"into its own sub-folder", source, source + "sub", false},
    {"into a new sub-folder", source, source + "sub/new", false},
    {"onto a folder holding it", source + "sub", source, false},
    {"onto itself", source, folder + "source", true},
    {"onto itself through dots", source, source + "sub/..", true},
    {"missing source", folder + "missing", folder + "out", false},
    {"file as source", folder + "file", folder + "out", false},
    {"file as target", source, folder + "file", false},
  };
  for (const cCase& row : cases)
  {
    EXPECT_EQ(kxFileTools::CopyDirectory(row.mSource, row.mTarget, kxFileTools::OverwriteAlways, true),
              row.mResult)
      << row.mName;
    EXPECT_EQ(kxListTree(source), kSourceTree) << row.mName;
    EXPECT_FALSE(stdfs::exists(folder + "out")) << row.mName;
  }
}

TEST(kxFileToolsCopies, OverwriteModes)
{
  const std::string folder = kxTestSandbox::MakeFolder("overwrite");
  const std::string source = folder + "source/";
  stdfs::create_directory(source);
  kxWriteTestFile(source + "older", "source");
  kxWriteTestFile(source + "newer", "source");
  ASSERT_TRUE(kxSetModificationTime(source + "older", 1000000000));
  ASSERT_TRUE(kxSetModificationTime(source + "newer", 1500000000));
  struct cCase
  {
    int32_t mMode;
    const char* mOlder;
    const char* mNewer;
  };
  // The targets carry the time 1200000000. Only the source file at 1500000000 is later, so
  // OverwriteIfNewer replaces "newer" and keeps "older". An unknown mode such as 7 acts like
  // OverwriteNever.
  const cCase cases[] = {
    {kxFileTools::OverwriteNever, "target", "target"},
    {kxFileTools::OverwriteAlways, "source", "source"},
    {kxFileTools::OverwriteIfNewer, "target", "source"},
    {7, "target", "target"},
  };
  for (const cCase& row : cases)
  {
    const std::string target = kxTestSandbox::MakeFolder("overwriteTarget");
    for (const char* name : {"older", "newer"})
    {
      kxWriteTestFile(target + name, "target");
      // Comes after the write, which would set the time to now. The read-only mode follows, and
      // the copy has to get past it where it overwrites.
      ASSERT_TRUE(kxSetModificationTime(target + name, 1200000000));
      ASSERT_EQ(chmod((target + name).c_str(), 0444), 0);
    }
    EXPECT_TRUE(kxFileTools::CopyDirectory(source, target, row.mMode, false)) << row.mMode;
    EXPECT_EQ(kxReadTestFile(target + "older"), row.mOlder) << row.mMode;
    EXPECT_EQ(kxReadTestFile(target + "newer"), row.mNewer) << row.mMode;
    // Every target file ends up writable, copied or kept.
    EXPECT_TRUE((stdfs::status(target + "older").permissions() & stdfs::perms::owner_write) !=
                stdfs::perms::none);
  }
}

TEST(kxFileToolsCopies, AFileThatCannotBeCopiedFailsTheFolderCopy)
{
  const std::string folder = kxTestSandbox::MakeFolder("failing");
  const std::string source = MakeSourceTree(folder);
  struct cCase
  {
    const char* mName;
    // Something in the target where the source has a.txt or sub/.
    std::string mBlocker;
    // The bytes copied plus the bytes never begun, which the callback hears
    // of last: all but those of a file that failed.
    uint64_t mReported;
  };
  // In the first row the 5 bytes of a.txt fail, which leaves 14 - 5 = 9 to report. In the second
  // a.txt is copied, and the 9 bytes below sub are never begun but still reported, which makes 14.
  const cCase cases[] = {
    {"a folder holding a file where a file goes", "a.txt/keep", 9},
    {"a file where a folder goes", "sub", 14},
  };
  for (const cCase& row : cases)
  {
    const std::string target = kxTestSandbox::MakeFolder("failingTarget");
    stdfs::create_directories(stdfs::path(target + row.mBlocker).parent_path());
    kxWriteTestFile(target + row.mBlocker, "user data");
    cRecordingCallback callback;
    // Even OverwriteAlways replaces files by files only: it puts no file in place of a folder and
    // no folder in place of a file.
    EXPECT_FALSE(kxFileTools::CopyDirectory(source, target, callback.Get(), kxFileTools::OverwriteAlways,
                                            false, false))
      << row.mName;
    // What was there before stays.
    EXPECT_EQ(kxReadTestFile(target + row.mBlocker), "user data") << row.mName;
    uint64_t sum = 0;
    for (uint64_t count : callback.mCounts)
      sum += count;
    EXPECT_EQ(sum, row.mReported) << row.mName;
  }
}

TEST(kxFileToolsCopies, ACancelEndsTheFolderCopy)
{
  const std::string folder = kxTestSandbox::MakeFolder("cancel");
  const std::string source = MakeSourceTree(folder);
  std::vector<uint64_t> counts;
  EXPECT_FALSE(kxFileTools::CopyDirectory(
    source, folder + "target",
    [&](uint64_t count) {
      counts.push_back(count);
      return false;
    },
    kxFileTools::OverwriteNever, false, false));
  // The first file's chunk, then the bytes not yet begun.
  ASSERT_EQ(counts.size(), 2u);
  // Which file comes first is not fixed, so the single counts can differ between runs, but their
  // sum is the whole tree.
  EXPECT_EQ(counts[0] + counts[1], 14u);

  // Made current only now, so the copy above ran without it. The callback answers true this time:
  // the request reaches the copy through the display alone, which the last argument switches on.
  cRecordingDisplay display;
  EXPECT_FALSE(kxFileTools::CopyDirectory(
    source, folder + "viaProgress",
    [&](uint64_t) {
      display.Cancel();
      return true;
    },
    kxFileTools::OverwriteNever, false, true));
  // The cancel, asked for while the first file was copied, ends the copy at
  // the next file.
  uint64_t copied = 0;
  // Called for its file count; the size is ignored.
  kxFileTools::GetDirectorySize(folder + "viaProgress", copied, false);
  EXPECT_EQ(copied, 1u);
}

TEST(kxFileToolsCopies, ProgressTellsFilesAndMegabytesLeft)
{
  const std::string folder = kxTestSandbox::MakeFolder("progress");
  const std::string source = folder + "source";
  stdfs::create_directory(source);
  // 2,500,002 bytes in three equal files: the texts do not depend on the order.
  for (const char* name : {"one", "two", "three"})
    kxWriteTestFile(source + "/" + name, std::string(833334, 'x'));
  cRecordingDisplay display;
  ASSERT_TRUE(
    kxFileTools::CopyDirectory(source + "/", folder + "target", kxFileTools::OverwriteNever, false));
  ASSERT_EQ(display.mTexts.size(), 3u);
  // The separator at the end of the source is gone from the text. The file's name follows in an
  // order that is not fixed, so the loop compares the start and the end around it.
  const std::string start = "Copying Directory " + source + " to " + folder + "target\nCopying File ";
  // A text tells what is left before its file is copied, rounded down: 2,500,002 bytes give 2 MB,
  // then 1,666,668 give 1 and 833,334 give 0.
  const char* endings[] = {"\n3 Files | 2 MB remaining...", "\n2 Files | 1 MB remaining...",
                           "\n1 Files | 0 MB remaining..."};
  for (int i = 0; i < 3; ++i)
  {
    EXPECT_EQ(display.mTexts[i].substr(0, start.size()), start);
    EXPECT_TRUE(kxEndsWith(display.mTexts[i], endings[i])) << display.mTexts[i];
  }
  // The top of the range 0 to 100 from the constructor: the steps have to add up to a full bar.
  EXPECT_EQ(display.GetValue(), 100);
}

TEST(kxFileToolsCopies, LinksAreFollowedOnlyWhenAsked)
{
  const std::string folder = kxTestSandbox::MakeFolder("links");
  const std::string source = folder + "source/";
  stdfs::create_directories(folder + "outside");
  stdfs::create_directory(source);
  kxWriteTestFile(folder + "outside/d.txt", "delta");
  stdfs::create_directory_symlink(folder + "outside", source + "folderLink");
  stdfs::create_symlink(folder + "outside/d.txt", source + "fileLink");

  // Without following, the link to a folder is left out while the link to a file still yields an
  // entry, and the copy succeeds all the same.
  EXPECT_TRUE(kxFileTools::CopyDirectory(source, folder + "plain", kxFileTools::OverwriteNever, false));
  EXPECT_THAT(kxListTree(folder + "plain"), ElementsAre("fileLink"));
  EXPECT_TRUE(kxFileTools::CopyDirectory(source, folder + "followed", kxFileTools::OverwriteNever, true));
  EXPECT_THAT(kxListTree(folder + "followed"),
              ElementsAre("fileLink", "folderLink/", "folderLink/d.txt"));
  EXPECT_FALSE(stdfs::is_symlink(folder + "followed/fileLink"));
}

TEST(kxFileToolsCopies, MoveDirectoryRemovesTheSourceOnlyWhenAllOfItWasCopied)
{
  const std::string folder = kxTestSandbox::MakeFolder("move");
  const std::string source = MakeSourceTree(folder);
  // Moving a folder onto itself is a success that changes nothing. Done as a copy and a removal,
  // it would lose the tree that the next move needs.
  EXPECT_TRUE(kxFileTools::MoveDirectory(source, source));
  EXPECT_TRUE(kxFileTools::MoveDirectory(source, folder + "moved"));
  EXPECT_FALSE(stdfs::exists(source));
  EXPECT_EQ(kxListTree(folder + "moved"), kSourceTree);

  // A file that cannot be copied keeps the source.
  MakeSourceTree(folder);
  const std::string blocked = kxTestSandbox::MakeFolder("moveBlocked");
  // A plain file named sub blocks the folder of that name. Other files may have arrived by then,
  // but the source still has to stay whole.
  kxWriteTestFile(blocked + "sub", "user data");
  EXPECT_FALSE(kxFileTools::MoveDirectory(source, blocked));
  EXPECT_EQ(kxListTree(source), kSourceTree);

  // So does an entry that is neither file nor folder.
  ASSERT_EQ(mkfifo((source + "pipe").c_str(), 0600), 0);
  // Opening a pipe for reading can wait for a writer without end, so it is not copied like a file.
  // The regular files could be moved, yet the pipe alone makes the result false and keeps the
  // source.
  EXPECT_FALSE(kxFileTools::MoveDirectory(source, folder + "withPipe"));
  EXPECT_TRUE(stdfs::is_fifo(source + "pipe"));
  EXPECT_EQ(kxReadTestFile(source + "sub/b.txt"), "beta");
}
} // namespace
