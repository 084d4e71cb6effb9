#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

// Facts about the machine and the running process. Callers get a new object
// from the environment's factory, ask it and delete it; one object is used by
// one thread at a time.
//
// Besides the queries the base names files uniquely per process and call
// (GetUniqueFileName) and tells whether such a file was left by a process of
// this program that has ended (IsFileOfEndedProcess).
class kxSysInfo
{
public:
  kxSysInfo();
  virtual ~kxSysInfo();

  // Ids of the running processes of this program (same executable base
  // name), this one included; empty when the processes cannot be listed.
  virtual std::vector<uint32_t> GetRunningProcessIds() const = 0;
  virtual uint32_t GetProcessId() const = 0;
  // The user's temporary folder, with a trailing separator.
  virtual kxString GetTempPath() const = 0;
  // Base name of this process's executable; "Unknown" when it cannot be read.
  virtual kxString GetProcessName() const = 0;
  virtual uint32_t GetNumberOfProcessors() const = 0;
  // MHz.
  virtual uint32_t GetProcessorSpeed() const = 0;
  // No caller; the program's implementation answers "Unknown".
  virtual kxString GetProcessorInfoText() const = 0;
  // Such as "Intel Pentium" or "AMD 64"; "Unknown" otherwise.
  virtual kxString GetProcessorType() const = 0;
  virtual kxString GetOperatingSystemName() const = 0;
  virtual kxString GetOperatingSystemVersion() const = 0;
  virtual kxString GetOperatingSystemServicePack() const = 0;
  // The queries below up to GetSystemInfoFlag3 have no caller and no fixed
  // meaning; the program's implementation answers "Unknown", 128, false,
  // false, 0 and false.
  virtual kxString GetOperatingSystemInfoText() const = 0;
  virtual int32_t GetSystemInfoNumber1() const = 0;
  virtual bool GetSystemInfoFlag1() const = 0;
  virtual bool GetSystemInfoFlag2() const = 0;
  virtual int32_t GetSystemInfoNumber2() const = 0;
  virtual bool GetSystemInfoFlag3() const = 0;
  // Megabytes.
  virtual uint32_t GetTotalPhysicalMemory() const = 0;
  virtual uint32_t GetAvailablePhysicalMemory() const = 0;
  virtual uint32_t GetAvailableVirtualMemory() const = 0;
  virtual kxString GetGraphicsBoardName() const = 0;
  virtual kxString GetGraphicsBoardVendor() const = 0;
  // No caller; the program's implementation answers an empty list.
  virtual std::vector<kxString> GetSystemInfoList() const = 0;
  // Megabytes free for the caller on the volume of `path`.
  virtual uint64_t GetFreeDiskSpace(const kxString& path) const = 0;

  // folder + prefix + "-" (only for a non-empty prefix) + process id + "-" +
  // counter + "." + extension (only for a non-empty extension). The counter
  // is one for the whole process, starts at 0 and is safe to use from several
  // threads: no two calls get the same value. `folder` is joined unchanged
  // and must end with a separator.
  kxString GetUniqueFileName(const kxString& folder, const kxString& prefix,
                             const kxString& extension) const;

  // True when `name` is prefix, "-" (only for a non-empty prefix), a process
  // id, then "-" or "." or `suffix`, and that process is not among the
  // running processes of this program. Anything else, and an empty process
  // list, gives false: no file is taken for an ended process's by mistake.
  // The running processes are listed once per object. Virtual: a derived
  // class that names its files differently answers the same through a
  // pointer to this class.
  virtual bool IsFileOfEndedProcess(const kxString& name, const kxString& prefix, const kxString& suffix);

  // Replaces the cached list of running processes.
  void SetRunningProcessIds(const std::vector<uint32_t>& ids);

protected:
  // The test without its length rule, for a name already checked against it.
  bool IsLongEnoughFileOfEndedProcess(const kxString& name, const kxString& prefix,
                                      const kxString& suffix);

private:
  std::vector<uint32_t> mRunningProcessIds;
};
