#pragma once

#include <cstdint>
#include <string>
#include <vector>

// What the process may still take under each limit set on it: the memory
// the system has available, the limit of every memory cgroup above it
// (version 2 or version 1, the nearest up to the root of the hierarchy) and
// its address-space and data-size limits, each less what the process, or
// the cgroup, already uses of it.
class kxMemoryLimits
{
public:
  enum class cCounts
  {
    // Pages in use: the system's available memory and the cgroups.
    Memory,
    // Every mapping, reserved or in use (RLIMIT_AS).
    AddressSpace,
    // Private writable mappings and the heap (RLIMIT_DATA).
    Data
  };

  struct cLimit
  {
    cCounts mCounts = cCounts::Memory;
    // Bytes left under the limit.
    uint64_t mLeft = 0;
    // Names the limit in messages ("the limit of memory cgroup /batch/job");
    // "" for the system's available memory.
    std::string mName;
  };

  // The limits in force, read from /proc and /sys below `root` ("" for the
  // system's own; a test points it at a folder holding proc/meminfo,
  // proc/self/cgroup, proc/self/status and sys/fs/cgroup/...). A cgroup's
  // use leaves out the file cache it would drop first (inactive_file), as
  // the kernel reclaims that before it runs out.
  static std::vector<cLimit> Read(const std::string& root = "");
};
