// The path side of kxFileTools: pure text operations on paths plus the few
// that ask the file system for absolute and canonical forms.

#include "kxFileTools.h"

#include <algorithm>
#include <filesystem>
#include <string_view>

#include "kxException.h"
#include "kxFileException.h"
#include "kxLogger.h"

namespace
{
// Treats paths as "/"-separated text and answers questions about them: their parts, their normal
// form, and how two paths relate. Most functions work on the text alone and neither need nor check
// that the path exists; the canonical, absolute and working-folder functions near the end call
// std::filesystem. Dot resolution runs through ResolvePieces, and GetParentPath and
// GetRelativePath both cut the folder with ParentLength, so they agree on where it ends. Failures
// surface in two ways: resolving dots, GetCanonicalPath and SetCurrentPath throw, while the
// absolute-path functions and GetCurrentPath return an empty string.
constexpr char kSeparator = '/';
const char* const kResolveDotsError = "kxFileTools::ResolveDots: Invalid absolute path: ";

bool EndsWith(const kxString& text, std::string_view suffix)
{
  // The length test must come first, because the subtraction is unsigned and would wrap for a text
  // shorter than the suffix.
  return text.size() >= suffix.size() &&
         text.compare(text.size() - suffix.size(), suffix.size(), suffix.data(), suffix.size()) == 0;
}

// Ends with a piece ".." (the folder above) or "." (the folder itself).
bool EndsWithParentStep(const kxString& path)
{
  // A bare ".." does not match, as the separator is part of the suffix. A match therefore promises
  // at least three characters, which SeparatorBeforeParentStep relies on.
  return EndsWith(path, "/..");
}

bool EndsWithCurrentStep(const kxString& path)
{
  return EndsWith(path, "/.");
}

// Drops "." pieces and lets each ".." remove the piece before it, in one pass
// over the pieces. With `collapseSeparators` empty inner pieces are dropped on
// the way, which is what shrinking every run of "/" to one does first.
kxString ResolvePieces(const kxString& path, bool collapseSeparators)
{
  kxString result;
  if (path.empty())
    return result;
  result.reserve(path.size());
  const bool absolute = path[0] == kSeparator;
  // Counts the pieces now held in the result. The empty text before the leading "/" counts as one,
  // so "/a/b" has three pieces and "a/b" has two. The count is needed because an empty result can
  // mean either no piece or just the root.
  size_t pieces = 0;
  size_t start = 0;
  for (;;)
  {
    size_t end = path.find(kSeparator, start);
    const bool lastPiece = end == kxString::npos;
    if (lastPiece)
      end = path.size();
    const std::string_view piece(path.data() + start, end - start);
    // For "/a/../b" the result goes from "" to "/a", back to "" and then to "/b". A relative path
    // cannot climb above its start either: "../x" throws because no piece is there to remove.
    if (piece == "..")
    {
      // The root piece of an absolute path stays: removing it would turn the
      // path into a relative one somewhere else.
      if (pieces == 0 || (pieces == 1 && absolute))
        throw kxException("kxException",
                          kResolveDotsError +
                            (collapseSeparators ? kxFileTools::RemoveDoubleSeparators(path) : path));
      // A single piece has no separator in front of it, so rfind would find nothing to erase from;
      // the whole text goes instead. With two or more pieces the last separator is the one that
      // joined the newest piece.
      if (pieces == 1)
        result.clear();
      else
        result.erase(result.rfind(kSeparator));
      --pieces;
    }
    else if (piece != "." && !(collapseSeparators && piece.empty() && start != 0 && !lastPiece))
    {
      if (pieces > 0)
        result += kSeparator;
      result.append(piece);
      ++pieces;
    }
    if (lastPiece)
      break;
    // If the path ends with a separator, start now equals its size and the next round sees one
    // empty last piece. That piece is kept, so "/a/" keeps its trailing separator, while "/a/."
    // becomes "/a".
    start = end + 1;
  }
  // Only the empty root piece is left, as after "/a/..", and its text is "". Without this the root
  // would come back as an empty, relative path.
  if (absolute && pieces == 1)
    result.assign(1, kSeparator);
  return result;
}

// Position of the last separator before the trailing "/.." of the path.
size_t SeparatorBeforeParentStep(const kxString& path)
{
  // The path must end with "/..", or the subtraction can wrap. In "/a/b/.." the rest is the first
  // 4 characters and the search from index 3 finds the separator at 2. For "/.." the rest is
  // empty, and restLength - 1 would wrap and search the whole text.
  const size_t restLength = path.size() - 3;
  return restLength == 0 ? kxString::npos : path.rfind(kSeparator, restLength - 1);
}

// Length of the prefix that GetParentPath returns.
size_t ParentLength(const kxString& path)
{
  // The length excludes the separator: "/a/b.txt" gives 2, for "/a". A path directly under the
  // root gives 0, the same as a path without a separator. A trailing ".." cancels the piece before
  // it, so "/a/b/.." also gives 2.
  const size_t last = path.rfind(kSeparator);
  if (last == kxString::npos)
    return 0;
  if (!EndsWithParentStep(path))
    return last;
  const size_t before = SeparatorBeforeParentStep(path);
  return before == kxString::npos ? 0 : before;
}

std::string_view FileNameView(const kxString& path)
{
  // The view points into the path or at a literal, so the path must outlive it. After a trailing
  // separator there is no name: "/a/" gives "." and a path made only of separators gives "/".
  const size_t last = path.rfind(kSeparator);
  if (last == kxString::npos)
    return path;
  if (last + 1 < path.size())
    return std::string_view(path).substr(last + 1);
  return path.find_first_not_of(kSeparator) == kxString::npos ? "/" : ".";
}

// Position of the first separator of a folder text that ends with an implied
// separator.
size_t FirstSeparator(std::string_view folder)
{
  const size_t found = folder.find(kSeparator);
  return found == std::string_view::npos ? folder.size() : found;
}

kxString ReplaceCharacter(const kxString& text, char from, char to)
{
  kxString result = text;
  for (char& character : result)
    if (character == from)
      character = to;
  return result;
}

[[noreturn]] void ThrowWithoutDescription()
{
  throw kxException("kxException", "");
}
} // namespace

