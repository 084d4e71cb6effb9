/*
 * Collects facts about a Linux machine and finds the running processes of this program. The
 * constructor parses colon and equals-sign text files into key/value maps, adds the results of
 * system calls and stores everything in members, which the plain getters return without asking
 * again. Process queries resolve the exe links under /proc on each call. GetRunningProcessIds also
 * feeds the test for files left by ended processes, whose names MakeUniqueFileName builds, with
 * the base class supplying the id and counter.
 */
#include "kxVoximaFileConverterSysInfoPC.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

#include <sys/statvfs.h>
#include <sys/sysinfo.h>
#include <sys/utsname.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <cpuid.h>
#endif

#include "kxFileTools.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
using cFields = std::map<kxString, kxString>;

// Shifting by 20 divides by 1,048,576 and drops the remainder, so 1.5 MB gives 1. The clamp makes
// a huge amount stick at UINT32_MAX instead of wrapping to a small number.
uint32_t ToMegabytes(uint64_t bytes)
{
  return static_cast<uint32_t>(std::min<uint64_t>(bytes >> 20, UINT32_MAX));
}

// The "key: value" lines of /proc/cpuinfo and /proc/meminfo; the first line
// of a key wins, so for cpuinfo the first processor's.
bool ReadColonFields(const kxString& path, cFields& fields)
{
  std::ifstream in(path);
  if (!in)
    return false;
  for (kxString line; std::getline(in, line);)
  {
    // Splitting at the first colon keeps later colons in the value. Trimming matters for the
    // lookups: cpuinfo pads its keys with tabs before the colon, and "model name" would not be
    // found otherwise. The blank lines between processors have no colon and are skipped.
    const size_t colon = line.find(':');
    if (colon != kxString::npos)
      fields.emplace(kxTrim(line.substr(0, colon)), kxTrim(line.substr(colon + 1)));
  }
  return true;
}

// The value of an os-release line: quoted as in a shell, with "\" escaping
// the characters that a shell would treat specially in double quotes.
kxString UnquoteOsReleaseValue(const kxString& value)
{
  // The size test keeps a lone quote character from counting as both opening and closing quote.
  // Unquoted or unbalanced values come back unchanged.
  if (value.size() < 2 || (value.front() != '"' && value.front() != '\'') ||
      value.back() != value.front())
    return value;
  const kxString inner = value.substr(1, value.size() - 2);
  if (value.front() == '\'')
    return inner;
  kxString text;
  for (size_t i = 0; i < inner.size(); ++i)
  {
    // Only the backslash is skipped, and the character after it is then copied: a\$b becomes a$b.
    // Before any other character, or at the very end, the backslash stays in the text.
    if (inner[i] == '\\' && i + 1 < inner.size() &&
        kxString("\"\\$`").find(inner[i + 1]) != kxString::npos)
      ++i;
    text += inner[i];
  }
  return text;
}

bool ReadOsRelease(const kxString& path, cFields& fields)
{
  std::ifstream in(path);
  if (!in)
    return false;
  for (kxString line; std::getline(in, line);)
  {
    line = kxTrim(line);
    const size_t equals = line.find('=');
    if (line.empty() || line[0] == '#' || equals == kxString::npos)
      continue;
    // Assignment lets a repeated key take its last value, as in a shell script, unlike the emplace
    // in ReadColonFields.
    fields[line.substr(0, equals)] = UnquoteOsReleaseValue(line.substr(equals + 1));
  }
  return true;
}

kxString FieldOr(const cFields& fields, const kxString& key, const kxString& fallback)
{
  const auto found = fields.find(key);
  return found == fields.end() ? fallback : found->second;
}

// The base name of the process's executable; "" when it cannot be read (a
// process of another user, a kernel thread, one that has just ended).
kxString ExecutableName(const kxString& processFolder)
{
  // The error_code overload reports an unreadable link without throwing, which is expected here
  // because processes can end while they are being looked at.
  std::error_code error;
  kxString target = std::filesystem::read_symlink(processFolder + "/exe", error).string();
  if (error)
    return kxString();
  // The kernel marks an executable that was replaced or removed since the
  // process started; the process still runs this program.
  const kxString deleted = " (deleted)";
  // The mark has to go before the base name is taken: "/opt/app (deleted)" must give "app" to
  // match processes started from the new file.
  if (kxEndsWith(target, deleted))
    target.resize(target.size() - deleted.size());
  return std::filesystem::path(target).filename().string();
}

bool IsAllDigits(const kxString& text)
{
  return !text.empty() && std::all_of(
                            text.begin(), text.end(), [](char c) { return kxIsDigit(c); });
}
} // namespace

