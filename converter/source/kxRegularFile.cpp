/*
 * Opens first and then asks fstat about the descriptor, so that the check and the reads concern
 * the same file. ReadAll by path passes Open's result on, and -1 becomes its failure.
 */
#include "kxRegularFile.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

int kxRegularFile::Open(const std::string& path, uint64_t* size)
{
  const int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (descriptor < 0)
    return -1;
  struct stat info;
  if (fstat(descriptor, &info) == 0 && S_ISREG(info.st_mode))
  {
    if (size)
      *size = static_cast<uint64_t>(info.st_size);
    return descriptor;
  }
  close(descriptor);
  // Set after close, which may itself change errno.
  errno = EINVAL;
  return -1;
}

bool kxRegularFile::ReadAll(const std::string& path, uint64_t maxBytes, std::string& text)
{
  return ReadAll(Open(path), maxBytes, text);
}

bool kxRegularFile::ReadAll(int descriptor, uint64_t maxBytes, std::string& text)
{
  text.clear();
  if (descriptor < 0)
    return false;
  char buffer[65536];
  ssize_t count = 0;
  while (text.size() <= maxBytes && (count = read(descriptor, buffer, sizeof buffer)) != 0)
  {
    if (count < 0 && errno == EINTR)
      continue;
    if (count < 0)
      break;
    text.append(buffer, static_cast<size_t>(count));
  }
  close(descriptor);
  // A count of 0 means the end was reached; a positive one means the limit stopped the loop, a
  // negative one a read error.
  if (count != 0 || text.size() > maxBytes)
  {
    text.clear();
    return false;
  }
  return true;
}
