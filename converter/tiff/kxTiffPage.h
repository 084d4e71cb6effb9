#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageSource.h"

class kxTiffFile;
typedef struct tiff TIFF;

// What the converter needs of one directory of the main IFD chain: the tags
// that decide grouping, pixel conversion and voxel size. Reading it touches
// tags only, never pixels.
struct kxTiffPage
{
  uint32_t mIndex = 0;
  uint32_t mWidth = 0;
  uint32_t mHeight = 0;
  uint16_t mSamplesPerPixel = 1;
  uint16_t mBitsPerSample = 1;
  uint16_t mSampleFormat = 1;
  uint16_t mPhotometric = 1;
  uint16_t mPlanarConfig = 1;
  uint16_t mCompression = 1;
  uint32_t mSubfileType = 0;
  bool mTiled = false;
  // Resolution tags (pixels per unit); 0 when absent.
  double mXResolution = 0;
  double mYResolution = 0;
  uint16_t mResolutionUnit = 2;
  // False for pages that cannot be converted; mReason says why.
  bool mConvertible = false;
  std::string mReason;
  kxElementType mType = kxElementType::UInt8;
  // Name of the stored type for the metadata answer ("UInt16", "Double", ...).
  std::string mTypeName;
  // Decoded samples per pixel (YCbCr becomes 3).
  uint16_t mOutputSamples = 1;
  // ImageDescription of page 0, "" when absent or not kept.
  std::string mDescription;
  // Page 0's ImageDescription lies, in part or whole, past the end of the
  // file: the file was cut before it, and libtiff drops it without a word.
  bool mDescriptionCut = false;
  // The IFD chain goes on past this page to a directory or page data that
  // cannot be read: the file is cut or damaged there, and later pages are
  // lost.
  bool mChainBroken = false;

  // Reduced-resolution and mask pages are not part of the image.
  bool IsSkipped() const { return (mSubfileType & 0x5u) != 0; }
  // Width, height, samples, pixel type and photometric all equal.
  bool HasSameLayout(const kxTiffPage& other) const;
};

// The element type that samples of `bits` bits in sample format `format`
// are read as (packed bits widened to bytes, half and double floats as
// float); false for a pixel type that cannot be converted.
bool kxGetTiffElementType(uint16_t bits, uint16_t format, kxElementType& type);

// The ImageDescription of the current directory of `tiff`, "" when it has
// none. libtiff keeps the tag without its text when it could not copy the
// text, and says nothing: std::bad_alloc then.
void kxReadTiffDescription(TIFF* tiff, std::string& description);

// Reads the tags of every page of the main IFD chain (ImageDescription of
// page 0 only). A directory that cannot be read, or a page after the first
// whose data runs past the end of the file, ends the list and marks the page
// before it.
std::vector<kxTiffPage> kxReadTiffPages(kxTiffFile& file);

// Why libtiff could not open `file`, a TIFF by its first bytes: its header
// or first directory cut short or pointing elsewhere than into the file, or
// libtiff's own reason for a whole directory. "" for a file that does not
// start as a TIFF, or that is open.
std::string kxExplainUnopenedTiff(kxTiffFile& file);
