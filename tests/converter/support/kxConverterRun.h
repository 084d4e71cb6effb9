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
  // The last line of a converter's output, without its line break: its
  // answer ("done", "error ...").
  static std::string GetLastLine(const std::string& output);
  // Whether this build (the converter's too) runs under the address
  // sanitizer: its terabytes of shadow memory leave no address-space or
  // data limit to test, nor memory figures to compare.
  static constexpr bool IsUnderAddressSanitizer()
  {
#if defined(__SANITIZE_ADDRESS__)
    return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return true;
#else
    return false;
#endif
#else
    return false;
#endif
  }
};
