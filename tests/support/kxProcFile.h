#pragma once

#include <string>

#include <fcntl.h>
#include <unistd.h>

// Writes a control file of /proc (a namespace's id maps, its setgroups) in
// one write, as the kernel asks; false when it refuses.
inline bool kxWriteProcFile(const char* path, const std::string& text)
{
  const int file = ::open(path, O_WRONLY | O_CLOEXEC);
  const bool written =
    file >= 0 && ::write(file, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  if (file >= 0)
    ::close(file);
  return written;
}