std::string kxFileTools::ToFilesystemPath(const kxString& path, bool isFolder)
{
  // An absolute path is normalized on the way and can throw from ResolvePieces, for instance for
  // "/..". A relative path passes unchanged, so leading ".." pieces are left for the file system
  // to resolve.
  return IsAbsolute(path) ? ToLongPath(path, isFolder) : path;
}

kxString kxFileTools::FromFilesystemPath(const std::string& nativePath)
{
  return RemoveLongPathPrefix(nativePath);
}

kxString kxFileTools::ToLongPath(const kxString& path, bool isFolder)
{
  return NormalizePath(path);
}

bool kxFileTools::NeedsLongPath(const kxString& path, bool isFolder)
{
  return false;
}

kxString kxFileTools::RemoveLongPathPrefix(const kxString& path)
{
  return path;
}

bool kxFileTools::IsAbsolute(const kxString& path)
{
  return !path.empty() && path[0] == kSeparator;
}

bool kxFileTools::IsRelative(const kxString& path)
{
  return !IsAbsolute(path);
}

bool kxFileTools::IsNetworkPath(const kxString& path)
{
  return false;
}

kxString kxFileTools::NormalizePath(const kxString& path)
{
  return ResolvePieces(ToNativePath(path), true);
}

kxString kxFileTools::RemoveDoubleSeparators(const kxString& path)
{
  kxString result;
  result.reserve(path.size());
  for (char character : path)
    if (character != kSeparator || result.empty() || result.back() != kSeparator)
      result += character;
  return result;
}

kxString kxFileTools::ResolveDots(const kxString& path)
{
  // Empty inner pieces count here, so a ".." can use one up: "/a//.." gives "/a", whereas
  // NormalizePath gives "/".
  return ResolvePieces(path, false);
}

kxString kxFileTools::GetSeparator()
{
  return kxString(1, kSeparator);
}

kxString kxFileTools::ToNativePath(const kxString& path)
{
  return path;
}

kxString kxFileTools::ToBackslashes(const kxString& path)
{
  return ReplaceCharacter(path, '/', '\\');
}

kxString kxFileTools::ToForwardSlashes(const kxString& path)
{
  return ReplaceCharacter(path, '\\', '/');
}

kxString kxFileTools::AddTrailingSeparator(const kxString& path)
{
  if (!path.empty() && path.back() == kSeparator)
    return path;
  kxString result;
  result.reserve(path.size() + 1);
  result = path;
  result += kSeparator;
  return result;
}

kxString kxFileTools::RemoveTrailingSeparator(const kxString& path)
{
  if (path.empty() || path.back() != kSeparator)
    return path;
  // Removes one separator only: "/a//" becomes "/a/". The root "/" becomes an empty text, so a
  // caller that must keep the root has to test for it, as GetCanonicalPath does.
  return path.substr(0, path.size() - 1);
}

kxString kxFileTools::GetFileName(const kxString& path)
{
  return kxString(FileNameView(path));
}

kxString kxFileTools::GetExtension(const kxString& path)
{
  if (EndsWithParentStep(path))
    return "";
  const size_t dot = path.rfind('.');
  if (dot == kxString::npos)
    return "";
  // A dot in a folder name is no extension: "/a.d/file" has none. Only the text after the last dot
  // counts, so "b.tar.gz" gives "gz".
  const size_t last = path.rfind(kSeparator);
  if (last != kxString::npos && last > dot)
    return "";
  return path.substr(dot + 1);
}

