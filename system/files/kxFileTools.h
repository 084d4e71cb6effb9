#pragma once

#include <cstdint>
#include <functional>
#include <list>
#include <string>
#include <vector>

#include "kxString.h"
#include "kxStringTools.h"
#include "kxTimeInfo.h"

// The program's one place for file names and file-system access: static
// functions on UTF-8 paths, never instantiated, holding no state, so any
// thread may call any of them.
//
// "/" is the only separator; a backslash is an ordinary file-name character.
// A path is absolute when it starts with "/". There is no long-path form: the
// file system takes any length, so an absolute path reaches it normalised and
// otherwise unchanged.
class kxFileTools
{
public:
  kxFileTools() = delete;

  // The bytes handed to the file system: an absolute path normalised (so it
  // throws as ResolveDots does), a relative one unchanged. `isFolder` marks a
  // folder about to be created; it changes nothing here.
  static std::string ToFilesystemPath(const kxString& path, bool isFolder = false);
  // The way back for every path that comes from the file system.
  static kxString FromFilesystemPath(const std::string& nativePath);
  // The normalised path ("" stays ""); no path needs a long form.
  static kxString ToLongPath(const kxString& path, bool isFolder);
  static bool NeedsLongPath(const kxString& path, bool isFolder);
  // No long-path prefix exists, so the path comes back unchanged: a name
  // that happens to hold one is a real name.
  static kxString RemoveLongPathPrefix(const kxString& path);

  static bool IsAbsolute(const kxString& path);
  static bool IsRelative(const kxString& path);
  // Always false: there are no network roots; a leading "//" is the root.
  static bool IsNetworkPath(const kxString& path);

  // RemoveDoubleSeparators, then ResolveDots.
  static kxString NormalizePath(const kxString& path);
  // Every run of "/" shrinks to one.
  static kxString RemoveDoubleSeparators(const kxString& path);
  // Drops "." pieces; each ".." removes the piece before it. Empty pieces
  // count as pieces, so a leading and a trailing "/" stay. Throws kxException
  // when a ".." has no piece before it or would remove the root of an
  // absolute path. An absolute path reduced to its root gives "/".
  static kxString ResolveDots(const kxString& path);

  // "/"
  static kxString GetSeparator();
  // The path with native separators: unchanged, "/" already is one.
  static kxString ToNativePath(const kxString& path);
  // Plain character replacements for texts in the other convention.
  static kxString ToBackslashes(const kxString& path);
  static kxString ToForwardSlashes(const kxString& path);
  // Appends "/" unless the path ends with one; "" gives "/".
  static kxString AddTrailingSeparator(const kxString& path);
  // Removes one trailing "/" if there is one.
  static kxString RemoveTrailingSeparator(const kxString& path);

  // The text after the last "/"; "." when the path ends with "/"; "/" for a
  // path of separators only; the path itself without any separator.
  static kxString GetFileName(const kxString& path);
  // The text after the last "." of the file name ('b.tar.gz' gives 'gz',
  // 'a.' and '/x/..' give '').
  static kxString GetExtension(const kxString& path);
  // The file name without its extension ('b.tar.gz' gives 'b.tar', '.cfg'
  // gives ''); "" for a path ending in "/." or "/..".
  static kxString GetBaseName(const kxString& path);
  // The text before the last "/" ('/a/' gives '/a', '/a' gives ''); for a
  // path ending in "/.." the folder above the one it names ('/a/b/..' gives
  // '/a'). "" without separator.
  static kxString GetParentPath(const kxString& path);
  // The path without the extension of its file name; 'x/.' gives 'x/',
  // 'x/y/..' gives 'x/'.
  static kxString GetPathWithoutExtension(const kxString& path);
  // The path unchanged when its extension is one of `extensions` (exactly),
  // else with "." and the first non-empty one of them appended.
  static kxString AddExtensionIfMissing(const kxString& path, const kxStringList& extensions);
  // "/" for an absolute path, "" for a relative one.
  static kxString GetRoot(const kxString& path);
  // The target file as seen from the folder of the referring file: "../" for
  // every folder of the referring file below the folders the two share, then
  // the target's remaining folders and its file name. The target comes back
  // unchanged when one path is absolute and the other is not.
  static kxString GetRelativePath(const kxString& referringFile, const kxString& targetFile);
  // Every backslash, "/", ":", "*", "?", double quote, "<", ">" and "|" of the
  // name replaced by `replacement`, so that the name is valid everywhere.
  static kxString ReplaceInvalidCharacters(const kxString& name, const kxString& replacement);

