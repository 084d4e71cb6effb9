#pragma once

#include <memory>

class kxSysInfo;

// A new system-information object of the environment's factory, owned by
// the caller. Throws kxNotSupportedException without an environment and
// kxException while no factory is installed or when it makes none.
std::unique_ptr<kxSysInfo> kxCreateSysInfo();
