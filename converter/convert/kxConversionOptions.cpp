#include "kxConversionOptions.h"

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <map>
#include <set>

#include <unistd.h>

namespace
{
const uint32_t kMaxThreads = 256;

// Values each option takes.
const std::map<std::string, int>& GetOptionArity()
{
  static const std::map<std::string, int> arity = {
    {"-i", 1},           {"-o", 1},       {"--image", 1}, {"--layout", 1},
    {"--voxel-size", 3}, {"--compression", 1}, {"--threads", 1}, {"--log", 1},
    {"-l", 1},           {"--crash-reporter-handler-pipe", 1}, {"-frp", 1}};
  return arity;
}

bool ParseInteger(const std::string& text, int64_t minimum, int64_t maximum, int64_t& value)
{
  if (text.empty() || !(std::isdigit(static_cast<unsigned char>(text[0])) || text[0] == '-')) {
    return false;
  }
  errno = 0;
  char* end = nullptr;
  const long long parsed = std::strtoll(text.c_str(), &end, 10);
  if (errno != 0 || *end != '\0' || parsed < minimum || parsed > maximum) {
    return false;
  }
  value = parsed;
  return true;
}

bool ParseVoxelSize(const std::string& text, double& value)
{
  if (text.empty() || std::isspace(static_cast<unsigned char>(text[0]))) {
    return false;
  }
  char* end = nullptr;
  value = std::strtod(text.c_str(), &end);
  return *end == '\0' && std::isfinite(value) && value >= 0;
}

uint32_t GetOnlineProcessors()
{
  const long count = sysconf(_SC_NPROCESSORS_ONLN);
  return count < 1 ? 1 : static_cast<uint32_t>(std::min<long>(count, kMaxThreads));
}
} // namespace

bool kxConversionOptions::Parse(const std::vector<std::string>& arguments, kxConversionOptions& options,
                                std::string& problem)
{
  options = kxConversionOptions();
  options.mThreads = GetOnlineProcessors();
  std::set<std::string> seen;
  for (std::size_t i = 0; i < arguments.size();) {
    const std::string& name = arguments[i];
    const auto found = GetOptionArity().find(name);
    if (found == GetOptionArity().end()) {
      problem = "Unknown option: " + name;
      return false;
    }
    if (!seen.insert(name).second) {
      problem = "Option given twice: " + name;
      return false;
    }
    if (i + found->second >= arguments.size()) {
      problem = "Missing argument for " + name;
      return false;
    }
    const std::string& value = arguments[i + 1];
    const auto invalid = [&](const std::string& text) {
      problem = "Invalid argument for " + name + ": " + text;
      return false;
    };
    int64_t number = 0;
    if (name == "-i") {
      options.mInput = value;
    } else if (name == "-o") {
      options.mOutput = value;
    } else if (name == "--image") {
      if (!ParseInteger(value, 0, INT64_MAX, number)) {
        return invalid(value);
      }
      options.mImageIndex = number;
    } else if (name == "--layout") {
      options.mLayoutFile = value;
    } else if (name == "--voxel-size") {
      double* targets[3] = {&options.mVoxelSizeX, &options.mVoxelSizeY, &options.mVoxelSizeZ};
      for (int axis = 0; axis < 3; ++axis) {
        if (!ParseVoxelSize(arguments[i + 1 + axis], *targets[axis])) {
          return invalid(arguments[i + 1 + axis]);
        }
      }
    } else if (name == "--compression") {
      if (!ParseInteger(value, INT32_MIN, INT32_MAX, number)) {
        return invalid(value);
      }
      options.mCompression = static_cast<int32_t>(number);
    } else if (name == "--threads") {
      if (!ParseInteger(value, 1, kMaxThreads, number)) {
        return invalid(value);
      }
      options.mThreads = static_cast<uint32_t>(number);
    } else if (name == "--log") {
      options.mLogFile = value;
    }
    i += 1 + found->second;
  }
  for (const char* required : {"-i", "-o"}) {
    if (seen.count(required) == 0) {
      problem = std::string("Missing argument for ") + required;
      return false;
    }
  }
  if (options.mInput.empty() || options.mOutput.empty()) {
    problem = std::string("Missing argument for ") + (options.mInput.empty() ? "-i" : "-o");
    return false;
  }
  if (!options.mLayoutFile.empty() && options.mImageIndex != 0) {
    problem = "Invalid argument for --image: " + std::to_string(options.mImageIndex) + " (a layout needs image 0)";
    return false;
  }
  return true;
}

const char* kxConversionOptions::GetUsage()
{
  return "Usage:\n"
         "  VoximaConvert --convert -i INPUT -o OUTPUT [--image K] [--layout FILE]\n"
         "                [--voxel-size X Y Z] [--compression CODE] [--threads N] [--log FILE]\n"
         "  --image K             image index of INPUT (0); must be 0 with --layout\n"
         "  --layout FILE         FileSeriesLayout text naming the files of a series\n"
         "  --voxel-size X Y Z    voxel size in um; 0 keeps the file's value\n"
         "  --compression CODE    0 none, 1-9 gzip, 11-19 shuffle + gzip, 21 LZ4, 31 shuffle + LZ4 (2)\n"
         "  --threads N           compression threads, 1-256 (online CPUs)\n"
         "  --log FILE            append log lines to FILE\n";
}
