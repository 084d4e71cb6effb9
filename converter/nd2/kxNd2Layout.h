#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageDescription.h"

class kxNd2File;
struct kxNd2Value;

// What an ND2 file holds, from its metadata chunks alone: the frame's
// layout, the experiment's loops that order the frames (outermost first),
// and one image per XY position. A frame is one plane of every channel,
// the channels interleaved pixel by pixel.
class kxNd2Layout
{
public:
  // Frames as stored: 8 bytes of time stamp, then rows of mRowBytes.
  uint64_t mWidth = 0;
  uint64_t mHeight = 0;
  uint32_t mComponents = 1;
  uint32_t mBytesPerComponent = 1;
  uint64_t mRowBytes = 0;
  bool mCompressed = false;
  // Frames per step of each loop: frame = p * mStrideP + t * mStrideT + z * mStrideZ.
  uint64_t mStrideP = 0;
  uint64_t mStrideT = 0;
  uint64_t mStrideZ = 0;
  // One per XY position, in the file's order.
  std::vector<kxImageDescription> mImages;

  // Throws std::runtime_error with a one-line reason when the metadata
  // cannot describe an image.
  static kxNd2Layout Read(kxNd2File& file);
  // Reads the layout from already parsed chunks (the experiment, the
  // first frame's metadata, the calibration and the frame times may be
  // empty levels); `frames` is the number of frames present.
  static kxNd2Layout Read(const kxNd2Value& attributes, const kxNd2Value& experiment,
                          const kxNd2Value& frameMetadata, const kxNd2Value& calibration,
                          const std::vector<double>& frameTimesMs, uint64_t frames);

  uint64_t GetFrame(uint64_t position, uint64_t t, uint64_t z) const;
  uint64_t GetFrameBytes() const;
};
