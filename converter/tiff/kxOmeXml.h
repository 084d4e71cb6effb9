#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

// The parts of an OME-XML document that describe images and where their
// planes are stored.
struct kxOmeXml
{
  struct cChannel
  {
    std::string mName;
    // "" when absent or not a number.
    std::string mColor;
    uint32_t mSamplesPerPixel = 1;
  };

  struct cTiffData
  {
    bool mHasIfd = false;
    uint64_t mIfd = 0;
    uint64_t mFirstZ = 0;
    uint64_t mFirstC = 0;
    uint64_t mFirstT = 0;
    bool mHasPlaneCount = false;
    uint64_t mPlaneCount = 0;
    // UUID child: its FileName attribute and its text, without the white
    // space around it.
    std::string mFileName;
    std::string mUuid;
  };

  struct cImage
  {
    std::string mName;
    bool mHasPixels = false;
    uint64_t mSizeX = 0;
    uint64_t mSizeY = 0;
    uint64_t mSizeZ = 0;
    uint64_t mSizeC = 0;
    uint64_t mSizeT = 0;
    std::string mDimensionOrder;
    // Micrometres, 0 when unknown.
    double mVoxelX = 0;
    double mVoxelY = 0;
    double mVoxelZ = 0;
    // Seconds, 0 when unknown.
    double mTimeIncrement = 0;
    std::vector<cChannel> mChannels;
    std::vector<cTiffData> mTiffData;
  };

  // Well-formed, with root OME.
  bool mValid = false;
  // Why the XML entry refused the document, "" when it did not.
  std::string mRefusal;
  // UUID attribute of the root: names the file that holds this document.
  std::string mUuid;
  bool mBinaryOnly = false;
  std::string mMetadataFile;
  std::vector<cImage> mImages;

  // The pages of the file that a TiffData's UUID names by `fileName` (""
  // for the file that holds the document), and whether the document named
  // that file before under another spelling.
  struct cFilePages
  {
    uint64_t mPages = 0;
    bool mNamedBefore = false;
  };
  using cPageCount = std::function<cFilePages(const std::string& fileName)>;

  // Every image claims one plane at least, and as many as it has channels
  // or TiffData; the claims of all images may not
  // pass the pages of the document's own file and of the other files its
  // TiffData name, each file counted once. The count is checked as each
  // element ends (a TiffData's file is known only then), so that a document
  // that claims more is refused after one element too many, never kept as a
  // record per claim. A TiffData whose first page is not in its file (lost
  // where the file was cut, or never there) names no plane that can be read:
  // it is left out and claims nothing, so that a file that lost pages is
  // read with its description, its planes on those pages missing.
  static kxOmeXml Parse(const std::string& text, const cPageCount& pagesOf);
};
