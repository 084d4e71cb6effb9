/*
 * Holds a file name, an image index and a flag as one value that can be copied and compared.
 * Equality covers all three fields in full, so flags 1 and 3 make two ids unequal although
 * IsFlagSet is true for both.
 */
#include "kxFileImageId.h"

kxFileImageId::kxFileImageId(const kxString& fileName) : mFileName(fileName)
{
}

kxFileImageId::kxFileImageId(const kxString& fileName, int32_t imageIndex, int32_t flag)
  : mFileName(fileName), mImageIndex(imageIndex), mFlag(flag)
{
}

// The single integer here is the flag, not the image index, which stays 0.
kxFileImageId::kxFileImageId(const kxString& fileName, int32_t flag) : mFileName(fileName), mFlag(flag)
{
}

bool kxFileImageId::operator==(const kxFileImageId& other) const
{
  return mFileName == other.mFileName && mImageIndex == other.mImageIndex && mFlag == other.mFlag;
}

bool kxFileImageId::operator!=(const kxFileImageId& other) const
{
  return !(*this == other);
}

kxFileImageId kxFileImageId::WithImageIndex(int32_t imageIndex) const
{
  return kxFileImageId(mFileName, imageIndex, mFlag);
}

int32_t kxFileImageId::GetImageIndex() const
{
  return mImageIndex;
}

void kxFileImageId::SetImageIndex(int32_t imageIndex)
{
  mImageIndex = imageIndex;
}

int32_t kxFileImageId::GetFlag() const
{
  return mFlag;
}

void kxFileImageId::SetFlag(int32_t flag)
{
  mFlag = flag;
}

bool kxFileImageId::IsFlagSet() const
{
  return (mFlag & 1) != 0;
}

const kxString& kxFileImageId::GetFileName() const
{
  return mFileName;
}

void kxFileImageId::SetFileName(const kxString& fileName)
{
  mFileName = fileName;
}

bool kxFileImageId::IsFileNameEmpty() const
{
  return mFileName.empty();
}

bool kxFileImageId::IsDefaultImage() const
{
  // Tests the whole flag: a flag of 2 gives false here although IsFlagSet also gives false.
  return mImageIndex == 0 && mFlag == 0;
}