  // Byte comparison without a trailing separator; no file-system access.
  static bool IsSamePathText(const kxString& path1, const kxString& path2);
  // Whether the pieces of `folder` start the pieces of `path` (a path lies
  // within itself); no file-system access.
  static bool IsWithinFolder(const kxString& path, const kxString& folder);

  // Absolute, with symbolic links, "." and ".." resolved; the path must
  // exist. Throws kxException without description on any failure.
  static kxString GetCanonicalPath(const kxString& path);
  // Whether both canonical paths are equal; throws as GetCanonicalPath.
  static bool IsSamePath(const kxString& path1, const kxString& path2);
  // Whether `path` lies strictly inside the folder `folder` (canonical forms);
  // throws as GetCanonicalPath.
  static bool IsInside(const kxString& path, const kxString& folder);
  // The path made absolute against the working folder ("" when that is not
  // readable); nothing resolved.
  static kxString GetAbsolutePath(const kxString& path);
  // The path made absolute against `baseFolder`, with a trailing "/".
  static kxString GetAbsoluteFolder(const kxString& path, const kxString& baseFolder);
  // The process's working folder; "" when it cannot be read.
  static kxString GetCurrentPath();
  // Throws kxFileException when the folder cannot be entered.
  static void SetCurrentPath(const kxString& path);

  // Mounted network volumes are ordinary folders here: both log and return
  // the path unchanged.
  static kxString GetMountedVolumePathFromRemotePathOSX(const kxString& path);
  static kxString GetRemotePathFromMountedVolumeOSX(const kxString& path);

  // Files and folders. Queries whose failure is an ordinary answer give false
  // or an empty list, and so do creating, removing and renaming; file times,
  // the file size and whole-file reads and writes throw (texts start with
  // "kxFileTools::" and the operation, then "::"). Paths in the texts are
  // the ones passed in.

  // Whether anything is there (links followed). Throws kxException without
  // description when the file system fails otherwise than by a missing path.
  static bool Exists(const kxString& path);
  static bool IsDirectory(const kxString& path);
  // Links followed.
  static bool IsRegularFile(const kxString& path);
  // A folder without entries or a file of size 0.
  static bool IsEmpty(const kxString& path);
  // Throws kxException with the filesystem library's text (missing path,
  // folder).
  static int64_t GetFileSize(const kxString& path);
  // The last write time in local time, to the second, on the same time base
  // as kxTimeInfo::SetNow. Throws kxFileException.
  static kxTimeInfo GetDateModified(const kxString& path);
  // Sets the last write time to now. Throws kxFileException.
  static void SetCurrentDate(const kxString& path);
  // The Unix permission bits; throws kxFileException when they cannot be read.
  static uint16_t GetPermissions(const kxString& path);
  // Whether any bit of `mask` is set.
  static bool HasPermissions(const kxString& path, uint16_t mask);
  static bool IsReadable(const kxString& path);
  static bool IsWritable(const kxString& path);
  // What this process may do with the path as the kernel decides it for the
  // real user and groups (not the permission bits alone: root reads
  // anything); false when the path is missing.
  enum cAccess : int32_t
  {
    AccessExecute = 1,
    AccessWrite = 2,
    AccessRead = 4
  };
  // `access`: one or more cAccess bits, all of which must be granted.
  static bool HasAccess(const kxString& path, int32_t access);
  // What is at the path now, links not followed: whether anything is there
  // (a dangling link too) and its device and inode, which two names of one
  // file share; all 0 for a missing path.
  struct cIdentity
  {
    bool mExists = false;
    uint64_t mDevice = 0;
    uint64_t mInode = 0;
  };
  static cIdentity GetIdentity(const kxString& path);
  // Names (not paths) of the regular files or folders directly in `folder`,
  // links followed, in the file system's order. Empty for anything but a
  // folder; a listing that fails part-way gives the names found until then.
  static std::list<kxString> GetFiles(const kxString& folder);
  static std::list<kxString> GetDirectories(const kxString& folder);
  // Creates one folder; false when it existed already, so it serves as an
  // atomic test-and-create.
  static bool MakeDirectory(const kxString& folder);
  // Creates the folder and its missing parents; true when it created any.
  static bool MakePath(const kxString& folder);
  // Creates an empty file; false when anything of that name exists.
  static bool MakeFile(const kxString& path);
  // A file or an empty folder; true when something was removed.
  static bool Remove(const kxString& path);
  // Everything below the path too; true also when nothing was there.
  static bool RemoveAll(const kxString& path);
  // Replaces a file of the new name. Within one file system only; on a
  // failure the library's text is logged as a warning.
  static bool Rename(const kxString& oldPath, const kxString& newPath);
  // There is no hidden attribute to set here (a leading "." in the name
  // hides a file): true when the path exists.
  static bool SetHidden(const kxString& path);
  // Opens the file for writing, creating it or truncating it to length 0.
  static bool CanOpenForWriting(const kxString& path);
  // Whether a file can be created in the folder, tried with a probe file of
  // a new unique name that is removed again.
  static bool IsDirectoryWritable(const kxString& folder);
  // The whole file, cut at its first NUL. Throws kxFileException.
  static void ReadFileIntoString(const kxString& path, kxString& text);
  // The whole file, every byte. Throws kxFileException.
  static void ReadBinaryFileIntoString(const kxString& path, kxString& text);
  // Creates or replaces the file with the bytes as they are, through a
  // synced temporary beside it (kxFileWriter::ModeReplaceOnCommit): a crash
  // or a full disk on the way leaves the old file whole. Throws kxException
  // when the file cannot be opened or the write or the close fails.
  static void WriteStringIntoFile(const kxString& path, const kxString& text);
  static void WriteStringIntoFile(const kxString& path, const std::vector<uint8_t>& bytes);