kxString kxFileTools::GetBaseName(const kxString& path)
{
  if (EndsWithParentStep(path) || EndsWithCurrentStep(path))
    return "";
  const size_t last = path.rfind(kSeparator);
  const size_t dot = path.rfind('.');
  if (last != kxString::npos)
  {
    // The dot must lie in the last piece. "/a/b.tar.gz" gives "b.tar", and "/a.d/file" goes on to
    // give "file".
    if (dot != kxString::npos && dot > last)
      return path.substr(last + 1, dot - last - 1);
    return path.substr(last + 1);
  }
  return dot != kxString::npos ? path.substr(0, dot) : path;
}

kxString kxFileTools::GetParentPath(const kxString& path)
{
  return path.substr(0, ParentLength(path));
}

kxString kxFileTools::GetPathWithoutExtension(const kxString& path)
{
  if (EndsWithCurrentStep(path))
    return path.substr(0, path.size() - 1);
  if (EndsWithParentStep(path))
  {
    // The kept prefix includes the separator: "/a/b/.." gives "/a/", just as "/a/." does above.
    const size_t before = SeparatorBeforeParentStep(path);
    return before == kxString::npos ? kxString() : path.substr(0, before + 1);
  }
  const size_t dot = path.rfind('.');
  if (dot == kxString::npos)
    return path;
  const size_t last = path.rfind(kSeparator);
  if (last != kxString::npos && last > dot)
    return path;
  return path.substr(0, dot);
}

kxString kxFileTools::AddExtensionIfMissing(const kxString& path, const kxStringList& extensions)
{
  const kxString extension = GetExtension(path);
  // The match is exact and case-sensitive. An empty entry in the list accepts a path without
  // extension as it is; otherwise the first entry that is not empty is appended.
  for (const kxString& candidate : extensions)
    if (candidate == extension)
      return path;
  for (const kxString& candidate : extensions)
    if (!candidate.empty())
      return path + "." + candidate;
  return path;
}

kxString kxFileTools::GetRoot(const kxString& path)
{
  return IsAbsolute(path) ? GetSeparator() : kxString();
}

kxString kxFileTools::GetRelativePath(const kxString& referringFile, const kxString& targetFile)
{
  if (IsAbsolute(referringFile) != IsAbsolute(targetFile))
    return targetFile;
  // Both folders are read as if they ended with a separator, so each holds
  // one more piece than separators.
  const std::string_view from(referringFile.data(), ParentLength(referringFile));
  const std::string_view to(targetFile.data(), ParentLength(targetFile));
  // Compares only where the first separator falls, not the text before it. Two absolute paths
  // always pass, since both give 0; relative ones such as "a/x" and "ab/y" give 1 and 2, and the
  // target is returned as it is.
  if (FirstSeparator(from) != FirstSeparator(to))
    return targetFile;

  size_t fromStart = 0;
  size_t toStart = 0;
  // A start equal to the size still stands for one empty piece before the implied separator; size
  // + 1 means that the folder is used up. From "/a/b/x" to "/a/c/d/y" the root and "a" match, and
  // both starts stop at 3.
  while (fromStart <= from.size() && toStart <= to.size())
  {
    const size_t fromEnd = fromStart + FirstSeparator(from.substr(fromStart));
    const size_t toEnd = toStart + FirstSeparator(to.substr(toStart));
    if (from.substr(fromStart, fromEnd - fromStart) != to.substr(toStart, toEnd - toStart))
      break;
    fromStart = fromEnd + 1;
    toStart = toEnd + 1;
  }

  size_t upSteps = 0;
  if (fromStart <= from.size())
  {
    const std::string_view rest = from.substr(fromStart);
    // Each remaining piece costs one step up, and there is one more piece than separators. In the
    // example above "b" is left, so one step is taken and the result is "../c/d/y".
    upSteps = static_cast<size_t>(std::count(rest.begin(), rest.end(), kSeparator)) + 1;
  }
  const std::string_view down = toStart <= to.size() ? to.substr(toStart) : std::string_view();
  const std::string_view name = FileNameView(targetFile);

  kxString result;
  result.reserve(3 * upSteps + down.size() + 1 + name.size());
  for (size_t step = 0; step < upSteps; ++step)
    result += "../";
  // Tests the position rather than whether down is empty, because an empty piece that remains
  // still needs its separator.
  if (toStart <= to.size())
  {
    result.append(down);
    result += kSeparator;
  }
  result.append(name);
  return result;
}

