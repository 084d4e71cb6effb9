// The copy side of kxFileTools: one file in chunks, folder trees, moves, and
// the measurements a folder copy needs.

#include "kxFileTools.h"

#include <algorithm>
#include <filesystem>
#include <functional>
#include <optional>

#include "kxException.h"
#include "kxFileException.h"
#include "kxFileIOException.h"
#include "kxFileWriter.h"
#include "kxInputFileStream64.h"
#include "kxLogger.h"
#include "kxProgress.h"
#include "kxStringConvert.h"

namespace fs = std::filesystem;

namespace
{
constexpr int64_t kChunkSize = 4000000;
constexpr uint64_t kBytesPerMegabyte = 1000000;

// Visits every entry below `folder`, each folder before what it holds, until
// `visit` answers false. Links to folders are entered only with
// `followLinks`; a dangling link is listed, not followed, so it does not end
// the walk. False when `visit` stopped it or a folder could not be listed.
bool Walk(const fs::path& folder, bool followLinks,
          const std::function<bool(const fs::directory_entry&)>& visit)
{
  // The constructor and increment report through `error`, so a folder that cannot be opened gives
  // the end iterator and the final test answers false; an empty folder leaves `error` clear and
  // gives true.
  std::error_code error;
  for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
       entry.increment(error))
  {
    if (!visit(*entry))
      return false;
    // A folder is entered only after `visit` accepted it. CopyTree counts on this order, because
    // it makes the target folder in that call and CopyOneFile makes no parents. A failed status
    // only keeps the walk from entering the entry.
    std::error_code statusError;
    const bool link = entry->is_symlink(statusError);
    const bool folderEntry = entry->is_directory(statusError);
    if (folderEntry && !statusError && (followLinks || !link) && !Walk(entry->path(), followLinks, visit))
      return false;
  }
  return !error;
}
} // namespace

bool kxFileTools::CopyFile(const kxString& source, const kxString& target)
{
  if (!Exists(source) || Exists(target))
    return false;
  const std::string nativeSource = ToFilesystemPath(source);
  const std::string nativeTarget = ToFilesystemPath(target);
  std::error_code error;
  // With copy_options::none the library refuses a target that appeared after the check above, so
  // it is reported as an error instead of being overwritten.
  fs::copy_file(nativeSource, nativeTarget, fs::copy_options::none, error);
  if (error)
    throw kxException("kxException",
                      fs::filesystem_error("copy_file", nativeSource, nativeTarget, error).what());
  return true;
}

bool kxFileTools::CopyOneFile(const kxString& source, const kxString& target,
                              const cCopyCallback& callback)
{
  if (!Exists(source) || Exists(target))
    return false;
  const kxString unreadable = "kxFileTools::CopyOneFile:: Could not read file " + source;
  const kxString unwritable = "kxFileTools::CopyOneFile:: Could not write to file " + target;
  // The source is opened first, so that no target is made for a source that
  // cannot be read.
  kxInputFileStream64 input(source, std::ios_base::in | std::ios_base::binary);
  if (input.IsFailed())
    throw kxFileException(unreadable);
  // Removed again unless committed.
  kxFileWriter output(target, kxFileWriter::ModeCreateNew);
  if (!output.IsOpen())
    throw kxFileException(unwritable);
  try
  {
    // The length is fixed here: bytes appended later are not copied, and a file that shrinks makes
    // a read come up short and fails the copy.
    input.Seek(0, 2);
    const int64_t length = input.Tell();
    if (length < 0)
      throw kxFileException(unreadable);
    input.SeekTo(0);
    std::vector<char> chunk(static_cast<size_t>(std::min(length, kChunkSize)));
    for (int64_t done = 0; done < length;)
    {
      // A file of 9,000,000 bytes goes in chunks of 4,000,000, 4,000,000 and 1,000,000. An empty
      // one skips the loop, so the callback hears nothing and an empty target is committed.
      const int64_t size = std::min(kChunkSize, length - done);
      input.Read(chunk.data(), size);
      if (input.IsFailed() || input.GetCount() != size)
        throw kxFileException(unreadable);
      if (!output.Write(chunk.data(), static_cast<size_t>(size)))
        throw kxFileException(unwritable);
      done += size;
      // Asked after the last chunk too: a refusal there still throws before Commit, so even a
      // fully written target is removed.
      if (!callback(static_cast<uint64_t>(size)))
        throw kxFileException("kxFileTools::CopyOneFile:: Copy cancelled.");
    }
    if (!output.Sync())
      kxLogger::LogWarning("kxFileTools::CopyOneFile: Could not fsync '" + target + "'");
    if (!output.Commit())
      throw kxFileException(unwritable);
  }
  catch (const kxException& e)
  {
    // Whatever fails inside the block leaves as a kxException with its description kept. Leaving
    // destroys `output` uncommitted, which removes the partial target.
    throw kxException("kxException", e.GetDescription());
  }
  catch (...)
  {
    throw kxException("kxException", "kxFileTools::CopyOneFile:: Could not copy file '" + source +
                                       "' to '" + target + "'");
  }
  std::error_code ignored;
  fs::permissions(ToFilesystemPath(target), fs::status(ToFilesystemPath(source), ignored).permissions(),
                  ignored);
  return true;
}

