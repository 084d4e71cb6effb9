#include "kxCziFormat.h"

#include <stdexcept>

#include "kxCziDocument.h"
#include "kxCziFile.h"
#include "kxCziImage.h"
#include "kxCziImageSource.h"

bool kxCziFormat::Sniff(const std::string&, const std::string& head)
{
  return head.size() >= 16 && head.compare(0, 16, std::string("ZISRAWFILE\0\0\0\0\0\0", 16)) == 0;
}

std::vector<kxImageDescription> kxCziFormat::Describe(const std::string& input)
{
  kxCziFile file(input);
  const kxCziDocument document(file);
  const std::vector<kxCziImage> images = kxCziImage::Arrange(document, input, false);
  if (images.empty())
    throw std::runtime_error(input + " holds no image");
  std::vector<std::string> refusals;
  for (const kxCziImage& image : images)
    if (!image.mRefusal.empty())
      refusals.push_back(image.mRefusal);
  if (refusals.size() == images.size())
    throw std::runtime_error(input + ": " + refusals.front());
  std::vector<kxImageDescription> descriptions;
  for (const kxCziImage& image : images)
    if (image.mRefusal.empty())
    {
      descriptions.push_back(image.mDescription);
      for (const std::string& refusal : refusals)
        descriptions.back().mWarnings.push_back(refusal);
    }
  return descriptions;
}

std::unique_ptr<kxImageSource> kxCziFormat::Open(const std::string& input, int64_t imageIndex,
                                                 const kxWarningCallback& warn)
{
  auto file = std::make_unique<kxCziFile>(input);
  const kxCziDocument document(*file);
  std::vector<kxCziImage> images = kxCziImage::Arrange(document, input, true);
  if (imageIndex < 0 || static_cast<uint64_t>(imageIndex) >= images.size())
    throw std::runtime_error(input + " has no image " + std::to_string(imageIndex));
  kxCziImage& image = images[static_cast<size_t>(imageIndex)];
  if (!image.mRefusal.empty())
    throw std::runtime_error(input + ": " + image.mRefusal);
  if (warn)
  {
    for (const std::string& warning : image.mDescription.mWarnings)
      warn(warning);
    for (const kxCziImage& other : images)
      if (!other.mRefusal.empty())
        warn(other.mRefusal);
  }
  return std::make_unique<kxCziImageSource>(std::move(file), std::move(image));
}
