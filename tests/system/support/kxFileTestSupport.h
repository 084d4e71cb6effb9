#pragma once

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>

#include "kxException.h"
#include "kxFileException.h"

// Fixture files written and read with the standard library, so that the
// file tools under test never check themselves.

inline void kxWriteTestFile(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string kxReadTestFile(const std::string& path)
{
  std::ifstream file(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Sorted names of everything in the folder, sub-folders as "name/", the
// tree below included.
inline std::vector<std::string> kxListTree(const std::string& folder)
{
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
  {
    const std::string relative = std::filesystem::relative(entry.path(), folder).string();
    names.push_back(entry.is_directory() && !entry.is_symlink() ? relative + "/" : relative);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// Bytes 0, 1, ... 250, 0, 1, ...: a content in which every offset below 251
// can be told from its byte.
inline std::string kxPatternBytes(size_t size)
{
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i)
    bytes[i] = static_cast<char>(i % 251);
  return bytes;
}

// The description of the kxException that `call` throws, "<none>" when it
// throws none. `isFileException` tells whether it was a kxFileException.
inline std::string kxDescriptionOf(const std::function<void()>& call, bool* isFileException = nullptr)
{
  try
  {
    call();
  }
  catch (const kxFileException& e)
  {
    if (isFileException)
      *isFileException = true;
    return e.GetDescription();
  }
  catch (const kxException& e)
  {
    if (isFileException)
      *isFileException = false;
    return e.GetDescription();
  }
  return "<none>";
}

// Sets the last write (and access) time of a file.
inline bool kxSetModificationTime(const std::string& path, std::time_t seconds, long nanoseconds = 0)
{
  const timespec times[2] = {{seconds, nanoseconds}, {seconds, nanoseconds}};
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}