  // Copies.

  // Told the bytes of each chunk copied; false cancels the copy.
  using cCopyCallback = std::function<bool(uint64_t)>;
  // What a folder copy does with a target file that exists.
  enum cOverwriteMode : int32_t
  {
    OverwriteNever = 0,
    OverwriteAlways = 1,
    // When the source was modified later than the target.
    OverwriteIfNewer = 2
  };

  // False when the source is missing or the target exists; throws kxException
  // with the library's text when the copy fails.
  static bool CopyFile(const kxString& source, const kxString& target);
  // Copies in chunks of 4,000,000 bytes, telling `callback` after each, and
  // flushes the copy to the disk; the copy gets the source's permission bits.
  // False when the source is missing or the target exists. Throws
  // kxFileException when the source cannot be read or the target not be
  // created (nothing is left behind), kxException when the copy fails or is
  // cancelled (the partial target is removed).
  static bool CopyOneFile(const kxString& source, const kxString& target, const cCopyCallback& callback);
  // Copies the tree below `source` into `target` (created when missing),
  // treating target files that exist by `overwriteMode`. Refuses (false)
  // when a folder lies inside the other, when the target's volume has too
  // little space, and fails when any file or folder cannot be copied; a
  // failure tells `callback` the bytes left over once. Files copied before a
  // failure stay. With `showProgress` a cancelable kxProgress step counts the
  // bytes. Only a failing walk of the source throws (the library's error).
  static bool CopyDirectory(const kxString& source, const kxString& target, const cCopyCallback& callback,
                            int32_t overwriteMode, bool followLinks, bool showProgress);
  // Never cancels, shows progress.
  static bool CopyDirectory(const kxString& source, const kxString& target, int32_t overwriteMode,
                            bool followLinks);
  // Copies (replacing, links followed) and removes the source only when every
  // entry of it was copied.
  static bool MoveDirectory(const kxString& source, const kxString& target);
  // Bytes and count of the regular files below the folder (0 for anything
  // but a folder); unreadable entries count in neither. A folder of the
  // tree that cannot be listed throws kxFileIOException.
  static uint64_t GetDirectorySize(const kxString& folder, uint64_t& fileCount, bool followLinks);
  static uint64_t GetDirectorySize(const kxString& folder, bool followLinks);
  // Bytes available on the folder's volume, the folder created first when
  // missing; 0 on any failure.
  static uint64_t GetFreeSpace(const kxString& folder);

private:
  // The folder copy; counts in `passedOver` the entries it did not copy
  // because they are neither files, folders nor links to them.
  static bool CopyTree(const kxString& source, const kxString& target, const cCopyCallback& callback,
                       int32_t overwriteMode, bool followLinks, bool showProgress, uint64_t& passedOver);
};
