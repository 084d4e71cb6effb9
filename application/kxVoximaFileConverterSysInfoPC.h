#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"
#include "kxSysInfo.h"

// The program's system information on Linux. The processor, operating-system
// and memory facts are a snapshot taken by the constructor; the process
// queries, the temporary folder and the free disk space are asked at every
// call. No query throws: a source that cannot be read gives "" or 0.
//
// Sources: sysconf and sysinfo (processors, memory), /proc/meminfo (available
// memory), /proc/cpuinfo (the first processor's model and speed),
// /etc/os-release or else /usr/lib/os-release (NAME and VERSION_ID of the
// distribution), uname (kernel release), statvfs (free space), /proc/<pid>/exe
// (the processes of this program, by executable base name; the name in
// /proc/<pid>/comm is cut short).
class kxVoximaFileConverterSysInfoPC : public kxSysInfo
{
public:
  kxVoximaFileConverterSysInfoPC();
  // Reads the distribution from the first readable of `osReleaseFiles` and
  // the processor from `cpuInfoFile` in place of the system's files.
  kxVoximaFileConverterSysInfoPC(const std::vector<kxString>& osReleaseFiles,
                                 const kxString& cpuInfoFile);
  ~kxVoximaFileConverterSysInfoPC() override;

  // Ascending; empty when this process's executable cannot be read. An
  // executable replaced since its process started still counts by its name.
  std::vector<uint32_t> GetRunningProcessIds() const override;
  uint32_t GetProcessId() const override;
  // $TMPDIR, else "/tmp", with a trailing "/".
  kxString GetTempPath() const override;
  // "" when it cannot be read.
  kxString GetProcessName() const override;
  // At least 1.
  uint32_t GetNumberOfProcessors() const override;
  // The first processor's current speed as /proc/cpuinfo reports it, rounded.
  uint32_t GetProcessorSpeed() const override;
  kxString GetProcessorInfoText() const override;
  // The first processor's model name; "Unknown" when not reported.
  kxString GetProcessorType() const override;
  // The distribution's name; "Linux" when it names none.
  kxString GetOperatingSystemName() const override;
  // The distribution's version, two blanks and the kernel release in
  // parentheses: "12  (6.1.0-18-amd64)".
  kxString GetOperatingSystemVersion() const override;
  // Always "".
  kxString GetOperatingSystemServicePack() const override;
  kxString GetOperatingSystemInfoText() const override;
  int32_t GetSystemInfoNumber1() const override;
  bool GetSystemInfoFlag1() const override;
  bool GetSystemInfoFlag2() const override;
  int32_t GetSystemInfoNumber2() const override;
  bool GetSystemInfoFlag3() const override;
  uint32_t GetTotalPhysicalMemory() const override;
  // Memory that can be given out without swapping.
  uint32_t GetAvailablePhysicalMemory() const override;
  // Free memory and free swap together.
  uint32_t GetAvailableVirtualMemory() const override;
  kxString GetGraphicsBoardName() const override;
  kxString GetGraphicsBoardVendor() const override;
  std::vector<kxString> GetSystemInfoList() const override;
  // 0 when the path's volume cannot be asked.
  uint64_t GetFreeDiskSpace(const kxString& path) const override;

  // folder + prefix + "-" + process id + "-" + counter + "." + extension, the
  // separators written also for an empty prefix or extension. The counter is
  // the one of GetUniqueFileName, so the two never give the same name.
  virtual kxString MakeUniqueFileName(const kxString& folder, const kxString& prefix,
                                      const kxString& extension) const;
  // True when `name` is a MakeUniqueFileName name with this prefix and suffix
  // whose process is not a running process of this program. The processes
  // are listed afresh at every call; when they cannot be listed, and for any
  // other name, the answer is false, so no file is taken for an ended
  // process's by mistake.
  bool IsFileOfEndedProcess(const kxString& name, const kxString& prefix,
                            const kxString& suffix) override;
  virtual bool HasSSE2() const;

private:
  uint32_t mTotalPhysicalMemory = 0;
  uint32_t mAvailablePhysicalMemory = 0;
  uint32_t mAvailableVirtualMemory = 0;
  uint32_t mNumberOfProcessors = 1;
  uint32_t mProcessorSpeed = 0;
  kxString mProcessorType;
  kxString mOperatingSystemName;
  kxString mOperatingSystemVersion;
  kxString mOperatingSystemInfoText;
  bool mHasSSE2 = false;
};
