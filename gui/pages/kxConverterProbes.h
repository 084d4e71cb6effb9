#pragma once

#include <chrono>

#include "kxString.h"
#include "kxStringAsync.h"
#include "kxStringTools.h"

// The probes of the converter page. Each runs on a probe thread and ends
// early when the cancel flag is set.

// The executable of the newest installed "VoximaConvertBioformats"; "" when
// none is installed.
kxString kxFindInstalledConverter(const kxStringAsync::cCancel& cancel);
// The version text of the converter `executable`, run in the temporary
// folder, every line ended by "\n". Failing to start, a non-zero exit, the
// time-out (the child is killed and reaped) and the cancel flag all give "".
kxString kxQueryConverterVersion(const kxString& executable, const kxStringAsync::cCancel& cancel,
                                 std::chrono::milliseconds timeout);
