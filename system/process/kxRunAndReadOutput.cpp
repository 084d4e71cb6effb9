/*
 * Fills in the request, runs the child to its end and reduces the result to its output text or "".
 */
#include "kxRunAndReadOutput.h"

#include <exception>
#include <utility>

#include "kxEnvProducts.h"
#include "kxSysInfo.h"

kxString kxRunAndReadOutput(const kxString& executable, const kxStringList& arguments,
                            const kxProcessRunner::cEnvironment& environment,
                            kxProcessRunner::cRequest limits)
{
  limits.mProgram = executable;
  limits.mArguments = arguments;
  limits.mEnvironment = environment;
  // With a line callback set, the runner would not collect the output and the result would be
  // empty.
  limits.mOnOutputLine = nullptr;
  limits.mOnStarted = nullptr;
  limits.mCollectStandardError = false;
  try
  {
    limits.mWorkingFolder = kxCreateSysInfo()->GetTempPath();
    const kxProcessRunner::cResult result = kxProcessRunner::Run(limits);
    if (!result.IsSuccess())
      return kxString();
    // "a\nb" becomes "a\nb\n", while empty output stays empty.
    kxString output = result.mStandardOutput;
    if (!output.empty() && output.back() != '\n')
      output += '\n';
    return output;
  }
  catch (const std::exception&)
  {
    return kxString();
  }
}
