/*
 * Runs an external program for its output by handing all three arguments unchanged to
 * kxRunAndReadOutput.
 */
#include "kxInstalledVersion.h"

#include "kxRunAndReadOutput.h"

kxString kxInstalledVersion::RunProcess(const kxString& program, const kxStringList& arguments,
                                        const cEnvironment& environment)
{
  return kxRunAndReadOutput(program, arguments, environment);
}
