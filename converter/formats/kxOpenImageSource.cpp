/*
 * Picks the reader for an input: a layout text leads to the series source without any format
 * lookup, otherwise the format found for the file opens the image.
 */
#include "kxOpenImageSource.h"

#include <stdexcept>

#include "kxInputFormats.h"
#include "kxSeriesImageSource.h"

std::unique_ptr<kxImageSource> kxOpenImageSource(const std::string& input, int64_t imageIndex,
                                                 const std::string& layoutText,
                                                 const kxWarningCallback& warn)
{
  if (!layoutText.empty())
  {
    // A series is a single image, so any other index is refused.
    if (imageIndex != 0)
      throw std::runtime_error("image " + std::to_string(imageIndex) + " was asked of a file series");
    return std::make_unique<kxSeriesImageSource>(input, layoutText, warn);
  }
  const kxInputFormat* format = kxInputFormats::Find(input);
  if (!format)
    throw std::runtime_error(input + " is not a readable image");
  return format->mOpen(input, imageIndex, warn);
}
