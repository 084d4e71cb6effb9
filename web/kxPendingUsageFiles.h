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

// The finished runs' usage files: this user's own regular files with no
// other name. This run's files, files of running instances and any other
// entry (a link, another user's file) are left out; the last are logged.
// Files of this process's id are this run's unless they were last changed
// before it started; such a file under this run's name is set aside first
// (kxEventLogger::SetAsideEarlierRunFile).
std::vector<kxPendingUsageFile> kxFindPendingUsageFiles(kxSysInfo& info);
// Removes them (best effort).
void kxDeletePendingUsageFiles();
