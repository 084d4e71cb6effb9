#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The parts of a LIF file's metadata that reading its images needs: every
// element of the tree in document order, with the image description and
// tile positions of those that are images. Parsed by kxXmlReader.
class kxLifMetadata
{
public:
  struct cChannel
  {
    // 0 integer, 1 floating point.
    int64_t mDataType = 0;
    // 1, 2 and 3 mark the red, green and blue samples of a colour image.
    int64_t mChannelTag = 0;
    // Significant bits.
    uint64_t mResolution = 0;
    std::string mLutName;
    uint64_t mBytesInc = 0;
  };

  struct cDimension
  {
    // 1 X, 2 Y, 3 Z, 4 T, 5 emission wavelength, 9 excitation wavelength,
    // 10 tile.
    uint64_t mId = 0;
    uint64_t mElements = 0;
    double mOrigin = 0;
    // From the centre of the first element to that of the last, in mUnit.
    double mLength = 0;
    std::string mUnit;
    uint64_t mBytesInc = 0;
  };

  struct cTile
  {
    int64_t mFieldX = 0;
    int64_t mFieldY = 0;
    // Stage position in metres.
    double mPosX = 0;
    double mPosY = 0;
  };

  struct cElement
  {
    std::string mName;
    // Holds Data/Image: an image, not a folder.
    bool mIsImage = false;
    std::string mMemoryId;
    uint64_t mMemorySize = 0;
    std::vector<cChannel> mChannels;
    std::vector<cDimension> mDimensions;
    bool mHasTileScanInfo = false;
    bool mFlipX = false;
    bool mFlipY = false;
    bool mSwapXY = false;
    std::vector<cTile> mTiles;
  };

  // Throws std::runtime_error naming the line of the first error when
  // `text` (UTF-8) is not well-formed XML or the XML entry refuses it.
  static std::vector<cElement> Parse(const std::string& text);
};
