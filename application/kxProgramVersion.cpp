#include "kxProgramVersion.h"

#include <utility>

#include "kxStringConvert.h"

kxProgramVersion::kxProgramVersion(kxString name, kxString platform, int32_t major, int32_t minor,
                                   int32_t patch, int32_t build, kxString date, kxString company,
                                   kxString notice, std::vector<kxProgramVersion> components)
  : mName(std::move(name)), mPlatform(std::move(platform)), mMajor(major), mMinor(minor), mPatch(patch),
    mBuild(build), mDate(std::move(date)), mCompany(std::move(company)), mNotice(std::move(notice)),
    mComponents(std::move(components))
{
}

kxString kxProgramVersion::ToString() const
{
  kxString text = mName + " " + mPlatform + " " + kxToString(mMajor) + "." + kxToString(mMinor) + "." +
                  kxToString(mPatch) + " [" + mDate + "] Build " + kxToString(mBuild);
  for (const auto& component : mComponents)
    if (component.GetBuild() != mBuild)
      text += "\n" + component.ToString();
  return text;
}

const kxProgramVersion& kxGetProgramVersion()
{
  static const kxProgramVersion version("VoximaFileConverter", "x64", 10, 2, 0, 67164, "Jun 18 2024",
                                        "Tarnhold",
                                        "Copyright (c) 2003-2024 Tarnhold. All rights reserved.", {});
  return version;
}
