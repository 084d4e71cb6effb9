/*
 * Checks the part of kxFileTools that deals with single files and folder entries: queries,
 * permissions, identity, listings, creating, removing, renaming, whole-file reads and writes, and
 * file times. The tests also fix how trouble is reported: reads and file times throw file
 * exceptions, writes and sizes throw plain ones, and creating, removing, renaming and listing
 * answer with false or an empty list. The tests work on real files in folders from kxTestSandbox.
 * Where the answer depends on who asks, the calls run as an ordinary user, because root passes
 * most permission checks.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileTestSupport.h"
#include "kxFileTools.h"
#include "kxLogger.h"
#include "kxScopedTimeZone.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"

namespace
{
namespace stdfs = std::filesystem;
using testing::ElementsAre;
using testing::HasSubstr;
using testing::UnorderedElementsAre;

TEST(kxFileToolsFiles, ErrorTextsNameTheOperationAndThePathAsPassed)
{
  const std::string folder = kxTestSandbox::MakeFolder("errors");
  // A path as a caller may pass it: the text keeps its doubled separator.
  const std::string missing = folder + "/missing.txt";
  const std::string subFolder = folder + "sub";
  stdfs::create_directory(subFolder);
  struct cCase
  {
    const char* mName;
    std::function<void()> mCall;
    bool mIsFileException;
    std::string mDescription;
  };
  kxString text;
  const std::vector<uint8_t> bytes{1, 2};
  // The rows hold text, bytes and the paths by reference, so the table must not outlive this test.
  // On Linux a folder can be opened for reading and fails at the read, hence "Could not read" and
  // not "not found". /dev/full opens as well but refuses the data; one or two bytes can wait in a
  // buffer, so the error may show only when that is flushed.
  const cCase cases[] = {
    {"date of a missing file", [&] { kxFileTools::GetDateModified(missing); }, true,
     "kxFileTools::GetDateModified:: File " + missing + " not found"},
    {"touch a missing file", [&] { kxFileTools::SetCurrentDate(missing); }, true,
     "kxFileTools::SetCurrentDate:: File " + missing + " not found"},
    {"read a missing file", [&] { kxFileTools::ReadFileIntoString(missing, text); }, true,
     "kxFileTools::ReadFileIntoString:: File " + missing + " not found"},
    {"read a folder", [&] { kxFileTools::ReadFileIntoString(subFolder, text); }, true,
     "kxFileTools::ReadFileIntoString:: Could not read file " + subFolder},
    {"binary read of a missing file", [&] { kxFileTools::ReadBinaryFileIntoString(missing, text); }, true,
     "kxFileTools::ReadBinaryFileIntoString:: File " + missing + " not found"},
    {"binary read of a folder", [&] { kxFileTools::ReadBinaryFileIntoString(subFolder, text); }, true,
     "kxFileTools::ReadBinaryFileIntoString:: Could not read file " + subFolder},
    {"write into a missing folder", [&] { kxFileTools::WriteStringIntoFile(folder + "no/x", "a"); },
     false, "kxFileTools::WriteStringIntoFile:: Could not open file " + folder + "no/x"},
    {"write bytes into a missing folder",
     [&] { kxFileTools::WriteStringIntoFile(folder + "no/x", bytes); }, false,
     "kxFileTools::WriteStringIntoFile:: Could not open file " + folder + "no/x"},
    {"write onto a full disk", [&] { kxFileTools::WriteStringIntoFile("/dev/full", "a"); }, false,
     "kxFileTools::WriteStringIntoFile:: Could not write to file /dev/full"},
    {"write bytes onto a full disk", [&] { kxFileTools::WriteStringIntoFile("/dev/full", bytes); }, false,
     "kxFileTools::WriteStringIntoFile:: Could not write to file /dev/full"},
  };
  for (const cCase& row : cases)
  {
    bool isFileException = false;
    EXPECT_EQ(kxDescriptionOf(row.mCall, &isFileException), row.mDescription) << row.mName;
    EXPECT_EQ(isFileException, row.mIsFileException) << row.mName;
  }
}

TEST(kxFileToolsFiles, FileSizeAndExistenceFailuresThrowPlainExceptions)
{
  const std::string folder = kxTestSandbox::MakeFolder("sizes");
  kxWriteTestFile(folder + "five", "12345");
  EXPECT_EQ(kxFileTools::GetFileSize(folder + "five"), 5);
  bool isFileException = true;
  // The filesystem library's own text, which names the path.
  EXPECT_THAT(kxDescriptionOf([&] { kxFileTools::GetFileSize(folder + "none"); }, &isFileException),
              HasSubstr(folder + "none"));
  EXPECT_FALSE(isFileException);
  // A folder has no file size: this throws too, instead of giving some number.
  EXPECT_THAT(kxDescriptionOf([&] { kxFileTools::GetFileSize(folder); }), HasSubstr(folder));

  // A link loop is no missing path: Exists throws without a description.
  stdfs::create_symlink(folder + "b", folder + "a");
  stdfs::create_symlink(folder + "a", folder + "b");
  EXPECT_EQ(kxDescriptionOf([&] { kxFileTools::Exists(folder + "a"); }), "");
}

TEST(kxFileToolsFiles, Queries)
{
  const std::string folder = kxTestSandbox::MakeFolder("queries");
  kxWriteTestFile(folder + "full", "x");
  kxWriteTestFile(folder + "empty", "");
  stdfs::create_directory(folder + "emptyFolder");
  stdfs::create_symlink(folder + "full", folder + "link");
  stdfs::create_symlink(folder + "gone", folder + "dangling");
  ASSERT_EQ(::mkfifo((folder + "fifo").c_str(), 0600), 0);
  struct cCase
  {
    std::string mPath;
    bool mExists, mIsDirectory, mIsRegularFile, mIsEmpty;
  };
  // These queries follow links: "link" answers like the file "full", and "dangling" like a path
  // that is not there. A pipe exists but is neither folder nor regular file nor empty. A missing
  // path gives false throughout, so a false from IsEmpty does not prove that there is content.
  const cCase cases[] = {
    {folder + "missing", false, false, false, false},   {folder + "full", true, false, true, false},
    {folder + "empty", true, false, true, true},        {folder + "emptyFolder", true, true, false, true},
    {folder + "emptyFolder/", true, true, false, true}, {folder, true, true, false, false},
    {folder + "link", true, false, true, false},        {folder + "dangling", false, false, false, false},
    {folder + "fifo", true, false, false, false},
  };
  for (const cCase& row : cases)
  {
    EXPECT_EQ(kxFileTools::Exists(row.mPath), row.mExists) << row.mPath;
    EXPECT_EQ(kxFileTools::IsDirectory(row.mPath), row.mIsDirectory) << row.mPath;
    EXPECT_EQ(kxFileTools::IsRegularFile(row.mPath), row.mIsRegularFile) << row.mPath;
    EXPECT_EQ(kxFileTools::IsEmpty(row.mPath), row.mIsEmpty) << row.mPath;
    // Tells whether the path exists and leaves the name as it is: later rows still find "full"
    // through its link.
    EXPECT_EQ(kxFileTools::SetHidden(row.mPath), row.mExists) << row.mPath;
  }
}

TEST(kxFileToolsFiles, Permissions)
{
  const std::string path = kxTestSandbox::MakeFolder("permissions") + "file";
  kxWriteTestFile(path, "x");
  const std::pair<mode_t, uint16_t> cases[] = {{0640, 0640}, {0444, 0444}, {0200, 0200}, {0, 0}};
  for (const auto& [mode, bits] : cases)
  {
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    EXPECT_EQ(kxFileTools::GetPermissions(path), bits);
    // One bit among owner, group and others is enough: 0200 is writable but not readable, and 0 is
    // neither.
    EXPECT_EQ(kxFileTools::IsReadable(path), (bits & 0444) != 0) << std::oct << mode;
    EXPECT_EQ(kxFileTools::IsWritable(path), (bits & 0222) != 0) << std::oct << mode;
  }
  ASSERT_EQ(chmod(path.c_str(), 0640), 0);
  // One shared bit is enough here too: 0640 & 0047 is 0040, although the bits for others are not
  // set. 0640 & 0007 is 0.
  EXPECT_TRUE(kxFileTools::HasPermissions(path, 0047));
  EXPECT_FALSE(kxFileTools::HasPermissions(path, 0007));
}

// The kernel's answer for the user, where the permission bits alone say
// nothing about who asks.
TEST(kxFileToolsFiles, AccessIsWhatTheUserMayDo)
{
  const std::string folder = kxTestSandbox::MakeFolder("access");
  kxWriteTestFile(folder + "writeOnly", "x");
  kxWriteTestFile(folder + "program", "x");
  // The answers below are those for the file's owner, for whom the system looks at the owner's
  // bits alone: 0266 lets group and others read, but not the owner. 0544 gives the owner reading
  // and executing.
  ASSERT_EQ(chmod((folder + "writeOnly").c_str(), 0266), 0);
  ASSERT_EQ(chmod((folder + "program").c_str(), 0544), 0);
  kxTestUser::RunAsOrdinaryUser({folder}, [&] {
    using F = kxFileTools;
    EXPECT_TRUE(F::HasAccess(folder + "writeOnly", F::AccessWrite));
    EXPECT_FALSE(F::HasAccess(folder + "writeOnly", F::AccessRead));
    // Combined flags ask for all of them at once, unlike the bits of HasPermissions: writing alone
    // is allowed, reading and writing together is not.
    EXPECT_FALSE(F::HasAccess(folder + "writeOnly", F::AccessRead | F::AccessWrite));
    EXPECT_TRUE(F::HasAccess(folder + "program", F::AccessRead | F::AccessExecute));
    EXPECT_FALSE(F::HasAccess(folder + "program", F::AccessWrite));
    EXPECT_FALSE(F::HasAccess(folder + "missing", F::AccessRead));
  });
}

// Two names of one file share its identity; a link is a file of its own,
// and a file renamed over a name is another file there.
TEST(kxFileToolsFiles, IdentityTellsTheFileBehindAName)
{
  const std::string folder = kxTestSandbox::MakeFolder("identity");
  const std::string path = folder + "file";
  const kxFileTools::cIdentity missing = kxFileTools::GetIdentity(path);
  EXPECT_FALSE(missing.mExists);
  EXPECT_EQ(missing.mInode, 0u);
  kxWriteTestFile(path, "same");
  stdfs::create_hard_link(path, folder + "hard");
  stdfs::create_symlink(path, folder + "soft");
  stdfs::create_symlink(folder + "gone", folder + "dangling");
  // An inode number is unique only within its device, so both numbers are compared. Without the
  // mExists checks, two missing files, both with inode 0, could pass for the same one.
  const auto same = [](const kxFileTools::cIdentity& a, const kxFileTools::cIdentity& b) {
    return a.mExists && b.mExists && a.mDevice == b.mDevice && a.mInode == b.mInode;
  };
  const kxFileTools::cIdentity first = kxFileTools::GetIdentity(path);
  EXPECT_TRUE(same(kxFileTools::GetIdentity(folder + "hard"), first));
  EXPECT_FALSE(same(kxFileTools::GetIdentity(folder + "soft"), first));
  // The link itself is looked at and not its target, so it exists here, whereas Exists calls a
  // dangling link missing.
  EXPECT_TRUE(kxFileTools::GetIdentity(folder + "dangling").mExists);
  // The same bytes renamed into place: another file.
  kxWriteTestFile(folder + "new", "same");
  // Both files exist until this call, so they cannot share an inode number and match by chance.
  stdfs::rename(folder + "new", path);
  EXPECT_FALSE(same(kxFileTools::GetIdentity(path), first));
}

TEST(kxFileToolsFiles, ListingsGiveNamesOfFilesOrFolders)
{
  const std::string folder = kxTestSandbox::MakeFolder("listing");
  kxWriteTestFile(folder + "a.txt", "a");
  kxWriteTestFile(folder + "b", "");
  stdfs::create_directories(folder + "sub/deeper");
  kxWriteTestFile(folder + "sub/inner.txt", "");
  stdfs::create_directory(folder + "other");
  stdfs::create_symlink(folder + "a.txt", folder + "fileLink");
  stdfs::create_symlink(folder + "sub", folder + "folderLink");
  // An entry whose status cannot be read is passed over; the listing goes on.
  stdfs::create_symlink(folder + "gone", folder + "dangling");

  // Names come without their folder, in no fixed order and from this level alone, so inner.txt
  // stays out. A link is listed by the kind of its target.
  EXPECT_THAT(kxFileTools::GetFiles(folder), UnorderedElementsAre("a.txt", "b", "fileLink"));
  EXPECT_THAT(kxFileTools::GetDirectories(folder), UnorderedElementsAre("sub", "other", "folderLink"));
  EXPECT_THAT(kxFileTools::GetFiles(folder + "sub/"), ElementsAre("inner.txt"));
  // A path that cannot be listed looks like an empty folder; IsDirectory tells the two apart.
  for (const std::string& notAFolder : {folder + "a.txt", folder + "missing"})
  {
    EXPECT_TRUE(kxFileTools::GetFiles(notAFolder).empty()) << notAFolder;
    EXPECT_TRUE(kxFileTools::GetDirectories(notAFolder).empty()) << notAFolder;
  }
}

TEST(kxFileToolsFiles, CreatingFolders)
{
  const std::string folder = kxTestSandbox::MakeFolder("create");
  EXPECT_TRUE(kxFileTools::MakeDirectory(folder + "one"));
  // An existing folder is no error but no creation either: the atomic step
  // of a lock.
  EXPECT_FALSE(kxFileTools::MakeDirectory(folder + "one"));
  EXPECT_FALSE(kxFileTools::MakeDirectory(folder + "no/parent"));
  EXPECT_FALSE(stdfs::exists(folder + "no"));

  // Unlike MakeDirectory, this makes missing parents as well. The separator at the end leaves an
  // empty last part in the path, which must not turn the answer into false. True means that
  // something was made, so a path already there gives false, and a caller that merely needs the
  // folder has to check for it separately.
  EXPECT_TRUE(kxFileTools::MakePath(folder + "out/new/"));
  EXPECT_TRUE(stdfs::is_directory(folder + "out/new"));
  EXPECT_FALSE(kxFileTools::MakePath(folder + "out/new"));
  EXPECT_FALSE(kxFileTools::MakePath(folder + "out"));

  kxWriteTestFile(folder + "file", "");
  EXPECT_FALSE(kxFileTools::MakeDirectory(folder + "file"));
  EXPECT_FALSE(kxFileTools::MakePath(folder + "file/below"));
}

TEST(kxFileToolsFiles, MakeFileCreatesOnlyWhatIsNotThere)
{
  const std::string folder = kxTestSandbox::MakeFolder("makefile");
  EXPECT_TRUE(kxFileTools::MakeFile(folder + "new"));
  EXPECT_EQ(stdfs::file_size(folder + "new"), 0u);

  kxWriteTestFile(folder + "kept", "content");
  EXPECT_FALSE(kxFileTools::MakeFile(folder + "kept"));
  EXPECT_EQ(kxReadTestFile(folder + "kept"), "content");
  // Not through a link either.
  stdfs::create_symlink(folder + "target", folder + "link");
  // The name is taken although the link's target is missing. An open that followed the link would
  // create "target" and report success.
  EXPECT_FALSE(kxFileTools::MakeFile(folder + "link"));
  EXPECT_FALSE(stdfs::exists(folder + "target"));
  EXPECT_FALSE(kxFileTools::MakeFile(folder + "missing/new"));
}

TEST(kxFileToolsFiles, Removing)
{
  const std::string folder = kxTestSandbox::MakeFolder("remove");
  stdfs::create_directories(folder + "tree/sub");
  kxWriteTestFile(folder + "tree/sub/f", "x");
  kxWriteTestFile(folder + "file", "x");

  EXPECT_TRUE(kxFileTools::Remove(folder + "file"));
  EXPECT_FALSE(kxFileTools::Remove(folder + "file"));
  // Remove does not descend: a folder that still holds something stays, and the answer is false.
  EXPECT_FALSE(kxFileTools::Remove(folder + "tree"));
  EXPECT_TRUE(stdfs::exists(folder + "tree/sub/f"));

  EXPECT_TRUE(kxFileTools::RemoveAll(folder + "tree"));
  EXPECT_FALSE(stdfs::exists(folder + "tree"));
  // Nothing left to remove is still a success: RemoveAll tells that the path is gone, while Remove
  // tells whether it removed something.
  EXPECT_TRUE(kxFileTools::RemoveAll(folder + "tree"));
  EXPECT_TRUE(stdfs::is_empty(folder));
}

TEST(kxFileToolsFiles, RenameReplacesAndLogsItsFailure)
{
  const std::string folder = kxTestSandbox::MakeFolder("rename");
  kxWriteTestFile(folder + "old", "new content");
  kxWriteTestFile(folder + "taken", "old content");
  EXPECT_TRUE(kxFileTools::Rename(folder + "old", folder + "taken"));
  EXPECT_FALSE(stdfs::exists(folder + "old"));
  EXPECT_EQ(kxReadTestFile(folder + "taken"), "new content");

  // Lines captured earlier in the process have to go first, as exactly one is expected below.
  kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
  kxLogger::StartCapture(kxLogger::LevelWarning);
  // What is printed meanwhile is caught and dropped. The capture has to be ended by
  // GetCapturedStdout, since the framework allows one at a time.
  testing::internal::CaptureStdout();
  EXPECT_FALSE(kxFileTools::Rename(folder + "old", folder + "other"));
  testing::internal::GetCapturedStdout();
  kxLogger::StopCapture(kxLogger::LevelWarning);
  const kxStringList& lines = kxLogger::GetCapturedLines(kxLogger::LevelWarning);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_THAT(lines[0], HasSubstr(folder + "old"));
}

TEST(kxFileToolsFiles, WritabilityProbeLeavesTheFolderAsItWas)
{
  const std::string folder = kxTestSandbox::MakeFolder("probe");
  // A user's file of the probe's plain name is neither truncated nor removed.
  kxWriteTestFile(folder + "VoximaTestFile", "user data");
  EXPECT_TRUE(kxFileTools::IsDirectoryWritable(folder));
  // The same folder without its last separator: the probe's name has to be joined with one, or it
  // would be tried beside the folder.
  EXPECT_TRUE(kxFileTools::IsDirectoryWritable(folder.substr(0, folder.size() - 1)));
  EXPECT_THAT(kxListTree(folder), ElementsAre("VoximaTestFile"));
  EXPECT_EQ(kxReadTestFile(folder + "VoximaTestFile"), "user data");

  EXPECT_FALSE(kxFileTools::IsDirectoryWritable(folder + "missing"));
  EXPECT_FALSE(kxFileTools::IsDirectoryWritable(folder + "VoximaTestFile"));
  EXPECT_THAT(kxListTree(folder), ElementsAre("VoximaTestFile"));
}

TEST(kxFileToolsFiles, WritabilityOfAReadOnlyFolder)
{
  const std::string folder = kxTestSandbox::MakeFolder("readonly");
  ASSERT_EQ(chmod(folder.c_str(), 0555), 0);
  // Mode 0555 gives nobody write permission, but root is not held back by it, hence the ordinary
  // user.
  kxTestUser::RunAsOrdinaryUser({folder}, [&] {
    EXPECT_FALSE(kxFileTools::IsDirectoryWritable(folder));
    EXPECT_FALSE(kxFileTools::CanOpenForWriting(folder + "x"));
  });
  // Write permission comes back so that the folder can be cleared later. The check after it shows
  // that the refused attempts left no file.
  chmod(folder.c_str(), 0755);
  EXPECT_TRUE(stdfs::is_empty(folder));
}

TEST(kxFileToolsFiles, CanOpenForWritingCreatesOrTruncates)
{
  const std::string folder = kxTestSandbox::MakeFolder("canopen");
  EXPECT_TRUE(kxFileTools::CanOpenForWriting(folder + "new"));
  EXPECT_TRUE(stdfs::exists(folder + "new"));
  kxWriteTestFile(folder + "old", "content");
  // Asking has an effect: an existing file is emptied by being opened, and a new name stays behind
  // as an empty file. A caller must not ask about a file whose content it still needs.
  EXPECT_TRUE(kxFileTools::CanOpenForWriting(folder + "old"));
  EXPECT_EQ(stdfs::file_size(folder + "old"), 0u);
  EXPECT_FALSE(kxFileTools::CanOpenForWriting(folder + "missing/new"));
  EXPECT_FALSE(kxFileTools::CanOpenForWriting(folder));
}

TEST(kxFileToolsFiles, WholeFileReadsKeepTheBytes)
{
  const std::string folder = kxTestSandbox::MakeFolder("read");
  struct cCase
  {
    const char* mName;
    std::string mContent;
    std::string mText;
  };
  // Larger than the stream's buffer, so that the read goes past it.
  std::string large(3 * 1048576 + 5, 'x');
  // Marks the first byte after 1,048,576, so that a block repeated or shifted at that boundary
  // changes the text.
  large[1048576] = 'y';
  // The length 5 is given because a plain literal would end at the NUL. The text read stops there
  // and yields "ab", the binary read yields all five bytes. Line ends stay as stored in both.
  const cCase cases[] = {
    {"empty", "", ""},
    {"line ends as stored", "a\r\nb\nc\r\n", "a\r\nb\nc\r\n"},
    {"NUL inside", std::string("ab\0cd", 5), "ab"},
    {"large", large, large},
  };
  for (const cCase& row : cases)
  {
    const std::string path = folder + row.mName;
    kxWriteTestFile(path, row.mContent);
    // The output starts filled, so that an empty file has to clear it and the others have to
    // replace it rather than append.
    kxString text = "previous";
    kxFileTools::ReadFileIntoString(path, text);
    EXPECT_EQ(text, row.mText) << row.mName;
    text = "previous";
    kxFileTools::ReadBinaryFileIntoString(path, text);
    EXPECT_EQ(text, row.mContent) << row.mName;
  }
}

TEST(kxFileToolsFiles, WholeFileWritesReplaceTheContent)
{
  const std::string path = kxTestSandbox::MakeFolder("write") + "file";
  kxWriteTestFile(path, "a much longer previous content");
  // Five bytes over a longer file: without truncation the old tail would remain. The length is
  // passed along, so the NUL does not end the text.
  kxFileTools::WriteStringIntoFile(path, std::string("a\nb\0c", 5));
  EXPECT_EQ(kxReadTestFile(path), std::string("a\nb\0c", 5));
  kxFileTools::WriteStringIntoFile(path, std::vector<uint8_t>{0xFF, 0x00, '\r', '\n'});
  EXPECT_EQ(kxReadTestFile(path), std::string("\xFF\0\r\n", 4));
  kxFileTools::WriteStringIntoFile(path, "");
  EXPECT_EQ(stdfs::file_size(path), 0u);
}

TEST(kxFileToolsFiles, ModificationTimesAreLocalTimeToTheSecond)
{
  const std::string path = kxTestSandbox::MakeFolder("times") + "file";
  kxWriteTestFile(path, "x");
  // 2023-11-14 22:13:20 UTC.
  const std::time_t instant = 1700000000;
  // The 750,000,000 nanoseconds are there to be dropped: the texts below end in .000, cut off and
  // not rounded up to the next second.
  ASSERT_TRUE(kxSetModificationTime(path, instant, 750000000));
  // The sign in such a zone text counts westwards: XYZ-05:45 is 5:45 ahead of UTC, so 22:13:20
  // becomes 03:58:20 on the next day, and XYZ+10 is ten hours behind, at 12:13:20.
  const std::pair<const char*, const char*> cases[] = {
    {"UTC0", "2023-11-14 22:13:20.000"},
    {"XYZ-05:45", "2023-11-15 03:58:20.000"},
    {"XYZ+10", "2023-11-14 12:13:20.000"},
  };
  for (const auto& [zone, expected] : cases)
  {
    const kxScopedTimeZone timeZone(zone);
    EXPECT_EQ(kxFileTools::GetDateModified(path).ToText(), expected) << zone;
  }
}

TEST(kxFileToolsFiles, SetCurrentDateUsesTheClockOfSetNow)
{
  // Far from UTC, so that a different time base would show by hours.
  const kxScopedTimeZone timeZone("XYZ-05:45");
  const std::string path = kxTestSandbox::MakeFolder("touch") + "file";
  kxWriteTestFile(path, "x");
  // A time far in the past, so that a call that left the file alone would fail the first bound
  // below.
  ASSERT_TRUE(kxSetModificationTime(path, 1000000000));
  kxTimeInfo before;
  before.SetNow();
  // Runs between two clock readings that bound the result. If "before" is 12:00:00.900, a file
  // time cut to 12:00:00.000 lies 900 ms earlier and passes, while a time in UTC would be off by
  // 5:45 hours, or 20,700,000 ms.
  kxFileTools::SetCurrentDate(path);
  kxTimeInfo after;
  after.SetNow();
  const kxTimeInfo modified = kxFileTools::GetDateModified(path);
  // Whole seconds: the file time may lie up to a second before SetNow's.
  EXPECT_GE(modified.GetMillisecondsSince(before), -1000);
  EXPECT_LE(modified.GetMillisecondsSince(after), 0);
}
} // namespace