uint64_t kxFileTools::GetDirectorySize(const kxString& folder, uint64_t& fileCount, bool followLinks)
{
  fileCount = 0;
  if (!IsDirectory(folder))
    return 0;
  uint64_t total = 0;
  // The visitor answers true for each entry, so a false from Walk can only mean a folder that
  // could not be listed. The status follows links, so a link to a file counts with the file's size
  // whatever `followLinks` says.
  const bool walked = Walk(ToFilesystemPath(folder), followLinks, [&](const fs::directory_entry& entry) {
    std::error_code error;
    if (!fs::is_regular_file(fs::status(entry.path(), error)))
      return true;
    const uint64_t size = fs::file_size(entry.path(), error);
    if (!error)
    {
      total += size;
      ++fileCount;
    }
    return true;
  });
  if (!walked)
    throw kxFileIOException("kxFileTools::GetDirectorySize:: Could not list folder " + folder);
  return total;
}

uint64_t kxFileTools::GetDirectorySize(const kxString& folder, bool followLinks)
{
  uint64_t fileCount = 0;
  return GetDirectorySize(folder, fileCount, followLinks);
}

uint64_t kxFileTools::GetFreeSpace(const kxString& folder)
{
  try
  {
    if (!Exists(folder) && !MakePath(folder))
      return 0;
    // This overload of space throws, as Exists can; the catch turns both into 0, which CopyTree
    // takes as too little room unless the source holds no bytes.
    return fs::space(ToFilesystemPath(folder)).available;
  }
  catch (...)
  {
    return 0;
  }
}

bool kxFileTools::CopyDirectory(const kxString& source, const kxString& target,
                                const cCopyCallback& callback, int32_t overwriteMode, bool followLinks,
                                bool showProgress)
{
  uint64_t passedOver = 0;
  // The count is dropped: a folder copy that passed entries over still answers true here, while
  // MoveDirectory looks at the count before it removes anything.
  return CopyTree(source, target, callback, overwriteMode, followLinks, showProgress, passedOver);
}

bool kxFileTools::CopyDirectory(const kxString& source, const kxString& target, int32_t overwriteMode,
                                bool followLinks)
{
  return CopyDirectory(
    source, target, [](uint64_t) { return true; }, overwriteMode, followLinks, true);
}

// A move onto itself has to end before the copy: CopyTree answers true for the same folder, and
// RemoveAll would then delete the only one.
bool kxFileTools::MoveDirectory(const kxString& source, const kxString& target)
{
  // A target yet to be made is no same folder (and IsSamePath would throw).
  if (Exists(source) && Exists(target) && IsSamePath(source, target))
    return true;
  uint64_t passedOver = 0;
  if (!CopyTree(
        source, target, [](uint64_t) { return true; }, OverwriteAlways, true, true, passedOver))
    return false;
  // What could not be copied must not be lost with the source.
  if (passedOver > 0)
    return false;
  RemoveAll(source);
  return true;
}

