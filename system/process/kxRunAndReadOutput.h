#pragma once

#include "kxProcessRunner.h"
#include "kxString.h"
#include "kxStringTools.h"

// Runs `executable` with `arguments` in the system's temporary folder, the
// given environment pairs set on top of this process's environment, and
// returns its standard output with every line ended by "\n" (lines split at
// "\n" only). Any failure gives "": the program cannot be started, the
// temporary folder is unknown, the child exits with a code other than 0 or
// is ended by a signal. Standard error is drained and dropped.
//
// `limits` carries the caller's time-outs, termination grace and cancel
// flag (a child that runs out of them is killed and reaped, and gives "");
// its program, arguments, environment, working folder and output settings
// are set here.
kxString kxRunAndReadOutput(const kxString& executable, const kxStringList& arguments,
                            const kxProcessRunner::cEnvironment& environment,
                            kxProcessRunner::cRequest limits = {});
