/*
 * Maps the process runner's result to one exit code: a normal exit keeps its own, and a death by
 * signal becomes 128 plus the signal, so signal 11 reads as 139.
 */
#include "kxConverterRun.h"

#include "kxProcessRunner.h"

std::string kxConverterRun::GetConverterPath()
{
  return KX_CONVERTER_PATH;
}

kxConverterRun kxConverterRun::Run(const std::vector<std::string>& arguments, int timeoutSeconds)
{
  kxProcessRunner::cRequest request;
  request.mProgram = GetConverterPath();
  request.mArguments.assign(arguments.begin(), arguments.end());
  request.mTimeout = std::chrono::seconds(timeoutSeconds);
  request.mCollectStandardError = true;
  kxProcessRunner::cResult result = kxProcessRunner::Run(request);
  kxConverterRun run;
  // A time-out matches neither branch below, so mExitCode keeps its initial -1.
  run.mTimedOut = result.mOutcome == kxProcessRunner::OutcomeTimedOut;
  if (result.mOutcome == kxProcessRunner::OutcomeExited)
    run.mExitCode = result.mExitCode;
  else if (result.mOutcome == kxProcessRunner::OutcomeKilledBySignal)
    run.mExitCode = 128 + result.mSignal;
  run.mOutput = result.mStandardOutput;
  run.mError = result.mStandardError;
  return run;
}
