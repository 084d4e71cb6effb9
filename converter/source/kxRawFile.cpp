#include "kxRawFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

kxRawFile::kxRawFile(const std::string& path) : mPath(path)
{
  mDescriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (mDescriptor < 0)
    throw std::runtime_error(path + ": cannot open: " + std::strerror(errno));
  struct stat info;
  if (fstat(mDescriptor, &info) != 0 || !S_ISREG(info.st_mode))
  {
    close(mDescriptor);
    throw std::runtime_error(path + ": not a regular file");
  }
  mSize = static_cast<uint64_t>(info.st_size);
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
  auto* bytes = static_cast<uint8_t*>(target);
  uint64_t done = 0;
  while (done < size)
  {
    ssize_t count = pread(mDescriptor, bytes + done, size - done, static_cast<off_t>(offset + done));
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      throw std::runtime_error(mPath + ": cannot read: " + std::strerror(errno));
    if (count == 0)
      break;
    done += static_cast<uint64_t>(count);
  }
  return done;
}

void kxRawFile::Read(uint64_t offset, uint64_t size, void* target) const
{
  if (ReadSome(offset, size, target) != size)
    throw std::runtime_error(mPath + ": the file ends before byte " + std::to_string(offset + size) +
                             " (it has " + std::to_string(mSize) + ")");
}
