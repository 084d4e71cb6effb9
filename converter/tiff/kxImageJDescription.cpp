/*
 * Reads an ImageJ description line by line, splitting each at its first equals sign, and fills in
 * the stack sizes that the text leaves out. Keys it does not know are passed over, and a repeated
 * key takes its last value.
 */
#include "kxImageJDescription.h"

#include <sstream>

#include "kxMetadataNumbers.h"

namespace
{
// Whole decimal count, or 0 when the text is not one.
uint64_t ParseCount(const std::string& text)
{
  uint64_t value = 0;
  return kxParseCount(text, value) ? value : 0;
}
} // namespace

kxImageJDescription kxImageJDescription::Parse(const std::string& text)
{
  kxImageJDescription result;
  if (text.compare(0, 7, "ImageJ=") != 0)
    return result;
  result.mValid = true;
  bool hasImages = false;
  bool hasStackSize = false;
  std::istringstream lines(text);
  std::string line;
  while (std::getline(lines, line))
  {
    size_t equals = line.find('=');
    if (equals == std::string::npos)
      continue;
    std::string key = line.substr(0, equals);
    std::string value = line.substr(equals + 1);
    // Lines are split at the line feed alone, so CRLF text leaves a carriage return that would
    // spoil a number or unit.
    if (!value.empty() && value.back() == '\r')
      value.pop_back();
    if (key == "images")
    {
      // A count that cannot be read becomes 0 and still counts as given, so the default of 1 does
      // not replace it.
      result.mImages = ParseCount(value);
      hasImages = true;
    }
    else if (key == "channels" || key == "slices" || key == "frames")
    {
      uint64_t& target = key == "channels" ? result.mChannels
                         : key == "slices" ? result.mSlices
                                           : result.mFrames;
      target = ParseCount(value);
      hasStackSize = true;
    }
    else if (key == "unit")
    {
      result.mHasUnit = true;
      result.mUnit = value;
    }
    else if (key == "spacing")
      result.mSpacing = kxParseMeasure(value);
    else if (key == "finterval")
      result.mFrameInterval = kxParseMeasure(value);
  }
  if (!hasImages)
    result.mImages = 1;
  // With images=10 and no channels, slices or frames, the stack is 10 slices of one channel and
  // one frame.
  if (!hasStackSize)
    result.mSlices = result.mImages;
  return result;
}
