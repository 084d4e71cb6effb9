#pragma once

#include <string>
#include <vector>

// Runs the built converter with an argument vector and collects what it
// prints; a run that outlasts its time-out is killed and counts as failed.
struct kxConverterRun
{
  int mExitCode = -1;
  bool mTimedOut = false;
  std::string mOutput;
  std::string mError;

  static kxConverterRun Run(const std::vector<std::string>& arguments, int timeoutSeconds = 30);
  static std::string GetConverterPath();
};
