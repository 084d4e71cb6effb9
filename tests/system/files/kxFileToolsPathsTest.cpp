/*
 * Pins down how kxFileTools treats paths on a system where only the forward slash separates and a
 * backslash is an ordinary character of a name. The first tests work on path text: tables of
 * inputs and expected results run through a loop, and the row's path is streamed into the message
 * so that a failing row can be told apart. One test instead reads what the mount point lookups
 * send to the logger's capture. The fixture at the end builds real folders and a symbolic link,
 * because canonical form, sameness and containment depend on what is on disk.
 */
#include <climits>
#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxFileException.h"
#include "kxFileTools.h"
#include "kxLogger.h"
#include "kxTestSandbox.h"

namespace
{
// The sandbox root as the file system resolves it (its parents may be links).
kxString RealPath(const kxString& path)
{
  // realpath may fill up to PATH_MAX bytes, terminator included. It returns null when the path
  // can't be resolved, and that becomes an empty string here.
  char resolved[PATH_MAX];
  return realpath(path.c_str(), resolved) ? kxString(resolved) : kxString();
}

// In "/a/./b/../c/" the "." is dropped, ".." takes "b" away and the trailing separator survives,
// giving "/a/c/". A relative path may shrink to nothing: "a/.." becomes empty, not ".".
TEST(kxFileTools, NormalizePath)
{
  const std::pair<const char*, const char*> cases[] = {
    {"/a//b/./c", "/a/b/c"},
    {"/a/./b/../c/", "/a/c/"},
    {"//a///b//", "/a/b/"},
    {"/a/b/../../c", "/c"},
    {"a/./b", "a/b"},
    {"a/..", ""},
    {"", ""},
    {"/", "/"},
    // Reduced to the root, an absolute path stays absolute.
    {"/a/..", "/"},
    {"/.", "/"},
    {"/a/../", "/"},
    // A backslash is part of a name, so these are no steps.
    {"/x/a\\..\\b/.\\c", "/x/a\\..\\b/.\\c"},
  };
  for (const auto& [path, expected] : cases)
    EXPECT_EQ(kxFileTools::NormalizePath(path), expected) << path;
}

TEST(kxFileTools, ResolveDotsKeepsEmptyPieces)
{
  // Resolving dots and collapsing separators are separate steps, and their order shows.
  // NormalizePath collapses first, so "/a//../b" would become "/a/../b" and then "/b", whereas
  // ResolveDots alone ends at "/a/b".
  EXPECT_EQ(kxFileTools::ResolveDots("/a/./b/../c/"), "/a/c/");
  // Without collapsing, ".." removes the empty piece before it.
  EXPECT_EQ(kxFileTools::ResolveDots("/a//../b"), "/a/b");
  // A leading pair collapses like the others, so no special network form is kept at the start.
  EXPECT_EQ(kxFileTools::RemoveDoubleSeparators("//srv//vol/"), "/srv/vol/");
  // Doubled backslashes stay, being two characters of a name.
  EXPECT_EQ(kxFileTools::RemoveDoubleSeparators("a\\\\b"), "a\\\\b");
}

TEST(kxFileTools, DotsThatClimbAboveTheStartThrow)
{
  // The text names the path as ResolveDots received it: separators collapsed.
  const std::pair<const char*, const char*> cases[] = {
    {"/..", "/.."},
    {"/a/../..", "/a/../.."},
    {"//a/..//../x", "/a/../../x"},
    {"/a/../../b/c", "/a/../../b/c"},
    {"../x", "../x"},
    {"a/../../b", "a/../../b"},
  };
  // In "/a/../../b/c" the first ".." uses up "a" and the second finds nothing left to remove. What
  // follows can't make up for it, and relative paths such as "../x" are held to the same rule.
  for (const auto& [path, named] : cases)
  {
    try
    {
      kxFileTools::NormalizePath(path);
      // Without this line a call that returns normally would skip the handler and let the row
      // pass.
      ADD_FAILURE() << "no exception for " << path;
    }
    catch (const kxException& error)
    {
      EXPECT_EQ(error.GetDescription(),
                kxString("kxFileTools::ResolveDots: Invalid absolute path: ") + named);
    }
  }
  EXPECT_THROW(kxFileTools::ToFilesystemPath("/a/../../b"), kxException);
  // A relative path is handed on untouched, so its leading ".." never reaches the check that
  // throws for the absolute path above.
  EXPECT_NO_THROW(kxFileTools::ToFilesystemPath("../b"));
}

TEST(kxFileTools, FilesystemFormNormalisesOnlyAbsolutePathsAndNeverAddsALongForm)
{
  EXPECT_EQ(kxFileTools::ToFilesystemPath("/a//b/./c"), "/a/b/c");
  EXPECT_EQ(kxFileTools::ToFilesystemPath("a//b/./c"), "a//b/./c");
  // 1 + 300 + 1 + 300 makes 602 characters. The length alone must change nothing: the text comes
  // back as it is and no long form is asked for.
  const kxString longPath = "/" + kxString(300, 'x') + "/" + kxString(300, 'y');
  EXPECT_EQ(kxFileTools::ToFilesystemPath(longPath), longPath);
  EXPECT_EQ(kxFileTools::ToFilesystemPath(longPath + "/", true), longPath + "/");
  EXPECT_FALSE(kxFileTools::NeedsLongPath(longPath, true));
  EXPECT_EQ(kxFileTools::ToLongPath("", false), "");
  EXPECT_EQ(kxFileTools::ToLongPath("/a/./b", false), "/a/b");
  // What looks like a long-path prefix is a real name here.
  EXPECT_EQ(kxFileTools::FromFilesystemPath("/x/\\\\?\\UNC\\y"), "/x/\\\\?\\UNC\\y");
}

TEST(kxFileTools, AbsoluteAndRoot)
{
  // One flag per row drives three functions: IsRelative must be the exact opposite of IsAbsolute,
  // and GetRoot gives "/" or nothing. A drive letter or a leading backslash makes no root here,
  // and "//srv/vol" has the plain root "/".
  const std::pair<const char*, bool> cases[] = {
    {"/a", true}, {"//srv/vol", true}, {"/", true},     {"a/b", false},
    {"", false},  {"\\a", false},      {"C:/a", false},
  };
  for (const auto& [path, absolute] : cases)
  {
    EXPECT_EQ(kxFileTools::IsAbsolute(path), absolute) << path;
    EXPECT_EQ(kxFileTools::IsRelative(path), !absolute) << path;
    EXPECT_EQ(kxFileTools::GetRoot(path), absolute ? "/" : "") << path;
  }
  EXPECT_FALSE(kxFileTools::IsNetworkPath("//srv/vol"));
}

TEST(kxFileTools, Separators)
{
  EXPECT_EQ(kxFileTools::GetSeparator(), "/");
  EXPECT_EQ(kxFileTools::ToNativePath("a\\b/c"), "a\\b/c");
  EXPECT_EQ(kxFileTools::ToBackslashes("a/b\\c/"), "a\\b\\c\\");
  EXPECT_EQ(kxFileTools::ToForwardSlashes("a\\b/c\\"), "a/b/c/");
  // The empty path turns into "/", so adding a separator to an empty relative path makes it
  // absolute. "/a\" still gets a slash because its last character belongs to the name.
  const std::pair<const char*, const char*> added[] = {
    {"", "/"}, {"/a", "/a/"}, {"/a/", "/a/"}, {"/a\\", "/a\\/"}};
  for (const auto& [path, expected] : added)
    EXPECT_EQ(kxFileTools::AddTrailingSeparator(path), expected) << path;
  // Exactly one separator goes: "/a//" keeps its other one, and "/" is left empty, so a caller
  // that passes the root loses it.
  const std::pair<const char*, const char*> removed[] = {{"/a/", "/a"}, {"/a", "/a"},   {"/a//", "/a/"},
                                                         {"/", ""},     {"a\\", "a\\"}, {"", ""}};
  for (const auto& [path, expected] : removed)
    EXPECT_EQ(kxFileTools::RemoveTrailingSeparator(path), expected) << path;
}

TEST(kxFileTools, NameParts)
{
  struct cCase
  {
    const char* mPath;
    const char* mFileName;
    const char* mExtension;
    const char* mBaseName;
    const char* mParent;
    const char* mWithoutExtension;
  };
  // The extension starts after the last dot of the last piece, so "b.tar.gz" yields "gz" and the
  // dot in the folder "a.d" doesn't count. A name that is all extension, like ".cfg", has an empty
  // base name. With a trailing separator the file name is "." and the parent is the folder itself,
  // so "/a/" gives "/a". The parent of "/b.txt" is empty, not "/".
  const cCase cases[] = {
    {"/d/b.tar.gz", "b.tar.gz", "gz", "b.tar", "/d", "/d/b.tar"},
    {"/a.d/b", "b", "", "b", "/a.d", "/a.d/b"},
    {".cfg", ".cfg", "cfg", "", "", ""},
    {"a.", "a.", "", "a", "", "a"},
    {"b", "b", "", "b", "", "b"},
    {"/a/", ".", "", "", "/a", "/a/"},
    {"/", "/", "", "", "", "/"},
    {"/b.txt", "b.txt", "txt", "b", "", "/b"},
    {"", "", "", "", "", ""},
    // Steps are read as text, not resolved through the file system.
    {"/a/b/..", "..", "", "", "/a", "/a/"},
    {"x/.", ".", "", "", "x", "x/"},
    {"/..", "..", "", "", "", ""},
    {"/x/a\\b.txt", "a\\b.txt", "txt", "a\\b", "/x", "/x/a\\b"},
  };
  for (const cCase& c : cases)
  {
    EXPECT_EQ(kxFileTools::GetFileName(c.mPath), c.mFileName) << c.mPath;
    EXPECT_EQ(kxFileTools::GetExtension(c.mPath), c.mExtension) << c.mPath;
    EXPECT_EQ(kxFileTools::GetBaseName(c.mPath), c.mBaseName) << c.mPath;
    EXPECT_EQ(kxFileTools::GetParentPath(c.mPath), c.mParent) << c.mPath;
    EXPECT_EQ(kxFileTools::GetPathWithoutExtension(c.mPath), c.mWithoutExtension) << c.mPath;
  }
}

TEST(kxFileTools, AddExtensionIfMissing)
{
  struct cCase
  {
    const char* mPath;
    kxStringList mExtensions;
    const char* mExpected;
  };
  // A path that already ends in one of the listed extensions is kept; otherwise the first
  // non-empty one is appended, so "b.x" with {"", "vxf", "h5"} becomes "b.x.vxf". An empty entry
  // accepts a path without extension. Case matters: "TIF" doesn't satisfy "tif". An empty list
  // changes nothing.
  const cCase cases[] = {
    {"/a/b.tif", {"tiff", "tif"}, "/a/b.tif"},
    {"/a/b.TIF", {"tif"}, "/a/b.TIF.tif"},
    {"/a/b.x", {"", "vxf", "h5"}, "/a/b.x.vxf"},
    {"/a/b", {"", "vxf"}, "/a/b"},
    {"/a/b", {}, "/a/b"},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxFileTools::AddExtensionIfMissing(c.mPath, c.mExtensions), c.mExpected) << c.mPath;
}

TEST(kxFileTools, RelativePath)
{
  struct cCase
  {
    const char* mFrom;
    const char* mTo;
    const char* mExpected;
  };
  // Both arguments name files, so the steps start from the folder of the first. From
  // "/d/x/w/a.txt" to "/d/y/b.txt" the shared part is "/d"; leaving "w" and "x" takes two "..",
  // then "y/b.txt" follows. Comparison ends at the first folder that differs, by case too. Without
  // a common root the target is returned as given.
  const cCase cases[] = {
    {"/d/a.txt", "/d/b.txt", "b.txt"},
    {"/d/a.txt", "/d/s/t/b.txt", "s/t/b.txt"},
    {"/d/s/a.txt", "/d/b.txt", "../b.txt"},
    {"/d/x/a.txt", "/d/y/b.txt", "../y/b.txt"},
    {"/a.txt", "/b.txt", "b.txt"},
    {"/a.txt", "/d/b.txt", "d/b.txt"},
    {"/d/x/w/a.txt", "/d/y/b.txt", "../../y/b.txt"},
    // Folders that differ and then carry the same names again.
    {"/d/x/s/a.txt", "/d/y/s/b.txt", "../../y/s/b.txt"},
    {"/d/x/s/t/a.txt", "/d/y/s/b.txt", "../../../y/s/b.txt"},
    {"/x/a.txt", "/y/x/b.txt", "../y/x/b.txt"},
    {"/d/a.txt", "/D/b.txt", "../D/b.txt"},
    {"x/a.txt", "x/s/b.txt", "s/b.txt"},
    // One absolute and one relative path share no root.
    {"/x/a.txt", "x/b.txt", "x/b.txt"},
    {"x/a.txt", "/x/b.txt", "/x/b.txt"},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxFileTools::GetRelativePath(c.mFrom, c.mTo), c.mExpected) << c.mFrom << " -> " << c.mTo;
}

TEST(kxFileTools, ReplaceInvalidCharacters)
{
  // Each of the nine characters is replaced on its own, the two slashes included, so this suits a
  // single name and would flatten a whole path. An empty replacement deletes the character.
  EXPECT_EQ(kxFileTools::ReplaceInvalidCharacters("a\\b/c:d*e?f\"g<h>i|j", "_"), "a_b_c_d_e_f_g_h_i_j");
  EXPECT_EQ(kxFileTools::ReplaceInvalidCharacters("a:b", ""), "ab");
}

TEST(kxFileTools, PathTextComparisons)
{
  struct cCase
  {
    const char* mPath;
    const char* mOther;
    bool mSameText;
    bool mWithin;
  };
  // One trailing separator is ignored, so "/a/b/" equals "/a/b", but "/a//" doesn't equal "/a". A
  // match must end at a separator, which keeps "/a/bc" out of "/a/b". A path counts as within
  // itself, unlike in IsInside, which the disk tests below cover.
  const cCase cases[] = {
    {"/a/b/", "/a/b", true, true}, {"/a/b/c", "/a/b", false, true}, {"/a/bc", "/a/b", false, false},
    {"/a", "/a/b", false, false},  {"/a/B", "/a/b", false, false},  {"/a//", "/a", false, true},
  };
  for (const cCase& c : cases)
  {
    EXPECT_EQ(kxFileTools::IsSamePathText(c.mPath, c.mOther), c.mSameText) << c.mPath << " " << c.mOther;
    EXPECT_EQ(kxFileTools::IsWithinFolder(c.mPath, c.mOther), c.mWithin) << c.mPath << " " << c.mOther;
  }
}

TEST(kxFileTools, MountPointLookupsLogAndKeepThePath)
{
  kxLogger::SetOutput(0);
  kxLogger::StartCapture(kxLogger::LevelDebug);
  kxLogger::StartCapture(kxLogger::LevelWarning);
  EXPECT_EQ(kxFileTools::GetMountedVolumePathFromRemotePathOSX("/mnt/v/a"), "/mnt/v/a");
  // Capturing a level isn't enough: the first lookup leaves no debug line until SetLevel admits
  // that level. The two lines counted below therefore come from the second lookup alone.
  EXPECT_TRUE(kxLogger::GetCapturedLines(kxLogger::LevelDebug).empty());
  kxLogger::SetLevel(kxLogger::LevelDebug);
  EXPECT_EQ(kxFileTools::GetMountedVolumePathFromRemotePathOSX("/mnt/v/a"), "/mnt/v/a");
  EXPECT_EQ(kxFileTools::GetRemotePathFromMountedVolumeOSX("/mnt/v/b"), "/mnt/v/b");
  const kxStringList& debug = kxLogger::GetCapturedLines(kxLogger::LevelDebug);
  ASSERT_EQ(debug.size(), 2u);
  // Only the end of the line is compared, from the tab on, so whatever the logger puts before it
  // doesn't matter.
  EXPECT_TRUE(kxEndsWith(debug[0], "\tkxFileTools::GetMountedVolumePathFromRemotePathOSX: Checking "
                                   "mount point of smb remote file /mnt/v/a\n"));
  EXPECT_TRUE(kxEndsWith(debug[1], "\tkxFileTools::GetMountedVolumePathFromRemotePathOSX: Did not "
                                   "find mount point. => Returning /mnt/v/a\n"));
  const kxStringList& warning = kxLogger::GetCapturedLines(kxLogger::LevelWarning);
  // The two lookups report a missing mount point at different levels: the first with a debug line,
  // the other with this one warning.
  ASSERT_EQ(warning.size(), 1u);
  EXPECT_TRUE(kxEndsWith(warning[0], "\tkxFileTools::GetRemotePathFromMountedVolumeOSX: Did not found "
                                     "remote path for mount point. Returning /mnt/v/b\n"));
}

class kxFileToolsOnDisk : public ::testing::Test
{
protected:
  // Lays out "outer/inner" and a link to "outer" below the root. Creating the link throws if its
  // name is already taken, so the sandbox folder has to start without one.
  void SetUp() override
  {
    // The expected values below are compared with resolved paths, so a link above the sandbox
    // would make them differ if the root were not resolved too. realpath drops the trailing
    // separator, hence the one added here.
    mRoot = RealPath(kxTestSandbox::MakeFolder("paths")) + "/";
    std::filesystem::create_directories(mRoot + "outer/inner");
    std::filesystem::create_directory_symlink(mRoot + "outer", mRoot + "link");
  }

