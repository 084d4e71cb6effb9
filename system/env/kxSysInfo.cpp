#include "kxSysInfo.h"

#include <algorithm>
#include <atomic>
#include <limits>

#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
// One counter for the whole process, shared by every object.
std::atomic<uint64_t> gUniqueNameCounter{0};
} // namespace

kxSysInfo::kxSysInfo() = default;

kxSysInfo::~kxSysInfo() = default;

kxString kxSysInfo::GetUniqueFileName(const kxString& folder, const kxString& prefix,
                                      const kxString& extension) const
{
  const uint64_t counter = gUniqueNameCounter.fetch_add(1);
  const kxString head = prefix.empty() ? kxString() : prefix + "-";
  const kxString tail = extension.empty() ? kxString() : "." + extension;
  return folder + head + kxToString(GetProcessId()) + "-" + kxToString(counter) + tail;
}

bool kxSysInfo::IsFileOfEndedProcess(const kxString& name, const kxString& prefix, const kxString& suffix)
{
  if (name.size() <= prefix.size() + suffix.size() + 4)
    return false;
  return IsLongEnoughFileOfEndedProcess(name, prefix, suffix);
}

bool kxSysInfo::IsLongEnoughFileOfEndedProcess(const kxString& name, const kxString& prefix,
                                               const kxString& suffix)
{
  if (!kxStartsWith(name, prefix) || !kxEndsWith(name, suffix))
    return false;
  // The id is the field right behind the prefix: a prefix may itself hold
  // "-" and digits, so counting fields over the whole name would misread it.
  kxString rest = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
  if (!prefix.empty())
  {
    if (!kxStartsWith(rest, "-"))
      return false;
    rest.erase(0, 1);
  }
  const kxString idText = rest.substr(0, rest.find_first_of("-."));
  if (idText.empty() || !std::all_of(idText.begin(), idText.end(), [](char c) { return kxIsDigit(c); }))
    return false;
  // Too many digits saturate the reading, so such a field is no process id.
  uint64_t id = 0;
  kxFromString(idText, id);
  if (id > std::numeric_limits<uint32_t>::max())
    return false;
  if (mRunningProcessIds.empty())
    mRunningProcessIds = GetRunningProcessIds();
  if (mRunningProcessIds.empty())
    return false;
  return std::find(mRunningProcessIds.begin(), mRunningProcessIds.end(), static_cast<uint32_t>(id)) ==
         mRunningProcessIds.end();
}

void kxSysInfo::SetRunningProcessIds(const std::vector<uint32_t>& ids)
{
  mRunningProcessIds = ids;
}
