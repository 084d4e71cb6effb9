#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "kxFileSeriesLayout.h"
#include "kxString.h"
#include "kxVector3.h"
#include "kxXmlTree.h"

// One image of an input as the external converter described it. The
// conversion job carries these records unchanged to the conversion queue.
struct kxImageDescriptor
{
  kxString mImagePath;
  kxString mBaseFileName;
  kxString mDataSetName;
  int32_t mImageIndex = -1;
  std::vector<kxString> mDependentFiles;
  kxFileSeriesLayout mFileSeriesLayout;
  bool mIsNative = false;
  kxString mFileFormat;
  kxString mFileConverter;
  bool mIsSeriesConfigurable = false;
  bool mIsSceneConfigurable = false;
  std::vector<int32_t> mDimensionSequence;
  std::vector<uint64_t> mDataSizeV;
  kxVector3 mExtentMin;
  kxVector3 mExtentMax;
  kxVector3 mForcedVoxelSize;
  // What the converter could not read of the input ("the file ends early:
  // ..."), one text per "Warning" child; the image is still convertible.
  std::vector<kxString> mWarnings;
};

// Reads one descriptor answer (root "Images"): one record per "Image" child,
// in document order. False, with an empty list, when the root is not "Images".
bool kxReadImageDescriptors(const kxXmlTree& answer, std::vector<kxImageDescriptor>& descriptors);
// Reads one "Image" element; false, changing nothing, for any other element.
bool kxReadImageDescriptor(const kxXmlTree& element, kxString& imagePath, kxImageDescriptor& descriptor);
// Up to three numbers separated by blanks; fields without a number stay.
void kxParseVector3(const kxString& text, double& x, double& y, double& z);

// One "Image" element for the record; with `relative` the paths are written
// relative to the image path.
std::unique_ptr<kxXmlTree> kxWriteImageDescriptor(const kxString& imagePath,
                                                  const kxImageDescriptor& descriptor, bool relative);
// An "Images" root with one "Image" element per record (no "File" element).
std::unique_ptr<kxXmlTree> kxWriteImageDescriptors(const std::vector<kxImageDescriptor>& descriptors);
