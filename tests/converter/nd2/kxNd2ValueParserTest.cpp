// The metadata of ND2 chunks in both encodings: the binary key/value items
// and the XML of older writers give the same tree; damaged bytes end in a
// one-line error, never a read outside the data.

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <new>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kxConverterRun.h"
#include "kxNd2ValueParser.h"
#include "kxTestNd2Writer.h"
#include "kxTestRowName.h"

namespace
{
using W = kxTestNd2Writer;

kxNd2Value Parse(const std::string& bytes)
{
  return kxNd2ValueParser::Parse(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
}

// A top level as files store it: numbers, text and a nested level.
const std::string kAttributes = W::Level(
  "SLxImageAttributes", {W::UInt32("uiWidth", 38), W::Double("dAspect", -0.5), W::Text("sName", "12"),
                         W::Bytes("pItemValid", std::string("\1\0\1", 3)),
                         W::Level("sub", {W::UInt32("uiCount", 4294967295u)})});

void ExpectAttributes(const kxNd2Value& root)
{
  ASSERT_EQ(root.mChildren.size(), 1u);
  const kxNd2Value& top = root.mChildren[0];
  EXPECT_EQ(top.mKind, kxNd2Value::cKind::Level);
  EXPECT_EQ(top.GetNumber("uiWidth", 0), 38);
  EXPECT_EQ(top.GetNumber("dAspect", 0), -0.5);
  EXPECT_EQ(top.GetText("sName"), "12");
  EXPECT_EQ(top.GetNumber("sName", 7), 7);
  ASSERT_NE(top.Find("sub"), nullptr);
  EXPECT_EQ(top.Find("sub")->GetNumber("uiCount", 0), 4294967295.0);
}
} // namespace

TEST(kxNd2ValueParserTest, ReadsBinaryItemsOfEveryKind)
{
  const kxNd2Value root = Parse(kAttributes);
  ExpectAttributes(root);
  const kxNd2Value* valid = root.mChildren[0].Find("pItemValid");
  ASSERT_NE(valid, nullptr);
  EXPECT_EQ(valid->mKind, kxNd2Value::cKind::Bytes);
  EXPECT_EQ(valid->mText, std::string("\1\0\1", 3));
}

TEST(kxNd2ValueParserTest, ReadsXmlAsTheSameTree)
{
  const std::string xml =
    "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<variant version=\"1.0\">"
    "<SLxImageAttributes runtype=\"CLxListVariant\">"
    "<uiWidth runtype=\"lx_uint32\" value=\"38\"/>"
    "<dAspect runtype=\"double\" value=\"-0.5\"/>"
    "<sName runtype=\"CLxStringW\" value=\"12\"/>"
    "<sub runtype=\"CLxListVariant\"><uiCount runtype=\"lx_uint32\" value=\"4294967295\"/>"
    "</sub></SLxImageAttributes></variant>";
  ExpectAttributes(Parse(xml));
}

TEST(kxNd2ValueParserTest, ReadsUtf16NamesAndTextToUtf8)
{
  // "λ" (U+03BB) and "𝄞" (U+1D11E, a surrogate pair).
  const std::string text =
    std::string("\x08\x02x\0\0\0", 6) + std::string("\xBB\x03\x34\xD8\x1E\xDD\0\0", 8);
  EXPECT_EQ(Parse(text).GetText("x"), "\xCE\xBB\xF0\x9D\x84\x9E");
}

// Levels nested as deep as allowed, each counting as many items as its
// bytes could hold, ask for no memory before their items are read: under
// an address-space limit that reserving each count would pass many times
// over, the damage is found and said.
TEST(kxNd2ValueParserTest, CountsOfNestedLevelsTakeNoMemoryBeforeTheirItems)
{
  if (kxConverterRun::IsUnderAddressSanitizer())
    GTEST_SKIP() << "the address sanitizer's shadow memory exceeds any limit tested";
  const int depth = kxNd2ValueParser::kMaxDepth - 1;
  std::string bytes = W::Bytes("b", std::string(4u << 20, 'x'));
  for (int i = 0; i < depth; ++i)
    bytes = W::Level("l", {bytes});
  // Each level's count follows its type, its name's length and "l" in UTF-16.
  for (int i = 0; i < depth; ++i)
    bytes.replace(18 * static_cast<size_t>(i) + 6, 4, std::string("\0\0\x10\0", 4));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0)
  {
    std::ifstream status("/proc/self/status");
    uint64_t kibibytes = 0;
    for (std::string line; std::getline(status, line);)
      if (line.rfind("VmSize:", 0) == 0)
        kibibytes = std::stoull(line.substr(7));
    const rlimit limit{(kibibytes << 10) + (256u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0)
      _exit(4);
    try
    {
      Parse(bytes);
    }
    catch (const std::bad_alloc&)
    {
      _exit(3);
    }
    catch (const std::runtime_error&)
    {
      _exit(0);
    }
    _exit(5);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0) << "3: out of memory, 4: no limit set, 5: no damage found";
}

namespace
{
struct cNd2DamageCase
{
  const char* mName;
  std::string mBytes;
};

std::string Nested(int depth)
{
  std::string level = W::UInt32("x", 1);
  for (int i = 0; i < depth; ++i)
    level = W::Level("l", {level});
  return level;
}

std::string WithByte(std::string bytes, size_t at, char value)
{
  bytes[at] = value;
  return bytes;
}

using kxNd2ValueParserDamageTest = testing::TestWithParam<cNd2DamageCase>;
} // namespace

TEST_P(kxNd2ValueParserDamageTest, EndsInAnError)
{
  EXPECT_THROW(Parse(GetParam().mBytes), std::runtime_error);
}

// kAttributes: type, name length and 19 UTF-16 units, then the count at
// byte 40 and the length at byte 44.
INSTANTIATE_TEST_SUITE_P(
  Cases, kxNd2ValueParserDamageTest,
  testing::Values(cNd2DamageCase{"cut_inside_level", kAttributes.substr(0, kAttributes.size() / 2)},
                  cNd2DamageCase{"cut_inside_offsets", kAttributes.substr(0, kAttributes.size() - 3)},
                  cNd2DamageCase{"count_beyond_items", WithByte(kAttributes, 40, 9)},
                  cNd2DamageCase{"count_beyond_bytes", WithByte(kAttributes, 43, '\x7F')},
                  cNd2DamageCase{"length_too_long", WithByte(kAttributes, 45, '\x70')},
                  cNd2DamageCase{"length_too_short", WithByte(kAttributes, 44, 20)},
                  cNd2DamageCase{"unknown_type", WithByte(kAttributes, 0, 12)},
                  cNd2DamageCase{"text_without_end", W::Text("s", "abc").substr(0, 10)},
                  cNd2DamageCase{"bytes_beyond_data", W::Bytes("b", "abcdef").substr(0, 16)},
                  cNd2DamageCase{"nested_too_deep", Nested(kxNd2ValueParser::kMaxDepth + 2)},
                  cNd2DamageCase{"xml_not_well_formed", "<variant><a value=\"1\"></variant>"},
                  cNd2DamageCase{"xml_entity", "<!DOCTYPE v [<!ENTITY e \"x\">]><variant>&e;</variant>"}),
  kxTestRowName());
