#include "kxMemoryLimits.h"

#include <algorithm>
#include <fstream>
#include <sstream>

#include <sys/resource.h>

namespace
{
// The files of one cgroup hierarchy that say how much memory its cgroups
// may use and use.
struct cCgroupFiles
{
  // Where the hierarchy is mounted, below the root.
  const char* mMount;
  const char* mLimit;
  const char* mUsage;
  // The memory.stat line of the inactive file cache, counting descendants.
  const char* mInactiveFile;
};

const cCgroupFiles kVersion2 = {"sys/fs/cgroup", "memory.max", "memory.current", "inactive_file"};
const cCgroupFiles kVersion1 = {"sys/fs/cgroup/memory", "memory.limit_in_bytes", "memory.usage_in_bytes",
                                "total_inactive_file"};

// A whole decimal number; false for anything else ("max", "").
bool ParseNumber(const std::string& text, uint64_t& value)
{
  if (text.empty())
    return false;
  uint64_t number = 0;
  for (const char digit : text)
    if (digit < '0' || digit > '9' || __builtin_mul_overflow(number, 10, &number) ||
        __builtin_add_overflow(number, static_cast<uint64_t>(digit - '0'), &number))
      return false;
  value = number;
  return true;
}

// The first line of a file, "" when it cannot be read.
std::string ReadFirstLine(const std::string& path)
{
  std::ifstream file(path);
  std::string line;
  std::getline(file, line);
  return line;
}

// The number after `key` on the line that starts with it and a separator
// (":" in /proc, " " in memory.stat).
bool ReadField(const std::string& path, const std::string& key, uint64_t& value)
{
  std::ifstream file(path);
  for (std::string line; std::getline(file, line);)
  {
    if (line.size() > key.size() && line.compare(0, key.size(), key) == 0 &&
        (line[key.size()] == ':' || line[key.size()] == ' '))
    {
      std::istringstream rest(line.substr(key.size() + 1));
      std::string number;
      rest >> number;
      return ParseNumber(number, value);
    }
  }
  return false;
}

// A "key: N kB" line of /proc in bytes.
bool ReadKibibytes(const std::string& path, const std::string& key, uint64_t& bytes)
{
  uint64_t kibibytes = 0;
  if (!ReadField(path, key, kibibytes) || kibibytes > UINT64_MAX / 1024)
    return false;
  bytes = kibibytes * 1024;
  return true;
}

// The limit of the cgroup at `path` of a hierarchy and of each one above
// it: each limits what all below it use together, so the nearest limit
// need not be the tightest. Inside a container the hierarchy may show the
// container's own cgroup as its root, below the path the process is in:
// levels without files are passed by.
void AddCgroupLimits(const std::string& root, const cCgroupFiles& files, std::string path,
                     std::vector<kxMemoryLimits::cLimit>& limits)
{
  if (path.empty() || path[0] != '/')
    return;
  for (;;)
  {
    const std::string folder = root + "/" + files.mMount + (path == "/" ? "" : path) + "/";
    uint64_t limit = 0;
    if (ParseNumber(ReadFirstLine(folder + files.mLimit), limit))
    {
      uint64_t usage = 0;
      uint64_t inactiveFile = 0;
      ParseNumber(ReadFirstLine(folder + files.mUsage), usage);
      ReadField(folder + "memory.stat", files.mInactiveFile, inactiveFile);
      const uint64_t used = usage - std::min(usage, inactiveFile);
      limits.push_back({kxMemoryLimits::cCounts::Memory, limit > used ? limit - used : 0,
                        "the limit of memory cgroup " + path});
    }
    if (path == "/")
      return;
    const std::size_t slash = path.rfind('/');
    path = slash == 0 ? "/" : path.substr(0, slash);
  }
}

// A resource limit of the process less what it uses of it, read from
// `usedKey` of its status.
void AddProcessLimit(int resource, kxMemoryLimits::cCounts counts, const std::string& status,
                     const char* usedKey, const char* name, std::vector<kxMemoryLimits::cLimit>& limits)
{
  rlimit limit{};
  if (getrlimit(resource, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
    return;
  uint64_t used = 0;
  ReadKibibytes(status, usedKey, used);
  limits.push_back({counts, limit.rlim_cur > used ? limit.rlim_cur - used : 0, name});
}
} // namespace

std::vector<kxMemoryLimits::cLimit> kxMemoryLimits::Read(const std::string& root)
{
  std::vector<cLimit> limits;
  uint64_t available = 0;
  if (ReadKibibytes(root + "/proc/meminfo", "MemAvailable", available))
    limits.push_back({cCounts::Memory, available, ""});

  // Lines "hierarchy:controllers:path"; version 2 has hierarchy 0 and no
  // controllers.
  std::ifstream groups(root + "/proc/self/cgroup");
  for (std::string line; std::getline(groups, line);)
  {
    const std::size_t first = line.find(':');
    const std::size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos)
      continue;
    const std::string controllers = "," + line.substr(first + 1, second - first - 1) + ",";
    const std::string path = line.substr(second + 1);
    if (line.compare(0, first, "0") == 0 && controllers == ",,")
      AddCgroupLimits(root, kVersion2, path, limits);
    else if (controllers.find(",memory,") != std::string::npos)
      AddCgroupLimits(root, kVersion1, path, limits);
  }

  const std::string status = root + "/proc/self/status";
  AddProcessLimit(RLIMIT_AS, cCounts::AddressSpace, status, "VmSize", "the address-space limit", limits);
  AddProcessLimit(RLIMIT_DATA, cCounts::Data, status, "VmData", "the data-size limit", limits);
  return limits;
}
