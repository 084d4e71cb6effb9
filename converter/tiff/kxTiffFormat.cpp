/*
 * Recognises TIFF data by its first four bytes and turns one described image into a pixel source.
 * Opening describes the input, picks the model with the wanted index and throws when there is none
 * or a plane is missing.
 */
#include "kxTiffFormat.h"

#include <stdexcept>

#include "kxTiffImageSource.h"
#include "kxTiffInspector.h"

bool kxTiffFormat::Sniff(const std::string&, const std::string& head)
{
  if (head.size() < 4)
    return false;
  const std::string start = head.substr(0, 4);
  // The length is passed because each mark contains a zero byte, at which a plain literal would
  // end.
  return start == std::string("II*\0", 4) || start == std::string("MM\0*", 4) ||
         start == std::string("II+\0", 4) || start == std::string("MM\0+", 4);
}

const std::vector<std::string>& kxTiffFormat::GetOmeExtensions()
{
  static const std::vector<std::string> kExtensions = {"ome.tif", "ome.tiff", "ome.tf2", "ome.tf8",
                                                       "ome.btf"};
  return kExtensions;
}

std::unique_ptr<kxImageSource> kxTiffFormat::Open(const std::string& input, int64_t imageIndex,
                                                  const kxWarningCallback& warn)
{
  kxTiffInspector inspector;
  const std::vector<kxTiffImageModel>& images = inspector.Describe(input);
  if (images.empty())
    throw std::runtime_error(input + " is not a readable image");
  for (const kxTiffImageModel& image : images)
    if (image.mImageIndex == imageIndex)
    {
      // Warnings go out before the missing plane check, so they are heard even when that throws.
      if (warn)
        for (const std::string& warning : image.mWarnings)
          warn(warning);
      // Read in the writer's order, the planes would fail at another
      // missing plane than the one the describe named.
      if (!image.mMissingPlane.empty())
        throw std::runtime_error(image.mMissingPlane);
      // The source takes the model by value and so does not depend on the local inspector.
      return std::make_unique<kxTiffImageSource>(image);
    }
  throw std::runtime_error(input + " has no convertible image " + std::to_string(imageIndex));
}
