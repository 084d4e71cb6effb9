#pragma once

#include <memory>

class kxStandardPaths;
class kxSysInfo;

// New objects of the environment's factory, owned by the caller. They throw
// kxNotSupportedException without an environment and kxException while no
// factory is installed or when it makes none.
std::unique_ptr<kxSysInfo> kxCreateSysInfo();
std::unique_ptr<kxStandardPaths> kxCreateStandardPaths();
