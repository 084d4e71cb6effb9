#include "kxOutputPathParts.h"

#include <climits>

#include <fcntl.h>
#include <unistd.h>

kxOutputPathParts kxOutputPathParts::Split(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos)
    return {".", path};
  return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

std::string kxOutputPathParts::GetCurrentPath(int folder, const std::string& name)
{
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  char path[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path || path[0] != '/')
    return "";
  const std::string text(path, static_cast<std::size_t>(length));
  return (text == "/" ? text : text + "/") + name;
}

std::string kxOutputPathParts::GetCurrentPath(const std::string& path)
{
  const kxOutputPathParts parts = Split(path);
  const int folder = open(parts.mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return path;
  const std::string current = GetCurrentPath(folder, parts.mName);
  close(folder);
  return current.empty() ? path : current;
}