kxVoximaFileConverterSysInfoPC::kxVoximaFileConverterSysInfoPC()
  : kxVoximaFileConverterSysInfoPC({"/etc/os-release", "/usr/lib/os-release"}, "/proc/cpuinfo")
{
}

kxVoximaFileConverterSysInfoPC::kxVoximaFileConverterSysInfoPC(
  const std::vector<kxString>& osReleaseFiles, const kxString& cpuInfoFile)
{
  cFields cpu;
  ReadColonFields(cpuInfoFile, cpu);
  mProcessorType = FieldOr(cpu, "model name", "Unknown");
  double megahertz = 0;
  // A missing "cpu MHz" line leads to a speed of 0; a reading of 2893.202 is stored as 2893.
  kxFromString(FieldOr(cpu, "cpu MHz", "0"), megahertz);
  mProcessorSpeed = megahertz > 0 ? static_cast<uint32_t>(std::lround(megahertz)) : 0;
  // sysconf returns -1 on failure, which the maximum turns into 1 before the cast to unsigned.
  mNumberOfProcessors = static_cast<uint32_t>(std::max(1L, sysconf(_SC_NPROCESSORS_ONLN)));

  struct sysinfo memory = {};
  if (sysinfo(&memory) == 0)
  {
    // Widening the unit makes the multiplications below 64-bit even where unsigned long has 32
    // bits.
    const uint64_t unit = memory.mem_unit;
    mTotalPhysicalMemory = ToMegabytes(memory.totalram * unit);
    mAvailablePhysicalMemory = ToMegabytes(memory.freeram * unit);
    mAvailableVirtualMemory = ToMegabytes((memory.freeram + memory.freeswap) * unit);
  }
  // Free memory leaves out the caches the kernel can drop at once.
  cFields memoryInfo;
  if (ReadColonFields("/proc/meminfo", memoryInfo) && memoryInfo.count("MemAvailable"))
  {
    uint64_t kilobytes = 0;
    kxFromString(memoryInfo["MemAvailable"], kilobytes);
    // The file counts in units of 1024 bytes, hence the shift: 8,388,608 becomes 8192 MB. Without
    // this entry the free memory from sysinfo stays in place.
    mAvailablePhysicalMemory = ToMegabytes(kilobytes << 10);
  }

  cFields release;
  // Files are not merged: the first one that opens ends the search, even if it lacks NAME or
  // VERSION_ID.
  for (const kxString& path : osReleaseFiles)
    if (ReadOsRelease(path, release))
      break;
  mOperatingSystemName = FieldOr(release, "NAME", "Linux");
  mOperatingSystemVersion = FieldOr(release, "VERSION_ID", "");
  struct utsname system = {};
  if (uname(&system) == 0)
  {
    // Without a VERSION_ID the text starts with the two blanks. If uname fails, the version stands
    // alone and the info text stays empty.
    mOperatingSystemVersion += kxString("  (") + system.release + ")";
    mOperatingSystemInfoText = "Unknown";
  }

#if defined(__x86_64__) || defined(__i386__)
  unsigned int eax = 0, ebx = 0, ecx = 0, edx = 0;
  // The call returns 0 when the processor lacks this leaf; the flag then keeps its default of
  // false, as it does on other architectures.
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx))
    mHasSSE2 = (edx & bit_SSE2) != 0;
#endif
}

kxVoximaFileConverterSysInfoPC::~kxVoximaFileConverterSysInfoPC() = default;

