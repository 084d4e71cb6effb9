#pragma once

#include <cstdlib>
#include <string>

// Sets an environment variable, or removes it for a null value, and puts the
// old state back when it goes out of scope.
class kxScopedEnvironmentVariable
{
public:
  kxScopedEnvironmentVariable(const char* name, const char* value) : mName(name)
  {
    if (const char* old = std::getenv(name))
    {
      mOld = old;
      mHadOld = true;
    }
    Set(value);
  }
  ~kxScopedEnvironmentVariable() { Set(mHadOld ? mOld.c_str() : nullptr); }
  kxScopedEnvironmentVariable(const kxScopedEnvironmentVariable&) = delete;
  kxScopedEnvironmentVariable& operator=(const kxScopedEnvironmentVariable&) = delete;

private:
  void Set(const char* value)
  {
    if (value)
      setenv(mName.c_str(), value, 1);
    else
      unsetenv(mName.c_str());
  }

  std::string mName;
  std::string mOld;
  bool mHadOld = false;
};
