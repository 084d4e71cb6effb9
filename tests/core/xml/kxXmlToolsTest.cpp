/*
 * Checks free functions that build XML text, take simple pieces of it apart and wrap long lines.
 * Attributes travel as a flat list of names and values by turns, which the writers print, the
 * lookups search and kxXmlParseAttributes fills. The reading functions scan the text without
 * checking it as XML, so their results for incomplete input are written down here as well. The
 * last two tests cover float lists in parentheses and reading a file line by line.
 */
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxTestSandbox.h"
#include "kxXmlTools.h"

namespace
{
using cList = kxXmlAttributeList;

TEST(kxXmlTools, EscapeAndUnescape)
{
  struct cCase
  {
    const char* mPlain;
    const char* mEscaped;
  };
  const cCase cases[] = {
    {"a<b & \"c\"", "a&lt;b &amp; &quot;c&quot;"},
    {"&lt;", "&amp;lt;"},
    {"it's > 0", "it&apos;s &gt; 0"},
    {"", ""},
    {"\xC3\xA9 plain", "\xC3\xA9 plain"},
  };
  for (const cCase& c : cases)
  {
    EXPECT_EQ(kxXmlEscape(c.mPlain), c.mEscaped);
    EXPECT_EQ(kxXmlUnescape(c.mEscaped), c.mPlain);
  }
  // Decoding makes one pass: the "&lt;" that comes out is not decoded again to "<".
  EXPECT_EQ(kxXmlUnescape("&amp;lt;"), "&lt;");
  // An unknown entity and one without its semicolon stay as they are.
  EXPECT_EQ(kxXmlUnescape("&unknown; &amp"), "&unknown; &amp");
}

TEST(kxXmlTools, AttributeTextKeepsWhiteSpaceAndTheApostrophe)
{
  EXPECT_EQ(kxXmlEscapeAttribute("a<b & \"c\" > it's"), "a&lt;b &amp; &quot;c&quot; &gt; it's");
  // An XML parser turns a plain tab or line feed in an attribute value into a blank, so these are
  // written as character references. Element text does not need this, as the next check shows.
  EXPECT_EQ(kxXmlEscapeAttribute("tab\tline\nreturn\r"), "tab&#9;line&#10;return&#13;");
  EXPECT_EQ(kxXmlEscape("tab\tline\n"), "tab\tline\n");
}

TEST(kxXmlTools, ElementsAndTags)
{
  const cList x1 = {"x", "1"};
  EXPECT_EQ(kxXmlElement("a", x1, "", false), "<a x=\"1\"/>");
  EXPECT_EQ(kxXmlElement("a", x1, "b&c", false), "<a x=\"1\">b&amp;c</a>");
  // In the CDATA form the text is not escaped, and a line feed follows the section.
  EXPECT_EQ(kxXmlElement("a", x1, "b&c", true), "<a x=\"1\"><![CDATA[b&c]]>\n</a>");
  // The first argument is put in front as indentation. The z at the end of the list has no value
  // and is not printed.
  EXPECT_EQ(kxXmlElement("  ", "a", {"x", "<", "y", "2", "z"}, "t", false),
            "  <a x=\"&lt;\" y=\"2\">t</a>");
  EXPECT_EQ(kxXmlElement("  ", "a", "t", false), "  <a>t</a>");
  EXPECT_EQ(kxXmlElement("a", cList{"lonely"}, "", false), "<a/>");
  // Without text the element closes itself, even when CDATA is asked for.
  EXPECT_EQ(kxXmlElement("a", "", true), "<a/>");
  EXPECT_EQ(kxXmlStartTag("a", {"x", "\"q\"", "y"}), "<a x=\"&quot;q&quot;\">");
  EXPECT_EQ(kxXmlStartTag("a", {}), "<a>");
  EXPECT_EQ(kxXmlEndTag("a"), "</a>");
  EXPECT_EQ(kxXmlCData("x"), "<![CDATA[x]]>\n");
  EXPECT_EQ(kxXmlEncodeText("<", false), "&lt;");
  EXPECT_EQ(kxXmlEncodeText("<", true), "<![CDATA[<]]>\n");
}

TEST(kxXmlTools, AttributeLookupsCompareNamesOnly)
{
  // "x" is both the first name and the value of "name", and "5" is just a value. A lookup that
  // looked at values would give itself away on either.
  cList list;
  kxXmlAddAttribute("x", "5", list);
  kxXmlAddAttribute("name", "x", list);
  kxXmlAddAttribute("v", "1.5 2 3", list);
  kxXmlAddAttribute("big", "-3000000000", list);
  ASSERT_EQ(list, (cList{"x", "5", "name", "x", "v", "1.5 2 3", "big", "-3000000000"}));

  EXPECT_EQ(kxXmlFindAttribute(list, "x"), "5");
  EXPECT_EQ(kxXmlFindAttribute(list, "name"), "x");
  EXPECT_EQ(kxXmlFindAttribute(list, "5"), "");
  EXPECT_EQ(kxXmlFindAttribute(list, "nope"), "");
  EXPECT_EQ(kxXmlFindAttribute({"x"}, "x"), "");

  // The -1 shows that a failed lookup leaves the variable untouched.
  int32_t number = -1;
  EXPECT_TRUE(kxXmlGetAttribute(list, "x", number));
  EXPECT_EQ(number, 5);
  number = -1;
  EXPECT_FALSE(kxXmlGetAttribute(list, "5", number));
  EXPECT_FALSE(kxXmlGetAttribute(list, "nope", number));
  EXPECT_FALSE(kxXmlGetAttribute({"x"}, "x", number));
  EXPECT_EQ(number, -1);

  // -3000000000 does not fit into 32 bits.
  int64_t wide = 0;
  EXPECT_TRUE(kxXmlGetAttribute(list, "big", wide));
  EXPECT_EQ(wide, -3000000000LL);
  uint8_t small = 0;
  EXPECT_TRUE(kxXmlGetAttribute(list, "x", small));
  EXPECT_EQ(small, 5);
  // The same text "1.5 2 3" gives the number up to the first blank here and three components
  // below.
  double real = 0;
  EXPECT_TRUE(kxXmlGetAttribute(list, "v", real));
  EXPECT_EQ(real, 1.5);
  kxVector3 vector;
  EXPECT_TRUE(kxXmlGetAttribute(list, "v", vector));
  EXPECT_EQ(vector.x, 1.5f);
  EXPECT_EQ(vector.z, 3.0f);
  kxString text;
  EXPECT_TRUE(kxXmlGetAttribute(list, "v", text));
  EXPECT_EQ(text, "1.5 2 3");
  // The result says that the attribute was found, not that its text suits the type: "x" is read as
  // false and the call still returns true.
  bool flag = true;
  EXPECT_TRUE(kxXmlGetAttribute(list, "name", flag));
  EXPECT_FALSE(flag);
}

TEST(kxXmlTools, ParseAttributes)
{
  struct cCase
  {
    const char* mText;
    cList mAttributes;
  };
  // Quotes and blanks around "=" are optional, as in y=2. Text that breaks off gives what is
  // there, so "<a x=" yields x with an empty value.
  const cCase cases[] = {
    {"<a x=\"1\" y=\"2\"/>", {"x", "1", "y", "2"}},
    {"<a>", {}},
    {"<a/>", {}},
    {"", {}},
    {"no tag", {}},
    {"<a x=\"1\">", {"x", "1"}},
    {"<a  x = \"1\"   y=2>", {"x", "1", "y", "2"}},
    {"<a x=\"\"/>", {"x", ""}},
    {"<a x=", {"x", ""}},
    {"<a x=\"1", {"x", "1"}},
    // Read past the first tag while "=" follow.
    {"<a x=\"1\"><b y=\"2\"/>", {"x", "1", "><b", "2"}},
    // A value ends at its first blank.
    {"<a x=\"b c\">", {"x", "b"}},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxXmlParseAttributes(c.mText), c.mAttributes) << c.mText;
}

TEST(kxXmlTools, TagNameAndText)
{
  EXPECT_EQ(kxXmlGetTagName("<Image path=\"x\">"), "Image");
  EXPECT_EQ(kxXmlGetTagName("<Images>"), "Images");
  // The name goes on to a blank, a ">" or the end of the text, so the slash of "<a/>" stays part
  // of it.
  EXPECT_EQ(kxXmlGetTagName("  <a/>"), "a/");
  EXPECT_EQ(kxXmlGetTagName("<a"), "a");
  EXPECT_EQ(kxXmlGetTagName("none"), "");
  EXPECT_EQ(kxXmlGetText("<a x=\"1\">text</a>"), "text");
  EXPECT_EQ(kxXmlGetText("<a/>"), "");
  EXPECT_EQ(kxXmlGetText("<a>open"), "open");
  EXPECT_EQ(kxXmlGetText("none"), "");
}

TEST(kxXmlTools, BreakLines)
{
  const kxString xml = "<a x=\"1\" y=\"2\"><b/><c z=\"3\"/></a>";
  EXPECT_EQ(kxXmlBreakLines(xml, xml.size() + 1), xml);
  // The width is not a hard limit, because breaks come only at certain places: with 12, both the
  // first line and the one with b and c have 14 characters.
  EXPECT_EQ(kxXmlBreakLines(xml, 12), "<a x=\"1\" y=\"2\"\n>\n<b/><c z=\"3\"/>\n</a>");
  EXPECT_EQ(kxXmlBreakLines(xml, 5), "<a x=\"1\"\n y=\"2\"\n>\n<b/><c z=\"3\"\n/>\n</a>");
  EXPECT_EQ(kxXmlBreakLines("", 0), "");
  EXPECT_EQ(kxXmlBreakAttributes("<a x=\"1\" y=\"2\" z=\"3\"/>", 9), "<a x=\"1\" y=\"2\"\n z=\"3\"/>");
  EXPECT_EQ(kxXmlBreakAttributes("<a x=\"1\"/>", 20), "<a x=\"1\"/>");
}

TEST(kxXmlTools, FloatLists)
{
  const float values[] = {0.5f, 2.0f, -1.25f};
  EXPECT_EQ(kxXmlFormatFloatList(values, 2), "(0.500, 2.000)");
  EXPECT_EQ(kxXmlFormatFloatList(values, 0), "()");

  // The nines mark places that have not been written.
  float read[3] = {9.0f, 9.0f, 9.0f};
  EXPECT_TRUE(kxXmlParseFloatList(kxXmlFormatFloatList(values, 3), read, 3));
  EXPECT_EQ(read[0], 0.5f);
  EXPECT_EQ(read[1], 2.0f);
  EXPECT_EQ(read[2], -1.25f);

  float partial[3] = {9.0f, 9.0f, 9.0f};
  // Values are stored as they are read, so a list that is too short returns false but has already
  // overwritten the first places.
  EXPECT_FALSE(kxXmlParseFloatList("(1.000, 2.000)", partial, 3));
  EXPECT_EQ(partial[0], 1.0f);
  EXPECT_EQ(partial[2], 9.0f);
  EXPECT_FALSE(kxXmlParseFloatList("1, 2", partial, 2));
  EXPECT_FALSE(kxXmlParseFloatList("(1", partial, 1));
  // With a count of 0 the opening parenthesis is enough.
  EXPECT_TRUE(kxXmlParseFloatList("(", partial, 0));

  // The character after a comma is skipped unseen.
  float tight[2] = {9.0f, 9.0f};
  EXPECT_TRUE(kxXmlParseFloatList("(1,2)", tight, 2));
  EXPECT_EQ(tight[0], 1.0f);
}

TEST(kxXmlTools, ReadLine)
{
  const std::string path = kxTestSandbox::MakeFolder("readline") + "lines.txt";
  {
    // Binary mode, here and in fopen, keeps Windows from translating the line ends, on which the
    // expected lines depend.
    std::ofstream out(path, std::ios::binary);
    out << "ab\r\ncd\n\nlast";
  }
  FILE* file = std::fopen(path.c_str(), "rb");
  ASSERT_NE(file, nullptr);
  // "\r" and "\n" each end a line, so "\r\n" gives an extra empty one after "ab". "last" has no
  // line end and is still returned; after it, at the end of the file, the result is empty, which
  // looks the same as a blank line.
  const std::vector<kxString> expected = {"ab", "", "cd", "", "last", ""};
  for (const kxString& line : expected)
    EXPECT_EQ(kxReadLine(file), line);
  std::fclose(file);
}
} // namespace
