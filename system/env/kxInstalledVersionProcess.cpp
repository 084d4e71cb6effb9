#include "kxInstalledVersion.h"

#include <memory>

#include "kxEnvProducts.h"
#include "kxProcessRunner.h"
#include "kxSysInfo.h"

kxString kxInstalledVersion::RunProcess(const kxString& program, const kxStringList& arguments,
                                        const cEnvironment& environment)
{
  kxProcessRunner::cRequest request;
  request.mProgram = program;
  request.mArguments = arguments;
  request.mEnvironment = environment;
  try
  {
    request.mWorkingFolder = kxCreateSysInfo()->GetTempPath();
  }
  catch (...)
  {
    return kxString();
  }
  return kxProcessRunner::ReadOutput(request);
}
