/*
 * Starts the converter through kxProcessRunner with the caller's arguments and time-out, and folds
 * the runner's outcome into an exit code, a time-out flag and the two captured streams.
 */
#include "kxConverterRun.h"

#include "kxProcessRunner.h"

std::string kxConverterRun::GetConverterPath()
{
  return KX_CONVERTER_PATH;
}

std::string kxConverterRun::GetLastLine(const std::string& output)
{
  const std::size_t end = output.find_last_not_of('\n');
  if (end == std::string::npos)
    return "";
  // For "a\nb\n\n", end is 2 and start is 1, so the result is "b".
  const std::size_t start = output.rfind('\n', end);
  const std::size_t first = start == std::string::npos ? 0 : start + 1;
  return output.substr(first, end - first + 1);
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
  run.mTimedOut = result.mOutcome == kxProcessRunner::OutcomeTimedOut;
  // Other outcomes, a time-out among them, keep the initial -1; a kill by signal 9 gives 137, as
  // shells report it.
  if (result.mOutcome == kxProcessRunner::OutcomeExited)
    run.mExitCode = result.mExitCode;
  else if (result.mOutcome == kxProcessRunner::OutcomeKilledBySignal)
    run.mExitCode = 128 + result.mSignal;
  run.mOutput = result.mStandardOutput;
  run.mError = result.mStandardError;
  return run;
}
