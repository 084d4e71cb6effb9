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
  const kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  if (!result.IsSuccess())
    return kxString();
  kxString output = result.mStandardOutput;
  if (!output.empty() && output.back() != '\n')
    output += '\n';
  return output;
}
