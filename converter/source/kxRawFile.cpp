/*
 * Holds one descriptor for the object's life and reads byte ranges at explicit offsets. Read
 * builds on ReadSome, which builds on ReadSomeOrFail: the lowest reports failure as -1, the middle
 * one throws on it but lets a short count through, and Read throws on a short count too.
 */
#include "kxRawFile.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "kxRegularFile.h"
#include "kxStringTools.h"

kxRawFile::cOpenFailure::cOpenFailure(const std::string& text, int error)
  : std::runtime_error(text), mError(error)
{
}

kxRawFile::kxRawFile(const std::string& path) : mPath(path)
{
  mDescriptor = kxRegularFile::Open(path, &mSize);
  if (mDescriptor < 0)
  {
    // Copied first, since building the message may change errno.
    const int error = errno;
    throw cOpenFailure(error == EINVAL ? path + " is not a regular file"
                                       : path + " cannot be opened: " + kxGetSystemErrorText(error),
                       error);
  }
}

kxRawFile::~kxRawFile()
{
  close(mDescriptor);
}

const std::string& kxRawFile::GetPath() const
{
  return mPath;
}

uint64_t kxRawFile::GetSize() const
{
  return mSize;
}

int64_t kxRawFile::ReadSomeOrFail(uint64_t offset, void* target, uint64_t size) const
{
  auto* bytes = static_cast<uint8_t*>(target);
  uint64_t done = 0;
  // pread may return fewer bytes than asked, so the loop goes on at offset + done until `size` is
  // reached or a count of 0 marks the file's end; in a file of 100 bytes, 30 asked for at 80 yield
  // 20.
  while (done < size)
  {
    const ssize_t count =
      pread(mDescriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR)
      continue;
    // errno is left for the caller; bytes read before the failure are not reported.
    if (count < 0)
      return -1;
    if (count == 0)
      break;
    done += static_cast<uint64_t>(count);
  }
  return static_cast<int64_t>(done);
}

uint64_t kxRawFile::ReadSome(uint64_t offset, void* target, uint64_t size) const
{
  const int64_t count = ReadSomeOrFail(offset, target, size);
  if (count < 0)
    throw std::runtime_error(mPath + " cannot be read at byte " + std::to_string(offset) + ": " +
                             kxGetSystemErrorText(errno));
  return static_cast<uint64_t>(count);
}

void kxRawFile::Read(uint64_t offset, void* target, uint64_t size) const
{
  if (ReadSome(offset, target, size) != size)
    throw std::runtime_error(mPath + " is cut short: the " + std::to_string(size) + " bytes at byte " +
                             std::to_string(offset) + " lie past its end");
}

void kxRawFile::Prefetch(uint64_t offset, uint64_t size) const
{
  // Only a hint, so its result is ignored. A size of 0 means up to the file's end.
  posix_fadvise(mDescriptor, static_cast<off_t>(offset), static_cast<off_t>(size), POSIX_FADV_WILLNEED);
}
