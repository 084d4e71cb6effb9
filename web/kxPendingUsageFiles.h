#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

class kxSysInfo;

// A usage file left by a finished run of the program: an event log (kind 0)
// or a usage-data summary (kind 1) in the usage-data folder.
struct kxPendingUsageFile
{
  kxString path;
  int32_t kind;
};

// The finished runs' usage files. Files whose name contains this process's id
// and files of running instances are left out.
std::vector<kxPendingUsageFile> kxFindPendingUsageFiles(kxSysInfo& info);
// Removes them (best effort).
void kxDeletePendingUsageFiles();
