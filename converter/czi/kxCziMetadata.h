#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "kxCziDirectory.h"

// What the converter takes from a CZI file's metadata XML (UTF-8).
struct kxCziMetadata
{
  struct cChannel
  {
    std::string mName;
    // "#RRGGBB", "" when the XML gives none.
    std::string mColor;
  };

  // Micrometres from Scaling/Items/Distance; 0 where the file does not scale
  // an axis.
  double mVoxelSizeX = 0;
  double mVoxelSizeY = 0;
  double mVoxelSizeZ = 0;
  // Seconds between time points: the acquisition's measured increment and
  // the experiment's planned time span; 0 where absent.
  double mTimeIncrement = 0;
  double mTimeSpan = 0;
  // By C index: the image's channels, and the display settings' channels
  // that name and colour those the image leaves bare.
  std::vector<cChannel> mChannels;
  std::vector<cChannel> mDisplayChannels;
  // By S index.
  std::map<int64_t, std::string> mSceneNames;
  // The pixels that the full-resolution subblocks of all scenes span
  // together, from Information/Image; 0 where the XML does not say.
  uint64_t mSizeX = 0;
  uint64_t mSizeY = 0;
  // How many indices each axis of the subblock directory ("CZTSMHBIRV")
  // takes, from Information/Image/SizeC and the like; 0 where the XML does
  // not say.
  std::array<uint64_t, kxCziDirectory::kAxisCount> mAxisSizes{};

  // Throws std::runtime_error with the reason when the XML is not well
  // formed or kxXmlReader refuses it.
  static kxCziMetadata Parse(const std::string& xml);
  // "#AARRGGBB" or "#RRGGBB" as "#RRGGBB" (upper case), "" otherwise.
  static std::string ToColor(const std::string& argb);
};
