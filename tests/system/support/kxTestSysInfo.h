#pragma once

#include <cstdint>
#include <utility>
#include <vector>

#include "kxSysInfo.h"

// System information with facts chosen by the test: a process id and the
// list of running processes of the program; every other query answers a
// fixed value.
class kxTestSysInfo : public kxSysInfo
{
public:
  kxTestSysInfo(uint32_t processId, std::vector<uint32_t> runningProcessIds)
    : mProcessId(processId), mRunning(std::move(runningProcessIds))
  {
  }

  // Changes what later listings report.
  void SetRunning(std::vector<uint32_t> ids) { mRunning = std::move(ids); }
  int GetListingCount() const { return mListingCount; }

  std::vector<uint32_t> GetRunningProcessIds() const override
  {
    ++mListingCount;
    return mRunning;
  }
  uint32_t GetProcessId() const override { return mProcessId; }
  kxString GetTempPath() const override { return "/tmp/"; }
  kxString GetProcessName() const override { return "VoximaFileConverter"; }
  uint32_t GetNumberOfProcessors() const override { return 4; }
  uint32_t GetProcessorSpeed() const override { return 3000; }
  kxString GetProcessorInfoText() const override { return "Unknown"; }
  kxString GetProcessorType() const override { return "Unknown"; }
  kxString GetOperatingSystemName() const override { return "Linux"; }
  kxString GetOperatingSystemVersion() const override { return "6"; }
  kxString GetOperatingSystemServicePack() const override { return ""; }
  kxString GetOperatingSystemInfoText() const override { return "Unknown"; }
  int32_t GetSystemInfoNumber1() const override { return 128; }
  bool GetSystemInfoFlag1() const override { return false; }
  bool GetSystemInfoFlag2() const override { return false; }
  int32_t GetSystemInfoNumber2() const override { return 0; }
  bool GetSystemInfoFlag3() const override { return false; }
  uint32_t GetTotalPhysicalMemory() const override { return 16384; }
  uint32_t GetAvailablePhysicalMemory() const override { return 8192; }
  uint32_t GetAvailableVirtualMemory() const override { return 8192; }
  kxString GetGraphicsBoardName() const override { return ""; }
  kxString GetGraphicsBoardVendor() const override { return ""; }
  std::vector<kxString> GetSystemInfoList() const override { return {}; }
  uint64_t GetFreeDiskSpace(const kxString&) const override { return 1024; }

private:
  uint32_t mProcessId;
  std::vector<uint32_t> mRunning;
  mutable int mListingCount = 0;
};
