#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxCompressionAlgorithm.h"

// The command line of conversion mode:
//   --convert -i INPUT -o OUTPUT [--output-folder-name FOLDER] [--image K]
//             [--job-image NUMBER COUNT] [--layout FILE] [--voxel-size X Y Z]
//             [--compression CODE] [--threads N] [--log FILE]
// Options come in any order, each at most once; -l, -frp and
// --crash-reporter-handler-pipe take a value and are ignored.
struct kxConversionOptions
{
  std::string mInput;
  std::string mOutput;
  // OUTPUT's folder as the user chose it, for the log, where OUTPUT names
  // it by a descriptor of the program's; "" when none was given.
  std::string mOutputFolderName;
  int64_t mImageIndex = 0;
  // How the log numbers the image: NUMBER of COUNT, from 1; a count of 0
  // when none was given.
  int64_t mJobImage = 0;
  int64_t mJobImages = 0;
  std::string mLayoutFile;
  // Micrometres; 0 keeps the file's own value.
  double mVoxelSizeX = 0;
  double mVoxelSizeY = 0;
  double mVoxelSizeZ = 0;
  // Any integer; whether the writer supports it is checked later (a
  // failure, not a bad command line).
  int32_t mCompression = kDefaultCompressionCode;
  uint32_t mThreads = 1;
  std::string mLogFile;

  // Parses the arguments after "--convert". On a bad command line returns
  // false and sets `problem` to "Unknown option: X", "Missing argument for
  // X", "Invalid argument for X: V" or "Option given twice: X".
  static bool Parse(const std::vector<std::string>& arguments, kxConversionOptions& options,
                    std::string& problem);
};