kxString kxFileTools::ReplaceInvalidCharacters(const kxString& name, const kxString& replacement)
{
  kxString result = name;
  // Separators are replaced too, so this takes a single name and not a path. The passes run in
  // turn, so a replacement text goes through the later ones as well.
  for (const char* invalid : {"\\", "/", ":", "*", "?", "\"", "<", ">", "|"})
    result = kxReplaceAll(result, invalid, replacement);
  return result;
}

bool kxFileTools::IsSamePathText(const kxString& path1, const kxString& path2)
{
  return RemoveTrailingSeparator(ToNativePath(path1)) == RemoveTrailingSeparator(ToNativePath(path2));
}

bool kxFileTools::IsWithinFolder(const kxString& path, const kxString& folder)
{
  // Case-sensitive: so are the names of the file system.
  const kxStringList pathPieces = kxSplit(RemoveTrailingSeparator(ToNativePath(path)), GetSeparator());
  const kxStringList folderPieces =
    kxSplit(RemoveTrailingSeparator(ToNativePath(folder)), GetSeparator());
  // The size test must come first, since this form of std::equal reads as many path pieces as
  // there are folder pieces. A folder counts as within itself, unlike in IsInside.
  return folderPieces.size() <= pathPieces.size() &&
         std::equal(folderPieces.begin(), folderPieces.end(), pathPieces.begin());
}

kxString kxFileTools::GetCanonicalPath(const kxString& path)
{
  const std::string native = ToFilesystemPath(path);
  std::error_code error;
  // Every piece of the path must exist, or this reports an error. For an absolute path, ".." was
  // already resolved as text above, before any link is followed.
  const std::filesystem::path canonical = std::filesystem::canonical(native, error);
  if (error)
    ThrowWithoutDescription();
  // One place has one canonical text, without a trailing separator.
  const kxString text = FromFilesystemPath(canonical.string());
  return text.size() > 1 ? RemoveTrailingSeparator(text) : text;
}

bool kxFileTools::IsSamePath(const kxString& path1, const kxString& path2)
{
  return GetCanonicalPath(path1) == GetCanonicalPath(path2);
}

bool kxFileTools::IsInside(const kxString& path, const kxString& folder)
{
  const kxString inner = AddTrailingSeparator(GetCanonicalPath(path));
  const kxString outer = AddTrailingSeparator(GetCanonicalPath(folder));
  // The added separators keep "/a/bc" from counting as inside "/a/b". Equal places are excluded,
  // so a folder is not inside itself.
  return inner != outer && inner.compare(0, outer.size(), outer) == 0;
}

kxString kxFileTools::GetAbsolutePath(const kxString& path)
{
  // The working folder joined as it is; an empty path gives the folder.
  if (path.empty())
    return GetCurrentPath();
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(path, error);
  return error ? kxString() : FromFilesystemPath(absolute.string());
}

kxString kxFileTools::GetAbsoluteFolder(const kxString& path, const kxString& baseFolder)
{
  // A relative path joins the base folder, itself made absolute against the
  // working folder; an empty path gives the base folder.
  const std::filesystem::path native(ToNativePath(path));
  std::filesystem::path absolute = native;
  // The base folder matters only for a relative path. Dots in either part are not resolved here,
  // so "../x" stays visible in the result.
  if (!native.is_absolute())
  {
    std::error_code error;
    absolute = std::filesystem::absolute(baseFolder, error);
    if (error)
      return kxString();
    if (!native.empty())
      absolute /= native;
  }
  return AddTrailingSeparator(ToNativePath(FromFilesystemPath(absolute.string())));
}

kxString kxFileTools::GetCurrentPath()
{
  std::error_code error;
  const std::filesystem::path current = std::filesystem::current_path(error);
  return error ? kxString() : FromFilesystemPath(current.string());
}

void kxFileTools::SetCurrentPath(const kxString& path)
{
  std::error_code error;
  // The working folder belongs to the whole process, so this changes how relative paths resolve in
  // every thread. An absolute path that climbs above the root throws kxException from
  // ToFilesystemPath before the folder is entered.
  std::filesystem::current_path(ToFilesystemPath(path), error);
  if (error)
    throw kxFileException("kxFileTools::SetCurrentPath:: Could not enter folder " + path + ": " +
                          error.message());
}

kxString kxFileTools::GetMountedVolumePathFromRemotePathOSX(const kxString& path)
{
  kxLogger::LogDebug(
    "kxFileTools::GetMountedVolumePathFromRemotePathOSX: Checking mount point of smb remote file " +
    path);
  kxLogger::LogDebug(
    "kxFileTools::GetMountedVolumePathFromRemotePathOSX: Did not find mount point. => Returning " + path);
  return path;
}

kxString kxFileTools::GetRemotePathFromMountedVolumeOSX(const kxString& path)
{
  kxLogger::LogWarning("kxFileTools::GetRemotePathFromMountedVolumeOSX: Did not found remote path "
                       "for mount point. Returning " +
                       path);
  return path;
}
