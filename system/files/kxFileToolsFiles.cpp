// The file-system side of kxFileTools: queries, listings, creating, removing
// and renaming, and whole-file reads and writes.

#include "kxFileTools.h"

#include <ctime>
#include <filesystem>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxException.h"
#include "kxFileException.h"
#include "kxFileWriter.h"
#include "kxInputFileStream64.h"
#include "kxLogger.h"

namespace fs = std::filesystem;

namespace
{
// Only a definite "nothing there" counts as missing, a dangling link included. A path that cannot
// be examined gives false, so ReadWholeFile does not report it as not found.
bool IsMissing(const std::string& nativePath)
{
  std::error_code error;
  return fs::status(nativePath, error).type() == fs::file_type::not_found;
}

// The names of the entries of `folder` whose status (links followed) is a
// folder or, without `wantFolders`, a regular file. Entries whose status
// cannot be read (dangling links) are skipped.
std::list<kxString> ListFolder(const kxString& folder, bool wantFolders)
{
  std::list<kxString> names;
  if (!kxFileTools::IsDirectory(folder))
    return names;
  std::error_code error;
  fs::directory_iterator entry(kxFileTools::ToFilesystemPath(folder), error);
  for (; !error && entry != fs::directory_iterator(); entry.increment(error))
  {
    // A separate code, because the loop tests `error` and one bad entry must not end the listing.
    std::error_code statusError;
    const fs::file_status status = fs::status(entry->path(), statusError);
    if (statusError)
      continue;
    if (wantFolders ? fs::is_directory(status) : fs::is_regular_file(status))
      names.push_back(kxFileTools::FromFilesystemPath(entry->path().filename().string()));
  }
  return names;
}

// The whole file into `text`; the texts name `operation`.
void ReadWholeFile(const char* operation, const kxString& path, kxString& text)
{
  const kxString prefix = kxString("kxFileTools::") + operation + ":: ";
  if (IsMissing(kxFileTools::ToFilesystemPath(path)))
    throw kxFileException(prefix + "File " + path + " not found");
  const kxString unreadable = prefix + "Could not read file " + path;
  kxInputFileStream64 stream(path, std::ios_base::in | std::ios_base::binary);
  if (stream.IsFailed())
    throw kxFileException(unreadable);
  stream.Seek(0, 2);
  const int64_t size = stream.Tell();
  if (size < 0)
    throw kxFileException(unreadable);
  stream.SeekTo(0);
  // Read fills the buffer in place, so it is sized first; the caller's old text is gone even when
  // the read then fails. Bytes appended to the file after the size was taken are not read.
  text.assign(static_cast<size_t>(size), '\0');
  stream.Read(text.data(), size);
  // With 100 bytes expected and 60 delivered, an end of file gives a text of 60.
  if (stream.GetCount() < size)
  {
    // A file that shrank meanwhile gives what it still holds; a failed read
    // gives nothing rather than a text with a hole.
    if (!stream.IsEof())
      throw kxFileException(unreadable);
    text.resize(static_cast<size_t>(stream.GetCount()));
  }
  stream.Close();
}

// Replaces the file only by complete, synced content: a crash or a full disk
// on the way leaves the old file as it was. A link is followed to the file it
// names, which is replaced; what is no file (a device, a pipe) is written in
// place.
void WriteWholeFile(const kxString& path, const void* data, size_t size)
{
  kxString target = path;
  kxFileWriter::cMode mode = kxFileWriter::ModeReplaceOnCommit;
  const std::string nativePath = kxFileTools::ToFilesystemPath(path);
  std::error_code error;
  const fs::file_status status = fs::status(nativePath, error);
  // Replacing under the link's own name would put a file where the link was, so the file it
  // finally leads to is replaced. If that cannot be resolved, the given path is used.
  if (fs::is_regular_file(status) && fs::is_symlink(fs::symlink_status(nativePath, error)))
  {
    const fs::path resolved = fs::canonical(nativePath, error);
    if (!error)
      target = kxFileTools::FromFilesystemPath(resolved.string());
  }
  else if (fs::exists(status) && !fs::is_regular_file(status) && !fs::is_directory(status))
    mode = kxFileWriter::ModeTruncate;
  kxFileWriter writer(target, mode);
  if (!writer.IsOpen())
    throw kxException("kxException", "kxFileTools::WriteStringIntoFile:: Could not open file " + path);
  // The answer of Write is not tested here; Commit has to answer false after a failed write for
  // the error to surface.
  writer.Write(data, size);
  if (!writer.Commit())
    throw kxException("kxException",
                      "kxFileTools::WriteStringIntoFile:: Could not write to file " + path);
}
} // namespace

