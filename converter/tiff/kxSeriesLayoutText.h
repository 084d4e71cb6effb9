#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

// Strict reading of a FileSeriesLayout text as the conversion receives it:
// every ImageIndex has exactly six attributes, read by position (name, x,
// y, z, c, t), with decimal indices. Anything else makes the text invalid.
struct kxSeriesLayoutText
{
  // File name to block position x, y, z, c, t.
  std::map<std::string, std::array<uint64_t, 5>> mEntries;

  // False when the text is not a valid layout. Throws
  // kxXmlReader::cRefused with the reason when the XML entry refuses it.
  static bool Parse(const std::string& text, kxSeriesLayoutText& layout);
};