std::vector<uint32_t> kxVoximaFileConverterSysInfoPC::GetRunningProcessIds() const
{
  std::vector<uint32_t> ids;
  const kxString ownName = GetProcessName();
  // Unreadable processes also yield "", so going on with an empty own name would match all of
  // them.
  if (ownName.empty())
    return ids;
  std::error_code error;
  // increment with an error_code does not throw as ++ could; an error ends the loop with the ids
  // found so far.
  for (std::filesystem::directory_iterator it("/proc", error), end; !error && it != end;
       it.increment(error))
  {
    const kxString name = it->path().filename().string();
    // The digit test comes first so that "/proc/self", which leads to this very process, is not
    // taken for another entry.
    if (!IsAllDigits(name) || ExecutableName(it->path().string()) != ownName)
      continue;
    uint32_t id = 0;
    kxFromString(name, id);
    ids.push_back(id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

uint32_t kxVoximaFileConverterSysInfoPC::GetProcessId() const
{
  return static_cast<uint32_t>(getpid());
}

kxString kxVoximaFileConverterSysInfoPC::GetTempPath() const
{
  // An empty TMPDIR counts as unset.
  const char* value = std::getenv("TMPDIR");
  return kxFileTools::AddTrailingSeparator((value != nullptr && *value != '\0') ? value : "/tmp");
}

kxString kxVoximaFileConverterSysInfoPC::GetProcessName() const
{
  return ExecutableName("/proc/" + kxToString(GetProcessId()));
}

uint32_t kxVoximaFileConverterSysInfoPC::GetNumberOfProcessors() const
{
  return mNumberOfProcessors;
}

uint32_t kxVoximaFileConverterSysInfoPC::GetProcessorSpeed() const
{
  return mProcessorSpeed;
}

kxString kxVoximaFileConverterSysInfoPC::GetProcessorInfoText() const
{
  return "Unknown";
}

kxString kxVoximaFileConverterSysInfoPC::GetProcessorType() const
{
  return mProcessorType;
}

kxString kxVoximaFileConverterSysInfoPC::GetOperatingSystemName() const
{
  return mOperatingSystemName;
}

kxString kxVoximaFileConverterSysInfoPC::GetOperatingSystemVersion() const
{
  return mOperatingSystemVersion;
}

kxString kxVoximaFileConverterSysInfoPC::GetOperatingSystemServicePack() const
{
  return kxString();
}

kxString kxVoximaFileConverterSysInfoPC::GetOperatingSystemInfoText() const
{
  return mOperatingSystemInfoText;
}

int32_t kxVoximaFileConverterSysInfoPC::GetSystemInfoNumber1() const
{
  return 128;
}

bool kxVoximaFileConverterSysInfoPC::GetSystemInfoFlag1() const
{
  return false;
}

bool kxVoximaFileConverterSysInfoPC::GetSystemInfoFlag2() const
{
  return false;
}

int32_t kxVoximaFileConverterSysInfoPC::GetSystemInfoNumber2() const
{
  return 0;
}

bool kxVoximaFileConverterSysInfoPC::GetSystemInfoFlag3() const
{
  return false;
}

uint32_t kxVoximaFileConverterSysInfoPC::GetTotalPhysicalMemory() const
{
  return mTotalPhysicalMemory;
}

uint32_t kxVoximaFileConverterSysInfoPC::GetAvailablePhysicalMemory() const
{
  return mAvailablePhysicalMemory;
}

uint32_t kxVoximaFileConverterSysInfoPC::GetAvailableVirtualMemory() const
{
  return mAvailableVirtualMemory;
}

kxString kxVoximaFileConverterSysInfoPC::GetGraphicsBoardName() const
{
  return kxString();
}

kxString kxVoximaFileConverterSysInfoPC::GetGraphicsBoardVendor() const
{
  return kxString();
}

std::vector<kxString> kxVoximaFileConverterSysInfoPC::GetSystemInfoList() const
{
  return {};
}

uint64_t kxVoximaFileConverterSysInfoPC::GetFreeDiskSpace(const kxString& path) const
{
  struct statvfs volume = {};
  if (statvfs(path.c_str(), &volume) != 0)
    return 0;
  // f_bavail counts the blocks open to unprivileged users, in units of f_frsize. Multiplying in 64
  // bits before dividing keeps the precision: 1,000,000 blocks of 4096 bytes give 3906 MB.
  return static_cast<uint64_t>(volume.f_bavail) * volume.f_frsize / 1024 / 1024;
}

// The folder is joined as it stands, so it must already end in "/".
kxString kxVoximaFileConverterSysInfoPC::MakeUniqueFileName(const kxString& folder,
                                                            const kxString& prefix,
                                                            const kxString& extension) const
{
  // The base's name without prefix and extension is the id, "-" and the
  // counter: only the separators differ.
  return GetUniqueFileName(folder + prefix + "-", "", "") + "." + extension;
}

// With prefix "img" and suffix "tif", names of up to 10 characters are refused; "img-1-1.tif" has
// 11 and goes on. The cheap name tests run before the scan of /proc, and the fresh process list
// must be set before the base judges the id.
bool kxVoximaFileConverterSysInfoPC::IsFileOfEndedProcess(const kxString& name, const kxString& prefix,
                                                          const kxString& suffix)
{
  // The length rule holds for the whole name, the "-" behind the prefix
  // included.
  if (name.size() <= prefix.size() + suffix.size() + 4)
    return false;
  const kxString head = prefix + "-";
  if (!kxStartsWith(name, head))
    return false;
  // A process may have ended since the last test.
  SetRunningProcessIds(GetRunningProcessIds());
  // The rest, id "-" counter "." extension, has the shape of a name without
  // prefix that the base tests.
  return IsLongEnoughFileOfEndedProcess(name.substr(head.size()), "", suffix);
}

bool kxVoximaFileConverterSysInfoPC::HasSSE2() const
{
  return mHasSSE2;
}
