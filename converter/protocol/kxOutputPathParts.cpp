/*
 * Splits output paths and finds what a folder is called now from a handle open on it, through the
 * handle's link in /proc. GetFolderName prefers the user's name, and compares device and inode to
 * tell whether a path still leads to the folder. NameFolder only edits text.
 */
#include "kxOutputPathParts.h"

#include <cctype>
#include <climits>

#include <fcntl.h>
#include <sys/stat.h>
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
  struct stat held
  {
  };
  if (fstat(folder, &held) != 0 || held.st_nlink == 0)
    return "";
  const std::string link = "/proc/self/fd/" + std::to_string(folder);
  char path[PATH_MAX];
  const ssize_t length = readlink(link.c_str(), path, sizeof path);
  // readlink cuts a long path without an error, so a result that fills the buffer may be
  // incomplete.
  if (length <= 0 || static_cast<std::size_t>(length) >= sizeof path || path[0] != '/')
    return "";
  const std::string text(path, static_cast<std::size_t>(length));
  return (text == "/" ? text : text + "/") + name;
}

std::string kxOutputPathParts::GetCurrentPath(const std::string& path)
{
  const kxOutputPathParts parts = Split(path);
  // O_PATH needs no read permission on the folder itself.
  const int folder = open(parts.mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0)
    return path;
  const std::string current = GetCurrentPath(folder, parts.mName);
  close(folder);
  return current.empty() ? path : current;
}

std::string kxOutputPathParts::GetFolderName(int folder, const std::string& named)
{
  struct stat held
  {
  };
  if (fstat(folder, &held) != 0)
    return named;
  // The trailing "/" resolves a link.
  const auto leadsThere = [&held](const std::string& path) {
    struct stat target
    {
    };
    return stat((path + "/").c_str(), &target) == 0 && target.st_dev == held.st_dev &&
           target.st_ino == held.st_ino;
  };
  if (leadsThere(named))
    return named;
  // "x" only stands in for a file name; Split takes it off again and keeps the root as "/".
  const std::string current = GetCurrentPath(folder, "x");
  if (current.empty())
    return named;
  const std::string path = Split(current).mFolder;
  // The folder may have moved again since it was read back, so the path is checked too.
  return leadsThere(path) ? path : named;
}

std::string kxOutputPathParts::NameFolder(std::string text, const std::string& handed,
                                          const std::string& name)
{
  for (std::size_t at = text.find(handed); at != std::string::npos; at = text.find(handed, at))
  {
    const std::size_t end = at + handed.size();
    // With `handed` "/proc/7/fd/3", the text "/proc/7/fd/31/a" is passed over.
    if (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end])))
    {
      at = end;
      continue;
    }
    // "/" and a path in it: one slash between them.
    const bool below = end < text.size() && text[end] == '/';
    text.replace(at, handed.size() + (below && name == "/" ? 1 : 0), name);
    // Goes on behind the inserted name, so that a name containing `handed` is not replaced again
    // without end.
    at += name.size();
  }
  return text;
}
