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
// The standard output of `executable --version`; "" on any failure.
kxString kxQueryConverterVersion(const kxString& executable, const kxStringAsync::cCancel& cancel,
                                 std::chrono::milliseconds timeout);
// Runs the executable through the process runner in the temporary folder,
// standard error drained and dropped, and returns its standard output with
// every line ended by "\n". Failing to start, a non-zero exit, the time-out
// (the child is killed and reaped) and the cancel flag all give "".
kxString kxRunAndReadOutput(const kxString& executable, const kxStringList& arguments,
                            const kxStringAsync::cCancel& cancel,
                            std::chrono::milliseconds timeout);
