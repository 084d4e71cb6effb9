#pragma once

#include <cstdlib>

#include <gmock/gmock.h>

#include "kxMockEnv.h"
#include "kxStandardPaths.h"

// Standard folders as the desktop program finds them on this platform,
// computed from the sandbox's variables at every call: the application's data
// folder is $XDG_DATA_HOME/Tarnhold/Voxima File Converter x64 10.2/, every
// other kind the home folder.
class kxTestStandardPaths : public kxStandardPaths
{
public:
  kxString GetPath(uint32_t kind) override
  {
    if (kind == ApplicationData)
      return Variable("XDG_DATA_HOME") + "/Tarnhold/Voxima File Converter x64 10.2/";
    return Variable("HOME") + "/";
  }

private:
  static kxString Variable(const char* name)
  {
    const char* value = std::getenv(name);
    return value ? value : "";
  }
};

// Installs, once per process, an environment whose factory makes a new
// kxTestStandardPaths on every request.
inline void kxInstallTestStandardPaths()
{
  static const bool installed = [] {
    ON_CALL(kxInstallMockEnvFactory(), CreateStandardPaths()).WillByDefault([] {
      return new kxTestStandardPaths();
    });
    return true;
  }();
  (void)installed;
}
