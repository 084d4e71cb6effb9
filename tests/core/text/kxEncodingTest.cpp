#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxEncoding.h"
#include "kxException.h"

namespace
{
std::vector<uint8_t> Bytes(const kxString& text)
{
  return std::vector<uint8_t>(text.begin(), text.end());
}

TEST(kxEncoding, Base64EncodeKnownVectors)
{
  const std::pair<kxString, kxString> cases[] = {
    {"", ""},
    {"M", "TQ=="},
    {"Ma", "TWE="},
    {"Man", "TWFu"},
    {"foob", "Zm9vYg=="},
    {"fooba", "Zm9vYmE="},
    {"foobar", "Zm9vYmFy"},
    {kxString("\0\xFB\xFF", 3), "APv/"},
  };
  for (const auto& c : cases)
  {
    EXPECT_EQ(kxBase64Encode(c.first), c.second) << c.second;
    EXPECT_EQ(kxBase64Decode(c.second), Bytes(c.first)) << c.second;
  }
}

TEST(kxEncoding, Base64RoundTripsEveryByteValue)
{
  std::vector<uint8_t> bytes(256);
  for (size_t i = 0; i < bytes.size(); ++i)
    bytes[i] = static_cast<uint8_t>(255 - i);
  for (size_t length : {size_t{254}, size_t{255}, size_t{256}})
  {
    const kxString text = kxBase64Encode(bytes.data(), length);
    EXPECT_EQ(kxBase64Decode(text), std::vector<uint8_t>(bytes.begin(), bytes.begin() + length));
  }
}

TEST(kxEncoding, Base64EncodeUrl)
{
  EXPECT_EQ(kxBase64EncodeUrl("\xFB\xFF", '-', '_', false), "-_8");
  EXPECT_EQ(kxBase64EncodeUrl("\xFB\xFF", '-', '_', true), "-_8=");
  EXPECT_EQ(kxBase64EncodeUrl("M", '-', '_', false), "TQ");
}

TEST(kxEncoding, Base64DecodeRefusesLengthsNotAMultipleOfFour)
{
  for (const char* text : {"TWFuT", "T", "TWF"})
  {
    try
    {
      kxBase64Decode(text);
      ADD_FAILURE() << text;
    }
    catch (const kxException& error)
    {
      EXPECT_EQ(error.GetDescription(), "kxBase64Decode:: Length is not a multiple of 4");
    }
  }
}

TEST(kxEncoding, Base64DecodeOfCharactersOutsideTheAlphabet)
{
  const std::pair<kxString, std::vector<uint8_t>> cases[] = {
    // A pad in the middle costs a byte and restarts the group.
    {"TW=E", {'M', 0}},
    // The bytes of the broken group stay written; the count shrinks from the end.
    {"!TWFu!!!", {'M', 'a'}},
    {"!!!!AAAA", {0, 0}},
    // More foreign characters than result bytes: empty, never less.
    {"====", {}},
    {"A===", {}},
    {"AB!!!!!!", {}},
    {"********************", {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(kxBase64Decode(c.first), c.second) << c.first;
}

struct cUtfCase
{
  kxString mUtf8;
  std::u16string mUtf16;
};

TEST(kxEncoding, Utf8ToUtf16AndBack)
{
  const cUtfCase cases[] = {
    {"", u""},
    {"a/b.tif", u"a/b.tif"},
    {"\xC3\xA9", u"\u00E9"},
    {"\xE0\xB8\x81", u"\u0E01"},
    {"\xE2\x82\xAC", u"\u20AC"},
    {"\xDF\xBF\xE0\xA0\x80", u"\u07FF\u0800"},
    {"\xEF\xBF\xBF", u"\uFFFF"},
    {"\xF0\x9F\x98\x80", u"\U0001F600"},
    {"\xF0\x90\x80\x80", u"\U00010000"},
    {"\xF4\x8F\xBF\xBF", u"\U0010FFFF"},
  };
  for (const cUtfCase& c : cases)
  {
    EXPECT_EQ(kxUtf8ToUtf16(c.mUtf8), c.mUtf16) << c.mUtf8;
    EXPECT_EQ(kxUtf16ToUtf8(c.mUtf16), c.mUtf8) << c.mUtf8;
  }
}

TEST(kxEncoding, Utf8ToUtf16PassesMalformedBytesAsUnits)
{
  const cUtfCase cases[] = {
    {"\xA9", u"\uFFA9"},
    {"\xC3\x41", u"\uFFC3A"},
    {"x\xC3", u"x\uFFC3"},
    {"\xE2\x82", u"\uFFE2\uFF82"},
    // The bytes the lead asked for are taken even when one is plain ASCII.
    {"\xE2\x41\x82", u"\uFFE2A\uFF82"},
    // Overlong forms are malformed: no early end, no hidden "/".
    {kxString("\xC0\x80x", 3), u"\uFFC0\uFF80x"},
    {"\xC0\xAF", u"\uFFC0\uFFAF"},
    {"\xE0\x80\xAF", u"\uFFE0\uFF80\uFFAF"},
    {"\xF0\x80\x80\x80", u"\uFFF0\uFF80\uFF80\uFF80"},
    // Beyond U+10FFFF, or no lead byte of UTF-8 at all.
    {"\xF4\x90\x80\x80", u"\uFFF4\uFF90\uFF80\uFF80"},
    {"\xF8\x90\x80\x80", u"\uFFF8\uFF90\uFF80\uFF80"},
    // A zero byte ends the text, also inside a broken sequence.
    {kxString("a\0b", 3), u"a"},
    {kxString("\xC3\0b", 3), u"\uFFC3"},
    // An encoded lone surrogate is kept, as the way back writes it.
    {"\xED\xA0\x80", u"\xD800"},
  };
  for (const cUtfCase& c : cases)
    EXPECT_EQ(kxUtf8ToUtf16(c.mUtf8), c.mUtf16) << testing::PrintToString(c.mUtf8);
}

TEST(kxEncoding, Utf16ToUtf8OfLoneSurrogatesAndZeros)
{
  const cUtfCase cases[] = {
    {"\xED\xA0\x80", u"\xD800"},
    {"\xED\xA0\x80"
     "A",
     u"\xD800"
     u"A"},
    {"\xED\xB0\x80\xED\xA0\x80", u"\xDC00\xD800"},
    {"a", std::u16string(u"a\0b", 3)},
  };
  for (const cUtfCase& c : cases)
    EXPECT_EQ(kxUtf16ToUtf8(c.mUtf16), c.mUtf8) << testing::PrintToString(c.mUtf8);
}

// Every code point, surrogates included, comes back unchanged from UTF-8.
TEST(kxEncoding, EveryCodePointSurvivesTheWayThroughUtf8)
{
  for (char32_t value = 1; value <= 0x10FFFF; ++value)
  {
    std::u16string units;
    if (value < 0x10000)
    {
      units += static_cast<char16_t>(value);
    }
    else
    {
      units += static_cast<char16_t>(0xD800 + ((value - 0x10000) >> 10));
      units += static_cast<char16_t>(0xDC00 + ((value - 0x10000) & 0x3FF));
    }
    const std::u16string back = kxUtf8ToUtf16(kxUtf16ToUtf8(units));
    if (back != units)
    {
      ADD_FAILURE() << "code point " << std::hex << static_cast<uint32_t>(value);
      break;
    }
  }
}

TEST(kxEncoding, AnsiTextIsUtf8UpToItsFirstZero)
{
  EXPECT_EQ(kxAnsiToUtf8("/home/m\xC3\xBCller/\xF0\x9F\x98\x80.tif"),
            "/home/m\xC3\xBCller/\xF0\x9F\x98\x80.tif");
  EXPECT_EQ(kxAnsiToUtf8(kxString("ab\0cd", 5)), "ab");
  EXPECT_EQ(kxAnsiToUtf8(""), "");
}
} // namespace
