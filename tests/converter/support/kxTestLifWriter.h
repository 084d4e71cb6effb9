#pragma once

#include <cstdint>
#include <string>
#include <vector>

// Writes small LIF files for the reader tests: a folder element holding
// the images in order, each with its own memory block of the given bytes.
struct kxTestLifWriter
{
  struct cChannel
  {
    int mResolution = 8;
    std::string mLutName = "Gray";
    uint64_t mBytesInc = 0;
    int mChannelTag = 0;
  };

  struct cDimension
  {
    int mId = 1;
    uint64_t mElements = 1;
    double mOrigin = 0;
    double mLength = 0;
    std::string mUnit = "m";
    uint64_t mBytesInc = 1;
  };

  struct cImage
  {
    std::string mName = "image";
    std::vector<cChannel> mChannels;
    std::vector<cDimension> mDimensions;
    // Attachments written before the image description (TileScanInfo).
    std::string mAttachments;
    std::vector<uint8_t> mPixels;
  };

  std::vector<cImage> mImages;
  // The metadata's Version; version 1 containers give block sizes in 32 bits.
  int mVersion = 2;

  // Throws std::runtime_error when the file cannot be written.
  void Write(const std::string& path) const;
  // The metadata as written, UTF-8.
  std::string GetMetadata() const;
};