bool kxFileTools::Exists(const kxString& path)
{
  std::error_code error;
  const fs::file_status status = fs::status(ToFilesystemPath(path), error);
  // Tested before `error`, which the library may set for a missing path too. What remains, such as
  // a parent folder that may not be searched, throws instead of passing for absent.
  if (status.type() == fs::file_type::not_found)
    return false;
  if (error)
    throw kxException("kxException", "");
  return true;
}

// Library errors give false, but ToFilesystemPath still throws for a path such as "/..", here and
// in the other functions that call it without a catch.
bool kxFileTools::IsDirectory(const kxString& path)
{
  std::error_code error;
  return fs::is_directory(ToFilesystemPath(path), error);
}

bool kxFileTools::IsRegularFile(const kxString& path)
{
  std::error_code error;
  return fs::is_regular_file(ToFilesystemPath(path), error);
}

bool kxFileTools::IsEmpty(const kxString& path)
{
  std::error_code error;
  const bool empty = fs::is_empty(ToFilesystemPath(path), error);
  return empty && !error;
}

int64_t kxFileTools::GetFileSize(const kxString& path)
{
  const std::string nativePath = ToFilesystemPath(path);
  std::error_code error;
  const uintmax_t size = fs::file_size(nativePath, error);
  // Tested before the conversion, since on an error the library returns the largest uintmax_t,
  // which would come out as -1.
  if (error)
    throw kxException("kxException", fs::filesystem_error("file_size", nativePath, error).what());
  return static_cast<int64_t>(size);
}

kxTimeInfo kxFileTools::GetDateModified(const kxString& path)
{
  // Whole seconds, as before; stat gives them in the time base of SetLocalTime.
  struct stat status = {};
  if (::stat(ToFilesystemPath(path).c_str(), &status) != 0)
    throw kxFileException("kxFileTools::GetDateModified:: File " + path + " not found");
  kxTimeInfo modified;
  // The seconds are scaled by 1000 and the fraction that st_mtim carries is dropped, so two writes
  // within one second give equal dates.
  modified.SetLocalTime(static_cast<int64_t>(status.st_mtim.tv_sec) * 1000);
  return modified;
}

void kxFileTools::SetCurrentDate(const kxString& path)
{
  const std::string nativePath = ToFilesystemPath(path);
  const std::time_t now = std::time(nullptr);
  struct stat status = {};
  bool failed = ::stat(nativePath.c_str(), &status) != 0;
  // A file already written in this second is left alone, as GetDateModified would show no
  // difference. Otherwise the explicit time needs the file's owner or a privileged process; write
  // permission alone is not enough.
  if (!failed && status.st_mtim.tv_sec != now)
  {
    // The access time stays; the write time becomes this whole second.
    const struct timespec times[2] = {{0, UTIME_OMIT}, {now, 0}};
    failed = ::utimensat(AT_FDCWD, nativePath.c_str(), times, 0) != 0;
  }
  if (failed)
    throw kxFileException("kxFileTools::SetCurrentDate:: File " + path + " not found");
}

uint16_t kxFileTools::GetPermissions(const kxString& path)
{
  const std::string nativePath = ToFilesystemPath(path);
  std::error_code error;
  const fs::file_status status = fs::status(nativePath, error);
  if (error)
    throw kxFileException("kxFileTools::GetPermissions:: File " + path + " not found");
  // The mask keeps the set-user-ID, set-group-ID and sticky bits beside the nine access bits, so
  // the value can exceed 0777.
  return static_cast<uint16_t>(status.permissions() & fs::perms::mask);
}

bool kxFileTools::HasPermissions(const kxString& path, uint16_t mask)
{
  // One common bit is enough: mode 0640 with mask 0222 leaves 0200, so IsWritable is true although
  // only the owner may write. HasAccess answers for this process.
  return (GetPermissions(path) & mask) != 0;
}

bool kxFileTools::IsReadable(const kxString& path)
{
  return HasPermissions(path, 0444);
}

bool kxFileTools::IsWritable(const kxString& path)
{
  return HasPermissions(path, 0222);
}