  // Ends in a separator, so names are appended directly.
  kxString mRoot;
};

TEST_F(kxFileToolsOnDisk, CanonicalPathResolvesStepsAndLinks)
{
  // Unlike NormalizePath, the canonical form drops the trailing separator.
  EXPECT_EQ(kxFileTools::GetCanonicalPath(mRoot + "outer/./inner/../inner/"), mRoot + "outer/inner");
  EXPECT_EQ(kxFileTools::GetCanonicalPath(mRoot + "link/inner"), mRoot + "outer/inner");
  EXPECT_TRUE(kxFileTools::IsSamePath(mRoot + "link", mRoot + "outer/"));
  EXPECT_FALSE(kxFileTools::IsSamePath(mRoot + "outer", mRoot + "outer/inner"));
  try
  {
    kxFileTools::GetCanonicalPath(mRoot + "outer/missing");
    ADD_FAILURE() << "no exception for a missing path";
  }
  catch (const kxException& error)
  {
    // The exception for a missing path carries no text, so callers can't learn the path from it.
    EXPECT_EQ(error.GetDescription(), "");
  }
  EXPECT_THROW(kxFileTools::IsSamePath(mRoot + "outer", mRoot + "missing"), kxException);
  EXPECT_THROW(kxFileTools::IsInside(mRoot + "missing", mRoot + "outer"), kxException);
}

TEST_F(kxFileToolsOnDisk, InsideMeansBelowTheFolder)
{
  // A folder that repeats the whole path of another deeper down is not
  // inside that other one.
  const kxString echo = mRoot + "echo" + mRoot + "outer";
  // With a root of "/t/p/" this makes "/t/p/echo/t/p/outer", which contains the text "/t/p/outer"
  // in its middle. Containment must be matched from the start of the path.
  std::filesystem::create_directories(echo);
  std::filesystem::create_directories(mRoot + "out");
  struct cCase
  {
    kxString mPath;
    kxString mFolder;
    bool mInside;
  };
  // Links are resolved before comparing, so "link/inner" lies inside "outer", while "outer" isn't
  // inside "link" because both are the same folder. "out" is merely the beginning of the name
  // "outer" and holds nothing of it.
  const cCase cases[] = {
    {mRoot + "outer/inner", mRoot + "outer", true},
    {mRoot + "link/inner", mRoot + "outer", true},
    {mRoot + "outer/inner", "/", true},
    {mRoot + "outer", mRoot + "outer/inner", false},
    {mRoot + "outer", mRoot + "link", false},
    {mRoot + "outer", mRoot + "out", false},
    {echo, mRoot + "outer", false},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxFileTools::IsInside(c.mPath, c.mFolder), c.mInside) << c.mPath << " in " << c.mFolder;
}

TEST_F(kxFileToolsOnDisk, WorkingFolderAndAbsoluteForms)
{
  kxFileTools::SetCurrentPath(mRoot + "outer");
  EXPECT_EQ(kxFileTools::GetCurrentPath(), mRoot + "outer");
  // The working folder is only put in front; the ".." stays unresolved.
  EXPECT_EQ(kxFileTools::GetAbsolutePath("x/../y"), mRoot + "outer/x/../y");
  EXPECT_EQ(kxFileTools::GetAbsolutePath("/z"), "/z");
  EXPECT_EQ(kxFileTools::GetAbsoluteFolder("b", "/base/a"), "/base/a/b/");
  EXPECT_EQ(kxFileTools::GetAbsoluteFolder("/x", "/base"), "/x/");
  // A relative base is itself completed from the working folder, and the result ends in a
  // separator as in the two calls above.
  EXPECT_EQ(kxFileTools::GetAbsoluteFolder("b", "rel"), mRoot + "outer/rel/b/");
  EXPECT_THROW(kxFileTools::SetCurrentPath(mRoot + "missing"), kxFileException);
  // A failed change leaves the former working folder in force.
  EXPECT_EQ(kxFileTools::GetCurrentPath(), mRoot + "outer");
}
} // namespace
