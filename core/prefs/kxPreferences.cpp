#include "kxPreferences.h"

kxPreferences::kxPreferences(const kxSectionContainer& current, const kxSectionContainer& forced)
  : mCurrent(current), mForced(forced)
{
}

kxPreferences::~kxPreferences() = default;

const kxString& kxPreferences::GetParameter(const kxString& section, const kxString& key)
{
  if (mForced.HasParameter(section, key))
    mCurrent.SetParameter(section, key, mForced.GetParameter(section, key));
  return mCurrent.GetParameter(section, key);
}

void kxPreferences::SetParameter(const kxString& section, const kxString& key, const kxString& value)
{
  if (IsEditable(section, key))
    mCurrent.SetParameter(section, key, value);
}

bool kxPreferences::IsEditable(const kxString& section, const kxString& key) const
{
  return !mForced.HasParameter(section, key);
}

bool kxPreferences::HasParameter(const kxString& section, const kxString& key) const
{
  return mCurrent.HasParameter(section, key);
}

bool kxPreferences::HasSection(const kxString& section) const
{
  return mCurrent.HasSection(section);
}

kxSectionContainer& kxPreferences::GetValues()
{
  return mCurrent;
}
