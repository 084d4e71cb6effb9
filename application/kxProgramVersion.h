#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

// Name, platform, version and build of one program or component build, with
// the records of the components it is built from. Printed for the command-line
// option "version". A plain value: copies are deep.
class kxProgramVersion
{
public:
  kxProgramVersion() = default;
  kxProgramVersion(kxString name, kxString platform, int32_t major, int32_t minor, int32_t patch,
                   int32_t build, kxString date, kxString company, kxString notice,
                   std::vector<kxProgramVersion> components);

  const kxString& GetName() const { return mName; }
  const kxString& GetPlatform() const { return mPlatform; }
  const int32_t& GetMajor() const { return mMajor; }
  const int32_t& GetMinor() const { return mMinor; }
  const int32_t& GetPatch() const { return mPatch; }
  const int32_t& GetBuild() const { return mBuild; }
  const kxString& GetDate() const { return mDate; }
  const kxString& GetCompany() const { return mCompany; }
  const kxString& GetNotice() const { return mNotice; }
  const std::vector<kxProgramVersion>& GetComponents() const { return mComponents; }

  // "<name> <platform> <major>.<minor>.<patch> [<date>] Build <build>", then
  // one line per component whose build differs from this one, each in the
  // same form (with its own differing components). No final line break.
  kxString ToString() const;

private:
  kxString mName;
  kxString mPlatform;
  int32_t mMajor = 0;
  int32_t mMinor = 0;
  int32_t mPatch = 0;
  int32_t mBuild = 0;
  kxString mDate;
  kxString mCompany;
  kxString mNotice;
  std::vector<kxProgramVersion> mComponents;
};

// The record of this program; built once, thread-safe, never changed.
const kxProgramVersion& kxGetProgramVersion();
