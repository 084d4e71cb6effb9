#include "kxVersionApplication.h"

#include <functional>

#include "kxSingleton.h"
#include "kxStringConvert.h"

namespace
{
const char* const kSingletonKey = "kxVersionApplication";
const char* const kBuildNumber = "67164";
const char* const kArchitecture = "x64";
} // namespace

class kxVersionApplication::cImpl
{
public:
  kxString mName;
  int32_t mMajor = 0;
  int32_t mMinor = 0;
  int32_t mPatch = 0;
  kxString mSuffix;
  kxString mDate;
};

kxVersionApplication::kxVersionApplication() = default;

kxVersionApplication::kxVersionApplication(std::unique_ptr<cImpl> impl) : mImpl(std::move(impl))
{
}

kxVersionApplication::~kxVersionApplication() = default;

void kxVersionApplication::Init(const kxString& name, int32_t major, int32_t minor, int32_t patch,
                                const kxString& suffix, const kxString& date)
{
  std::function<kxVersionApplication*()> creator = [&] {
    auto record = std::make_unique<cImpl>();
    record->mName = name;
    record->mMajor = major;
    record->mMinor = minor;
    record->mPatch = patch;
    record->mSuffix = suffix;
    record->mDate = date;
    return new kxVersionApplication(std::move(record));
  };
  kxGetSingleton<kxVersionApplication>(kSingletonKey, creator);
}

kxVersionApplication* kxVersionApplication::GetInstance()
{
  return kxGetSingleton<kxVersionApplication>(
    kSingletonKey, [] { return new kxVersionApplication(); });
}

const kxVersionApplication::cImpl& kxVersionApplication::GetRecord()
{
  static const cImpl empty;
  const kxVersionApplication* instance = GetInstance();
  return instance->mImpl ? *instance->mImpl : empty;
}

kxString kxVersionApplication::GetName()
{
  return GetRecord().mName;
}

int32_t kxVersionApplication::GetMajor()
{
  return GetRecord().mMajor;
}

int32_t kxVersionApplication::GetMinor()
{
  return GetRecord().mMinor;
}

int32_t kxVersionApplication::GetPatch()
{
  return GetRecord().mPatch;
}

kxString kxVersionApplication::GetSuffix()
{
  return GetRecord().mSuffix;
}

kxString kxVersionApplication::GetDate()
{
  return GetRecord().mDate;
}

kxString kxVersionApplication::GetMajorMinorText()
{
  const cImpl& record = GetRecord();
  return kxToString(record.mMajor) + "." + kxToString(record.mMinor);
}

kxString kxVersionApplication::GetVersionText()
{
  const cImpl& record = GetRecord();
  return GetMajorMinorText() + "." + kxToString(record.mPatch) + record.mSuffix + " [" + record.mDate +
         "]";
}

kxString kxVersionApplication::GetFullVersionText()
{
  return GetRecord().mName + " " + GetVersionText();
}

kxString kxVersionApplication::GetBuildVersionText()
{
  return GetFullVersionText() + " Build " + kBuildNumber + " for " + kArchitecture +
         GetPlatformText(kArchitecture);
}

kxString kxVersionApplication::GetNameMajorMinorText()
{
  return GetRecord().mName + " " + GetMajorMinorText();
}

kxString kxVersionApplication::GetMajorMinorReleaseText()
{
  return GetMajorMinorText() + GetReleaseType(GetRecord().mSuffix);
}

kxString kxVersionApplication::GetReleaseType(const kxString& suffix)
{
  if (suffix.find("prealpha") != kxString::npos)
    return " prealpha";
  if (suffix.find("alpha") != kxString::npos)
    return " alpha";
  if (suffix.find("beta") != kxString::npos)
    return " beta";
  return "";
}

kxString kxVersionApplication::GetPlatformText(const kxString& architecture)
{
  kxString word;
  if (architecture == "x64")
    word = "win";
  else if (architecture == "arm64")
    word = "macOS";
  else if (architecture == "x86_64")
    word = "macOS-x86_64";
  return word.empty() ? kxString() : " (" + word + ")";
}
