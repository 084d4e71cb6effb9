/*
 * Turns UTF-16 code units into code points, joining surrogate pairs, and appends each as one to
 * four bytes of UTF-8.
 */
#include "kxUtf16Text.h"

namespace
{
void Append(std::string& text, uint32_t code)
{
  if (code < 0x80)
    text += static_cast<char>(code);
  else if (code < 0x800)
  {
    text += static_cast<char>(0xC0 | (code >> 6));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
  else if (code < 0x10000)
  {
    text += static_cast<char>(0xE0 | (code >> 12));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
  else
  {
    text += static_cast<char>(0xF0 | (code >> 18));
    text += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
    text += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
    text += static_cast<char>(0x80 | (code & 0x3F));
  }
}
} // namespace

std::string kxDecodeUtf16Le(const uint8_t* data, size_t bytes)
{
  std::string text;
  text.reserve(bytes / 2);
  size_t units = bytes / 2;
  for (size_t i = 0; i < units; ++i)
  {
    uint32_t unit = data[2 * i] | (data[2 * i + 1] << 8);
    // A high surrogate in the last unit has no partner to read, so it falls through to the
    // replacement below.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units)
    {
      uint32_t low = data[2 * i + 2] | (data[2 * i + 3] << 8);
      if (low >= 0xDC00 && low < 0xE000)
      {
        // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The extra step of i then
        // passes over the low half.
        Append(text, 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00));
        ++i;
        continue;
      }
    }
    Append(text, unit >= 0xD800 && unit < 0xE000 ? 0xFFFD : unit);
  }
  return text;
}
