#include "kxFileWriter.h"

#include <cerrno>
#include <cstdio>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxFileTools.h"
#include "kxPrivateFile.h"

namespace
{
// Names tried before giving up on a unique temporary: a clash is already
// unlikely with 64 random bits.
constexpr int kTemporaryAttempts = 16;

int OpenForWriting(const std::string& nativePath, int flags, mode_t permissionLimit)
{
  int descriptor = -1;
  do
    descriptor = ::open(nativePath.c_str(), O_WRONLY | O_CLOEXEC | flags, 0666 & permissionLimit);
  while (descriptor < 0 && errno == EINTR);
  return descriptor;
}

// Flushes the folder that holds `nativePath`, so that a rename in it lasts.
void SyncFolderOf(const std::string& nativePath)
{
  const size_t slash = nativePath.rfind('/');
  const std::string folder =
    slash == std::string::npos ? std::string(".") : nativePath.substr(0, slash == 0 ? 1 : slash);
  const int descriptor = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (descriptor >= 0)
  {
    ::fsync(descriptor);
    ::close(descriptor);
  }
}

std::string MakeTemporaryName(const std::string& nativePath)
{
  static thread_local std::mt19937_64 generator{std::random_device{}()};
  char suffix[32];
  std::snprintf(suffix, sizeof(suffix), ".tmp-%016llx", static_cast<unsigned long long>(generator()));
  return nativePath + suffix;
}
} // namespace

kxFileWriter::kxFileWriter(const kxString& path, cMode mode, mode_t permissionLimit)
  : mPath(kxFileTools::ToFilesystemPath(path)), mMode(mode)
{
  switch (mode)
  {
  case ModeTruncate:
    mWrittenPath = mPath;
    mDescriptor = OpenForWriting(mPath, O_CREAT | O_TRUNC, permissionLimit);
    break;
  case ModeCreateNew:
    mWrittenPath = mPath;
    mDescriptor = OpenForWriting(mPath, O_CREAT | O_EXCL, permissionLimit);
    break;
  case ModeAppendPrivate:
    // An appended file is never the writer's to remove.
    mDescriptor = kxPrivateFile::OpenForAppending(mPath);
    break;
  case ModeReplaceOnCommit:
  case ModeCreateOnCommit:
  case ModeReplacePrivate:
  {
    // A replaced file keeps its permissions. A link is replaced, never
    // followed; a folder, a device or a file without write permission is
    // not replaced at all (the writer does not open).
    const bool isPrivate = mode == ModeReplacePrivate;
    struct stat existing = {};
    const bool exists = mode != ModeCreateOnCommit && ::lstat(mPath.c_str(), &existing) == 0;
    const bool regular = exists && S_ISREG(existing.st_mode);
    if (isPrivate && exists && !kxPrivateFile::IsOwnRegularFile(existing))
      break;
    if (exists && !S_ISLNK(existing.st_mode) && (!regular || ::access(mPath.c_str(), W_OK) != 0))
      break;
    for (int attempt = 0; attempt < kTemporaryAttempts && mDescriptor < 0; ++attempt)
    {
      mWrittenPath = MakeTemporaryName(mPath);
      mDescriptor = isPrivate
                      ? kxPrivateFile::CreateNew(mWrittenPath)
                      : OpenForWriting(mWrittenPath, O_CREAT | O_EXCL | O_NOFOLLOW, permissionLimit);
      if (mDescriptor < 0 && errno != EEXIST)
        break;
    }
    if (regular && !isPrivate && mDescriptor >= 0)
      ::fchmod(mDescriptor, existing.st_mode & permissionLimit & 07777);
    break;
  }
  }
  if (mDescriptor < 0)
    mWrittenPath.clear();
}

kxFileWriter::~kxFileWriter()
{
  Discard();
}

bool kxFileWriter::IsOpen() const
{
  return mDescriptor >= 0;
}

bool kxFileWriter::Write(const void* data, size_t size)
{
  const char* bytes = static_cast<const char*>(data);
  while (IsOpen() && !mFailed && size > 0)
  {
    const ssize_t written = ::write(mDescriptor, bytes, size);
    if (written < 0 && errno == EINTR)
      continue;
    if (written <= 0)
    {
      mFailed = true;
      break;
    }
    bytes += written;
    size -= static_cast<size_t>(written);
  }
  return IsOpen() && !mFailed;
}

bool kxFileWriter::Sync()
{
  return IsOpen() && ::fsync(mDescriptor) == 0;
}

bool kxFileWriter::Commit()
{
  if (!IsOpen())
    return false;
  // What replaces a file is on the disk before it takes the file's name.
  const bool replacing =
    mMode == ModeReplaceOnCommit || mMode == ModeCreateOnCommit || mMode == ModeReplacePrivate;
  if (replacing && !mFailed && ::fsync(mDescriptor) != 0)
    mFailed = true;
  // The descriptor is gone after close whatever it reports.
  const bool closed = ::close(mDescriptor) == 0;
  mDescriptor = -1;
  bool committed = closed && !mFailed;
  if (committed && mMode == ModeCreateOnCommit)
  {
    // link() fails when the name is taken, so the first writer wins.
    committed = ::link(mWrittenPath.c_str(), mPath.c_str()) == 0;
    mFoundExistingFile = !committed && errno == EEXIST;
    if (!committed && !mFoundExistingFile)
      committed = std::rename(mWrittenPath.c_str(), mPath.c_str()) == 0;
    else if (committed)
      ::unlink(mWrittenPath.c_str());
  }
  else if (committed && (mMode == ModeReplaceOnCommit || mMode == ModeReplacePrivate))
    committed = std::rename(mWrittenPath.c_str(), mPath.c_str()) == 0;
  if (committed && replacing)
    SyncFolderOf(mPath);
  if (committed || mMode == ModeTruncate)
    mWrittenPath.clear();
  Discard();
  return committed;
}

bool kxFileWriter::FoundExistingFile() const
{
  return mFoundExistingFile;
}

void kxFileWriter::Discard()
{
  if (IsOpen())
  {
    ::close(mDescriptor);
    mDescriptor = -1;
  }
  if (mMode != ModeTruncate && !mWrittenPath.empty())
    ::unlink(mWrittenPath.c_str());
  mWrittenPath.clear();
}
