#pragma once

#include <cstdint>

#include "kxString.h"

// Names one image of one file: the file's path, the image's index in the
// file and an option flag read through its lowest bit.
class kxFileImageId
{
public:
  kxFileImageId() = default;
  explicit kxFileImageId(const kxString& fileName);
  kxFileImageId(const kxString& fileName, int32_t imageIndex, int32_t flag);
  kxFileImageId(const kxString& fileName, int32_t flag);

  bool operator==(const kxFileImageId& other) const;
  bool operator!=(const kxFileImageId& other) const;

  kxFileImageId WithImageIndex(int32_t imageIndex) const;
  int32_t GetImageIndex() const;
  void SetImageIndex(int32_t imageIndex);
  int32_t GetFlag() const;
  void SetFlag(int32_t flag);
  bool IsFlagSet() const;
  const kxString& GetFileName() const;
  void SetFileName(const kxString& fileName);
  bool IsFileNameEmpty() const;
  // Index and flag both 0.
  bool IsDefaultImage() const;

private:
  kxString mFileName;
  int32_t mImageIndex = 0;
  int32_t mFlag = 0;
};
