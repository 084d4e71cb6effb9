#pragma once

#include <string>

#include "kxString.h"
#include "kxStringTools.h"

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
  // Throws the filesystem library's error when the folder cannot be entered.
  static void SetCurrentPath(const kxString& path);

  // Mounted network volumes are ordinary folders here: both log and return
  // the path unchanged.
  static kxString GetMountedVolumePathFromRemotePathOSX(const kxString& path);
  static kxString GetRemotePathFromMountedVolumeOSX(const kxString& path);
};
