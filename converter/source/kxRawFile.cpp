#include "kxRawFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "kxReadFileAt.h"
#include "kxRegularFile.h"

kxRawFile::kxRawFile(const std::string& path) : mPath(path)
{
  mDescriptor = kxRegularFile::Open(path, &mSize);
  if (mDescriptor < 0)
    throw std::runtime_error(errno == EINVAL ? path + ": not a regular file"
                                             : path + ": cannot open: " + std::strerror(errno));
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

uint64_t kxRawFile::ReadSome(uint64_t offset, uint64_t size, void* target) const
{
  const int64_t count = kxReadFileAt(mDescriptor, offset, target, size);
  if (count < 0)
    throw std::runtime_error(mPath + ": cannot read: " + std::strerror(errno));
  return static_cast<uint64_t>(count);
}

void kxRawFile::Read(uint64_t offset, uint64_t size, void* target) const
{
  if (ReadSome(offset, size, target) != size)
    throw std::runtime_error(mPath + ": the file ends before byte " + std::to_string(offset + size) +
                             " (it has " + std::to_string(mSize) + ")");
}
