#pragma once

// Shared by the lock tests and kxLockHelper, the program that plays the other
// process.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include <gmock/gmock.h>

#include "kxException.h"
#include "kxFileHandleException.h"
#include "kxFileLockHandle.h"
#include "kxMockEnv.h"
#include "kxTestSysInfo.h"

// The two lock kinds under short names, for the tests' tables.
inline constexpr int32_t kWrite = kxFileHandle::WriteLock;
inline constexpr int32_t kRead = kxFileHandle::ReadLock;

// Makes the environment's system information report this process's real id,
// as the lock names need it.
inline void kxInstallLockTestEnvironment()
{
  ON_CALL(kxInstallMockEnvFactory(), CreateSysInfo()).WillByDefault([] {
    auto id = static_cast<uint32_t>(getpid());
    return new kxTestSysInfo(id, {id});
  });
}

// Gives a file or folder a modification time `ageMs` before the present
// (after it for a negative age).
inline bool kxAgePath(const std::string& path, int64_t ageMs)
{
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  int64_t nanoseconds = static_cast<int64_t>(now.tv_sec) * 1000000000 + now.tv_nsec - ageMs * 1000000;
  timespec times[2];
  times[0].tv_sec = times[1].tv_sec = static_cast<time_t>(nanoseconds / 1000000000);
  times[0].tv_nsec = times[1].tv_nsec = static_cast<long>(nanoseconds % 1000000000);
  return utimensat(AT_FDCWD, path.c_str(), times, 0) == 0;
}

// "" when a handle on `target` was acquired (and is released again), else
// the text of its error.
inline std::string kxRefusalOf(const std::string& target, int32_t mode)
{
  try
  {
    kxFileLockHandle lock(target, mode);
    return "";
  }
  catch (const kxException& e)
  {
    return e.GetDescription();
  }
}

struct kxContentionResult
{
  int mAcquired = 0;
  int mOverlaps = 0;
};

// Tries the write lock on `target` `rounds` times, pausing briefly between
// tries so that a contender gets its turns. Inside each hold it creates
// `marker` exclusively and removes it again: a marker that is there already
// means that another holder got in at the same time.
inline kxContentionResult kxContendForWriteLock(const std::string& target, const std::string& marker,
                                                int rounds)
{
  kxContentionResult result;
  for (int round = 0; round < rounds; ++round)
  {
    try
    {
      kxFileLockHandle lock(target, kxFileHandle::WriteLock);
      ++result.mAcquired;
      int descriptor = open(marker.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
      if (descriptor < 0)
      {
        ++result.mOverlaps;
        continue;
      }
      close(descriptor);
      std::this_thread::sleep_for(std::chrono::microseconds(200));
      unlink(marker.c_str());
    }
    catch (const kxFileHandleException&)
    {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(300));
  }
  return result;
}
