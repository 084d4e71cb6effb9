/*
 * Walks the conversion arguments once from left to right and fills the options, stopping at the
 * first problem with one message for the user. Each option's name, repetition and value count are
 * checked before its values are read by position, and the names seen are kept for the final check
 * of what the options say together. None of the named files is opened here, so a path that does
 * not exist passes.
 */
#include "kxConversionOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include <unistd.h>

#include "kxConverterProtocol.h"

namespace
{
using P = kxConverterProtocol;

const uint32_t kMaxThreads = 256;

// Values each option takes.
const std::map<std::string, int>& GetOptionArity()
{
  // Each arity is at least 1, which ParseValues relies on when it reads the first value unchecked.
  static const std::map<std::string, int> arity = {
    {P::kInput, 1},           {P::kOutput, 1},           {P::kImage, 1},
    {P::kJobImage, 2},        {P::kLayout, 1},           {P::kVoxelSize, 3},
    {P::kCompression, 1},     {P::kThreads, 1},          {P::kLog, 1},
    {P::kLevel, 1},           {P::kCrashHandlerPipe, 1}, {P::kPluginsFolder, 1},
    {P::kOutputFolderName, 1}};
  return arity;
}

bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value)
{
  // strtoll would skip leading white space and take a plus sign; this refuses both. A lone "-"
  // gets past here, but strtoll then consumes nothing and the test of `end` refuses it.
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-'))
    return false;
  // strtoll sets errno on overflow but does not clear it on success, so an older error would
  // refuse a good number.
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum)
    return false;
  value = parsed;
  return true;
}

bool ParseVoxelSize(const std::string& text, double& value)
{
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0])))
    return false;
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  // Overflow and the words "inf" and "nan", which strtod accepts, fail the finite test. `value`
  // has been written even when the text is refused.
  return *end == '\0' && std::isfinite(value) && value >= 0;
}

uint32_t GetOnlineProcessors()
{
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  // An unknown count (-1) becomes 1, and 512 processors become 256, the most an explicit thread
  // count may be too.
  return count < 1 ? 1 : static_cast<uint32_t>(std::min<long>(count, kMaxThreads));
}

// Checks the option name at `i`: known, not given before, and followed by
// all its values. Sets `arity` to how many values it takes.
bool CheckOption(const std::vector<std::string>& arguments, std::size_t i, std::set<std::string>& seen,
                 int& arity, std::string& problem)
{
  const std::string& name = arguments[i];
  const auto found = GetOptionArity().find(name);
  if (found == GetOptionArity().end())
  {
    problem = "Unknown option: " + name;
    return false;
  }
  if (!seen.insert(name).second)
  {
    problem = "Option given twice: " + name;
    return false;
  }
  // The last value sits at i + arity: for three values at i = 4, index 7 must exist, so 7
  // arguments are too few and 8 are enough. A value that looks like an option is still taken as a
  // value.
  if (i + found->second >= arguments.size())
  {
    problem = "Missing argument for " + name;
    return false;
  }
  arity = found->second;
  return true;
}

// Reads the values of the option at `i` into `options`.
bool ParseValues(const std::vector<std::string>& arguments, std::size_t i, kxConversionOptions& options,
                 std::string& problem)
{
  const std::string& name = arguments[i];
  const std::string& value = arguments[i + 1];
  const auto invalid = [&](const std::string& text) {
    problem = "Invalid argument for " + name + ": " + text;
    return false;
  };
  int64_t number = 0;
  if (name == P::kInput)
  {
    options.mInput = value;
  }
  else if (name == P::kOutput)
  {
    options.mOutput = value;
  }
  else if (name == P::kImage)
  {
    if (!ParseInteger(value, 0, INT64_MAX, number))
      return invalid(value);
    options.mImageIndex = number;
  }
  else if (name == P::kJobImage)
  {
    if (!ParseInteger(value, 1, INT64_MAX, number))
      return invalid(value);
    options.mJobImage = number;
    // The count's lower bound is the number just read, so "3 2" is refused and an accepted count
    // is above 0.
    if (!ParseInteger(arguments[i + 2], options.mJobImage, INT64_MAX, number))
      return invalid(arguments[i + 2]);
    options.mJobImages = number;
  }
  else if (name == P::kOutputFolderName)
  {
    options.mOutputFolderName = value;
  }
  else if (name == P::kLayout)
  {
    options.mLayoutFile = value;
  }
  else if (name == P::kVoxelSize)
  {
    double* targets[3] = {&options.mVoxelSizeX, &options.mVoxelSizeY, &options.mVoxelSizeZ};
    for (int axis = 0; axis < 3; ++axis)
      if (!ParseVoxelSize(arguments[i + 1 + axis], *targets[axis]))
        return invalid(arguments[i + 1 + axis]);
  }
  else if (name == P::kCompression)
  {
    if (!ParseInteger(value, INT32_MIN, INT32_MAX, number))
      return invalid(value);
    options.mCompression = static_cast<int32_t>(number);
  }
  else if (name == P::kThreads)
  {
    if (!ParseInteger(value, 1, kMaxThreads, number))
      return invalid(value);
    options.mThreads = static_cast<uint32_t>(number);
  }
  else if (name == P::kLog)
  {
    options.mLogFile = value;
  }
  // Known options without a branch above end here too, their value checked for presence but not
  // stored.
  return true;
}

// Checks what the options say together: input and output given and not
// empty, and a layout only for image 0.
bool CheckComplete(const std::set<std::string>& seen, const kxConversionOptions& options,
                   std::string& problem)
{
  for (const char* required : {P::kInput, P::kOutput})
  {
    if (seen.count(required) == 0)
    {
      problem = std::string("Missing argument for ") + required;
      return false;
    }
  }
  if (options.mInput.empty() || options.mOutput.empty())
  {
    problem = std::string("Missing argument for ") + (options.mInput.empty() ? P::kInput : P::kOutput);
    return false;
  }
  if (!options.mLayoutFile.empty() && options.mImageIndex != 0)
  {
    problem = std::string("Invalid argument for ") + P::kImage + ": " +
              std::to_string(options.mImageIndex) + " (a layout needs image 0)";
    return false;
  }
  return true;
}
} // namespace

bool kxConversionOptions::Parse(const std::vector<std::string>& arguments, kxConversionOptions& options,
                                std::string& problem)
{
  options = kxConversionOptions();
  // Set before the loop, so that an explicit thread count replaces it.
  options.mThreads = GetOnlineProcessors();
  std::set<std::string> seen;
  for (std::size_t i = 0; i < arguments.size();)
  {
    int arity = 0;
    if (!CheckOption(arguments, i, seen, arity, problem) || !ParseValues(arguments, i, options, problem))
      return false;
    // Steps over the name and its values, so that `i` is at a name again.
    i += 1 + arity;
  }
  return CheckComplete(seen, options, problem);
}