bool kxFileTools::CopyTree(const kxString& source, const kxString& target, const cCopyCallback& callback,
                           int32_t overwriteMode, bool followLinks, bool showProgress,
                           uint64_t& passedOver)
{
  passedOver = 0;
  const kxString sourceFolder = RemoveTrailingSeparator(source);
  if (!IsDirectory(sourceFolder))
    return false;
  bool createdTarget = false;
  // The target must exist before the folder tests below, because IsSamePath and IsInside work on
  // canonical paths and those throw for a missing one.
  if (Exists(target))
  {
    if (IsSamePath(target, sourceFolder))
      return true;
  }
  else if (!MakePath(target))
  {
    return false;
  }
  else
  {
    createdTarget = true;
  }
  // Only the empty folder this call made goes again.
  const auto refuse = [&]() {
    if (createdTarget)
      Remove(target);
    return false;
  };
  if (!IsDirectory(target) || IsInside(sourceFolder, target) || IsInside(target, sourceFolder))
    return refuse();
  uint64_t fileCount = 0;
  const uint64_t total = GetDirectorySize(sourceFolder, fileCount, followLinks);
  if (total > GetFreeSpace(target))
    return refuse();

  std::optional<kxProgress> progress;
  if (showProgress)
    progress.emplace(total, "", true);
  uint64_t begun = 0;
  uint64_t filesLeft = fileCount;
  // Ends the copy, telling the callback and the progress the bytes never begun.
  const auto fail = [&]() {
    // Clamped because files may have grown since they were measured and the unsigned difference
    // would wrap. With 10,000,000 bytes measured and 4,000,000 begun the callback gets 6,000,000.
    const uint64_t rest = total > begun ? total - begun : 0;
    try
    {
      callback(rest);
      if (progress)
        progress->Increment(rest);
    }
    catch (...)
    {
    }
    return false;
  };

  const std::string nativeSource = ToFilesystemPath(sourceFolder);
  const kxString targetFolder = AddTrailingSeparator(target);
  // The walk stops at the first failure: a file that was not copied fails
  // the whole copy.
  const bool copied = Walk(nativeSource, followLinks, [&](const fs::directory_entry& entry) {
    // Exceptions, among them the one CopyOneFile throws for a cancelled copy, become a plain false
    // that stops the walk.
    try
    {
      const kxString entryPath = FromFilesystemPath(entry.path().string());
      // The cut needs a source without trailing separator: for "/a/src" (6 characters) the entry
      // "/a/src/sub/f.txt" loses its first 7 and leaves "sub/f.txt".
      const kxString targetPath = targetFolder + entryPath.substr(nativeSource.size() + 1);
      std::error_code error;
      if (fs::is_regular_file(fs::status(entry.path(), error)))
      {
        const uint64_t size = static_cast<uint64_t>(GetFileSize(entryPath));
        if (progress)
        {
          progress->SetText("Copying Directory " + sourceFolder + " to " + target + "\n" +
                            "Copying File " + FromFilesystemPath(entry.path().filename().string()) +
                            "\n" + kxToString(filesLeft) + " Files | " +
                            kxToString((total > begun ? total - begun : 0) / kBytesPerMegabyte) +
                            " MB remaining");
          progress->Increment(size);
        }
        begun += size;
        if (filesLeft > 0)
          --filesLeft;
        bool copy = true;
        if (Exists(targetPath))
        {
          // CopyOneFile refuses an existing target, so an overwrite has to remove it first. Dates
          // are whole seconds: a source changed in the same second as the target is not newer.
          copy = overwriteMode == OverwriteAlways ||
                 (overwriteMode == OverwriteIfNewer &&
                  GetDateModified(entryPath).IsLater(GetDateModified(targetPath)));
          if (copy && !Remove(targetPath))
            return fail();
        }
        // A file meant to be copied that was not fails the whole copy.
        if (copy && !CopyOneFile(entryPath, targetPath, callback))
          return false;
        // CopyOneFile gave the copy the source's bits; this adds the owner's write bit, so 0444
        // becomes 0644. A target that was kept gets it too, and a failure throws into the catch
        // below.
        fs::permissions(ToFilesystemPath(targetPath), fs::perms::owner_write, fs::perm_options::add);
      }
      else
      {
        const bool makeFolder = (followLinks && IsDirectory(entryPath)) ||
                                fs::is_symlink(entry.symlink_status()) == followLinks;
        if (!makeFolder)
          ++passedOver;
        else if (!IsDirectory(targetPath) && !MakePath(targetPath))
          return false;
      }
    }
    catch (...)
    {
      return false;
    }
    return true;
  });
  return copied ? true : fail();
}
