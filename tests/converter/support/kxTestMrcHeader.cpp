/*
 * Keeps a zero-filled 1024-byte header in a string and overwrites fields inside it; the three Put
 * methods encode through Append, so the byte order is decided in one place.
 */
#include "kxTestMrcHeader.h"

#include <algorithm>
#include <cstring>

kxTestMrcHeader::kxTestMrcHeader(bool bigEndian) : mBigEndian(bigEndian), mBytes(1024, '\0')
{
}

void kxTestMrcHeader::Append(std::string& data, const void* value, uint32_t bytes) const
{
  std::string word(static_cast<const char*>(value), bytes);
  // Reversing gives big-endian bytes from a little-endian machine's value: 1 in four bytes, 01 00
  // 00 00, becomes 00 00 00 01.
  if (mBigEndian)
    std::reverse(word.begin(), word.end());
  data += word;
}

void kxTestMrcHeader::Put32(uint32_t offset, int32_t value)
{
  std::string word;
  Append(word, &value, 4);
  mBytes.replace(offset, 4, word);
}

void kxTestMrcHeader::Put16(uint32_t offset, int16_t value)
{
  std::string word;
  Append(word, &value, 2);
  mBytes.replace(offset, 2, word);
}

void kxTestMrcHeader::PutFloat(uint32_t offset, float value)
{
  std::string word;
  Append(word, &value, 4);
  mBytes.replace(offset, 4, word);
}
