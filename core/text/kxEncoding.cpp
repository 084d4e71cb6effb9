#include "kxEncoding.h"

#include <algorithm>
#include <array>

#include "kxException.h"
#include "kxStringTools.h"

namespace
{
constexpr char kBase64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr int8_t kInvalid = -1;

const std::array<int8_t, 256>& GetDecodeTable()
{
  static const std::array<int8_t, 256> table = [] {
    std::array<int8_t, 256> values;
    values.fill(kInvalid);
    for (int8_t value = 0; value < 64; ++value)
      values[static_cast<unsigned char>(kBase64Alphabet[value])] = value;
    return values;
  }();
  return table;
}

// A byte that is not decoded travels as a unit of its own.
char16_t ByteUnit(unsigned char byte)
{
  return byte < 0x80 ? char16_t{byte} : static_cast<char16_t>(0xFF00 | byte);
}

bool IsHighSurrogate(char16_t unit)
{
  return unit >= 0xD800 && unit <= 0xDBFF;
}

bool IsLowSurrogate(char16_t unit)
{
  return unit >= 0xDC00 && unit <= 0xDFFF;
}
} // namespace

kxString kxBase64Encode(const uint8_t* data, size_t length)
{
  kxString text;
  text.reserve((length + 2) / 3 * 4);
  for (size_t i = 0; i < length; i += 3)
  {
    const size_t count = std::min<size_t>(3, length - i);
    const unsigned b0 = data[i];
    const unsigned b1 = count > 1 ? data[i + 1] : 0;
    const unsigned b2 = count > 2 ? data[i + 2] : 0;
    text += kBase64Alphabet[b0 >> 2];
    text += kBase64Alphabet[((b0 & 3) << 4) | (b1 >> 4)];
    text += count > 1 ? kBase64Alphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    text += count > 2 ? kBase64Alphabet[b2 & 63] : '=';
  }
  return text;
}

kxString kxBase64Encode(const kxString& bytes)
{
  return kxBase64Encode(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

kxString kxBase64EncodeUrl(const kxString& bytes, char plusReplacement, char slashReplacement,
                           bool keepPadding)
{
  kxString text = kxBase64Encode(bytes);
  if (!keepPadding)
    text = kxTrim(text, "=");
  text = kxReplaceAll(text, "+", kxString(1, plusReplacement));
  return kxReplaceAll(text, "/", kxString(1, slashReplacement));
}

std::vector<uint8_t> kxBase64Decode(const char* text, size_t length)
{
  if (length % 4 != 0)
    throw kxException("kxException", "kxBase64Decode:: Length is not a multiple of 4");
  const std::array<int8_t, 256>& table = GetDecodeTable();
  // Writes never pass the buffer: only the second to fourth character of an
  // unbroken group writes, at most three bytes per four characters.
  std::vector<uint8_t> bytes(length / 4 * 3);
  size_t size = bytes.size();
  size_t written = 0;
  unsigned phase = 0;
  unsigned previous = 0;
  for (size_t i = 0; i < length; ++i)
  {
    const int8_t value = table[static_cast<unsigned char>(text[i])];
    if (value == kInvalid)
    {
      if (size > 0)
        --size;
      phase = 0;
      continue;
    }
    const unsigned current = static_cast<unsigned>(value);
    if (phase == 1)
      bytes[written++] = static_cast<uint8_t>((previous << 2) | (current >> 4));
    else if (phase == 2)
      bytes[written++] = static_cast<uint8_t>((previous << 4) | (current >> 2));
    else if (phase == 3)
      bytes[written++] = static_cast<uint8_t>((previous << 6) | current);
    phase = (phase + 1) % 4;
    previous = current;
  }
  bytes.resize(size);
  return bytes;
}

std::vector<uint8_t> kxBase64Decode(const kxString& text)
{
  return kxBase64Decode(text.data(), text.size());
}

std::u16string kxUtf8ToUtf16(const kxString& text)
{
  const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
  const size_t length = text.size();
  std::u16string units;
  units.reserve(length);
  size_t i = 0;
  while (i < length && bytes[i] != 0)
  {
    const unsigned char lead = bytes[i];
    if (lead < 0xC0)
    {
      units += ByteUnit(lead);
      ++i;
      continue;
    }
    size_t following = 3;
    char32_t value = lead & 0x07;
    char32_t smallest = 0x10000;
    if (lead < 0xE0)
    {
      following = 1;
      value = lead & 0x1F;
      smallest = 0x80;
    }
    else if (lead < 0xF0)
    {
      following = 2;
      value = lead & 0x0F;
      smallest = 0x800;
    }
    // The end of the text counts as a byte without its top bit.
    const size_t end = std::min(i + 1 + following, length);
    bool complete = end == i + 1 + following;
    for (size_t j = i + 1; j < end; ++j)
      if (bytes[j] & 0x80)
        value = (value << 6) | (bytes[j] & 0x3F);
      else
        complete = false;
    // Overlong forms are refused: C0 80 would otherwise end the text early and
    // C0 AF would smuggle in a "/".
    if (complete && lead < 0xF8 && value >= smallest && value <= 0x10FFFF)
    {
      if (value < 0x10000)
      {
        units += static_cast<char16_t>(value);
      }
      else
      {
        units += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
        units += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
      }
      i = end;
      continue;
    }
    for (; i < end; ++i)
    {
      if (bytes[i] == 0)
        return units;
      units += ByteUnit(bytes[i]);
    }
  }
  return units;
}

kxString kxUtf16ToUtf8(const std::u16string& text)
{
  kxString bytes;
  bytes.reserve(text.size() * 3);
  for (size_t i = 0; i < text.size() && text[i] != 0; ++i)
  {
    const char32_t unit = text[i];
    if (unit < 0x80)
    {
      bytes += static_cast<char>(unit);
    }
    else if (unit < 0x800)
    {
      bytes += static_cast<char>(0xC0 | (unit >> 6));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
    else if (IsHighSurrogate(text[i]) && i + 1 < text.size() && IsLowSurrogate(text[i + 1]))
    {
      const char32_t value = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
      bytes += static_cast<char>(0xF0 | (value >> 18));
      bytes += static_cast<char>(0x80 | ((value >> 12) & 0x3F));
      bytes += static_cast<char>(0x80 | ((value >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (value & 0x3F));
    }
    else
    {
      bytes += static_cast<char>(0xE0 | (unit >> 12));
      bytes += static_cast<char>(0x80 | ((unit >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (unit & 0x3F));
    }
  }
  return bytes;
}

kxString kxAnsiToUtf8(const kxString& text)
{
  return kxUtf16ToUtf8(kxUtf8ToUtf16(text));
}
