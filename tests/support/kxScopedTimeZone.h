#pragma once

#include <cstdlib>
#include <ctime>
#include <string>

// Puts the process into a time zone (a TZ text such as "XYZ-05:45") for the
// lifetime of the object.
class kxScopedTimeZone
{
public:
  explicit kxScopedTimeZone(const char* zone)
  {
    const char* old = std::getenv("TZ");
    mHadOld = old != nullptr;
    if (mHadOld)
      mOld = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~kxScopedTimeZone()
  {
    if (mHadOld)
      setenv("TZ", mOld.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
  }
  kxScopedTimeZone(const kxScopedTimeZone&) = delete;
  kxScopedTimeZone& operator=(const kxScopedTimeZone&) = delete;

private:
  bool mHadOld = false;
  std::string mOld;
};
