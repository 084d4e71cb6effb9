#include "kxImageSource.h"

#include <stdexcept>

#include "kxSeriesImageSource.h"
#include "kxTiffImageSource.h"
#include "kxTiffInspector.h"

std::unique_ptr<kxImageSource> kxOpenImageSource(const std::string& input, int64_t imageIndex,
                                                 const std::string& layoutText,
                                                 const kxWarningCallback& warn)
{
  if (!layoutText.empty())
  {
    if (imageIndex != 0)
      throw std::runtime_error("image " + std::to_string(imageIndex) + " was asked of a file series");
    return std::make_unique<kxSeriesImageSource>(input, layoutText, warn);
  }
  kxTiffInspector inspector;
  const std::vector<kxTiffImageModel>& images = inspector.Describe(input);
  if (images.empty())
    throw std::runtime_error(input + " is not a readable image");
  for (const kxTiffImageModel& image : images)
    if (image.mImageIndex == imageIndex)
    {
      if (warn)
        for (const std::string& warning : image.mWarnings)
          warn(warning);
      return std::make_unique<kxTiffImageSource>(image);
    }
  throw std::runtime_error(input + " has no convertible image " + std::to_string(imageIndex));
}

uint64_t kxImageSource::GetReadMemoryBound(uint64_t) const
{
  return 0;
}

uint32_t kxGetElementSize(kxElementType type)
{
  switch (type)
  {
  case kxElementType::UInt8:
  case kxElementType::Int8:
    return 1;
  case kxElementType::UInt16:
  case kxElementType::Int16:
    return 2;
  case kxElementType::UInt32:
  case kxElementType::Int32:
  case kxElementType::Float32:
    return 4;
  }
  return 1;
}