bool kxFileTools::HasAccess(const kxString& path, int32_t access)
{
  // AccessRead | AccessWrite is 6 and becomes R_OK | W_OK, which the kernel grants only together.
  // Without a known bit only existence is asked.
  const int mode = ((access & AccessRead) ? R_OK : 0) | ((access & AccessWrite) ? W_OK : 0) |
                   ((access & AccessExecute) ? X_OK : 0);
  return ::access(ToFilesystemPath(path).c_str(), mode == 0 ? F_OK : mode) == 0;
}

kxFileTools::cIdentity kxFileTools::GetIdentity(const kxString& path)
{
  cIdentity identity;
  struct stat info;
  // lstat looks at a link itself, so a dangling one exists here while Exists says no. Any failure,
  // not only a missing path, gives the empty identity.
  if (::lstat(ToFilesystemPath(path).c_str(), &info) != 0)
    return identity;
  identity.mExists = true;
  identity.mDevice = static_cast<uint64_t>(info.st_dev);
  identity.mInode = static_cast<uint64_t>(info.st_ino);
  return identity;
}

std::list<kxString> kxFileTools::GetFiles(const kxString& folder)
{
  return ListFolder(folder, false);
}

std::list<kxString> kxFileTools::GetDirectories(const kxString& folder)
{
  return ListFolder(folder, true);
}

bool kxFileTools::MakeDirectory(const kxString& folder)
{
  std::error_code error;
  const bool created = fs::create_directory(ToFilesystemPath(folder, true), error);
  return created && !error;
}

bool kxFileTools::MakePath(const kxString& folder)
{
  std::error_code error;
  // False both for a failure and for a path that was complete already, which is why GetFreeSpace
  // and CopyTree test for the folder first.
  const bool created =
    fs::create_directories(ToFilesystemPath(RemoveTrailingSeparator(folder), true), error);
  return created && !error;
}

bool kxFileTools::MakeFile(const kxString& path)
{
  kxFileWriter writer(path, kxFileWriter::ModeCreateNew);
  // Committing without a write keeps the new empty file; an uncommitted writer would remove it.
  return writer.Commit();
}

bool kxFileTools::Remove(const kxString& path)
{
  std::error_code error;
  // A link is removed, not what it names. A missing path gives false without an error.
  const bool removed = fs::remove(ToFilesystemPath(path), error);
  return removed && !error;
}

bool kxFileTools::RemoveAll(const kxString& path)
{
  std::error_code error;
  // Links below the path are removed without being followed. A failure may come after part of the
  // tree has gone.
  fs::remove_all(ToFilesystemPath(path), error);
  return !error;
}

bool kxFileTools::Rename(const kxString& oldPath, const kxString& newPath)
{
  const std::string nativeOld = ToFilesystemPath(oldPath);
  const std::string nativeNew = ToFilesystemPath(newPath);
  std::error_code error;
  fs::rename(nativeOld, nativeNew, error);
  if (error)
  {
    kxLogger::LogWarning(fs::filesystem_error("rename", nativeOld, nativeNew, error).what());
    return false;
  }
  return true;
}

bool kxFileTools::SetHidden(const kxString& path)
{
  return !IsMissing(ToFilesystemPath(path));
}

bool kxFileTools::CanOpenForWriting(const kxString& path)
{
  return kxFileWriter(path, kxFileWriter::ModeTruncate).IsOpen();
}

bool kxFileTools::IsDirectoryWritable(const kxString& folder)
{
  try
  {
    if (!IsDirectory(folder))
      return false;
    // A probe of its own name, removed when it goes out of scope: a file of
    // the user's is never opened.
    const kxFileWriter probe(AddTrailingSeparator(folder) + "VoximaTestFile",
                             kxFileWriter::ModeReplaceOnCommit);
    return probe.IsOpen();
  }
  catch (...)
  {
    return false;
  }
}

void kxFileTools::ReadFileIntoString(const kxString& path, kxString& text)
{
  ReadWholeFile("ReadFileIntoString", path, text);
  // The bytes "ab", NUL, "cd" become "ab" here, while ReadBinaryFileIntoString keeps all 5.
  const size_t end = text.find('\0');
  if (end != kxString::npos)
    text.resize(end);
}

void kxFileTools::ReadBinaryFileIntoString(const kxString& path, kxString& text)
{
  ReadWholeFile("ReadBinaryFileIntoString", path, text);
}

void kxFileTools::WriteStringIntoFile(const kxString& path, const kxString& text)
{
  WriteWholeFile(path, text.data(), text.size());
}

void kxFileTools::WriteStringIntoFile(const kxString& path, const std::vector<uint8_t>& bytes)
{
  WriteWholeFile(path, bytes.data(), bytes.size());
}
