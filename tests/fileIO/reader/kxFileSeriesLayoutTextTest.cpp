/*
 * Checks the text form of a file series layout in both directions: the exact text the writer
 * gives, a write and parse round trip, and a table of hand-written texts for the parser alone. A
 * layout maps each file name to five indices in the order x, y, z, c, t.
 */
#include <gtest/gtest.h>

#include "kxFileReaderImpl.h"
#include "kxTestRowName.h"

namespace
{
kxFileSeriesLayout Parse(const kxString& text)
{
  return kxFileReaderImpl::ParseFileSeriesLayout(text);
}
} // namespace

TEST(kxFileSeriesLayoutText, WritesOneLinePerFileInNameOrder)
{
  // The entries stand here with b before a, so the expected text proves that the output follows
  // the names and not the order of insertion.
  const kxFileSeriesLayout layout{{"b.tif", {0, 0, 1, 0, 0}}, {"a.tif", {0, 0, 0, 0, 0}}};
  EXPECT_EQ(kxFileReaderImpl::WriteFileSeriesLayout(layout),
            "<FileSeriesLayout>\n"
            "<ImageIndex name=\"a.tif\" x=\"0\" y=\"0\" z=\"0\" c=\"0\" t=\"0\"/>\n"
            "<ImageIndex name=\"b.tif\" x=\"0\" y=\"0\" z=\"1\" c=\"0\" t=\"0\"/>"
            "</FileSeriesLayout>");
  EXPECT_EQ(kxFileReaderImpl::WriteFileSeriesLayout({}), "<FileSeriesLayout></FileSeriesLayout>");
}

TEST(kxFileSeriesLayoutText, NamesWithMarkupAndWhiteSpaceRoundTrip)
{
  // The last index of the first entry is the largest 64-bit unsigned number, so a detour through a
  // signed or floating type would break the round trip.
  const kxFileSeriesLayout layout{{"/d/a & b \"<1>\".tif", {1, 2, 3, 4, 18446744073709551615u}},
                                  {"tab\there", {0, 0, 0, 0, 1}},
                                  {"line\nfeed\rreturn", {0, 0, 0, 1, 0}},
                                  {"  two  blanks  ", {0, 0, 2, 0, 0}},
                                  {"\xc3\xa9t\xc3\xa9.tif", {5, 0, 0, 0, 0}}};
  const kxString text = kxFileReaderImpl::WriteFileSeriesLayout(layout);
  EXPECT_NE(text.find("&amp;"), kxString::npos);
  // XML parsers turn a literal tab or line break inside an attribute into a blank. Only a
  // character reference such as &#9; brings the name back unchanged.
  EXPECT_NE(text.find("&#9;"), kxString::npos);
  EXPECT_EQ(Parse(text), layout);
}

struct cLayoutParseCase
{
  const char* mName;
  const char* mText;
  kxFileSeriesLayout mExpected;
};

using kxFileSeriesLayoutParse = testing::TestWithParam<cLayoutParseCase>;

TEST_P(kxFileSeriesLayoutParse, ReadsImageIndexElements)
{
  EXPECT_EQ(Parse(GetParam().mText), GetParam().mExpected);
}

// Attributes count by position, not by name: in ByPosition the leading x="1" becomes the file
// name, and "f.tif", being no number, becomes x = 0. Seven attributes instead of six drop the
// whole element, a repeated name overwrites the earlier entry, and broken markup keeps what was
// read before it.
INSTANTIATE_TEST_SUITE_P(
  Cases, kxFileSeriesLayoutParse,
  testing::Values(
    cLayoutParseCase{"Empty", "", {}},
    cLayoutParseCase{"EmptyRoot", "<FileSeriesLayout></FileSeriesLayout>", {}},
    cLayoutParseCase{"ByPosition",
                     "<FileSeriesLayout><ImageIndex x=\"1\" name=\"f.tif\" y=\"2\" z=\"3\" "
                     "c=\"4\" t=\"5\"/></FileSeriesLayout>",
                     {{"1", {0, 2, 3, 4, 5}}}},
    cLayoutParseCase{"SeventhAttributeIgnored",
                     "<FileSeriesLayout><ImageIndex name=\"a\" x=\"1\" y=\"2\" z=\"3\" c=\"4\" "
                     "t=\"5\" u=\"6\"/></FileSeriesLayout>",
                     {}},
    cLayoutParseCase{"LaterWins",
                     "<FileSeriesLayout><ImageIndex name=\"a\" x=\"1\" y=\"1\" z=\"1\" c=\"1\" "
                     "t=\"1\"/><ImageIndex name=\"a\" x=\"2\" y=\"2\" z=\"2\" c=\"2\" "
                     "t=\"2\"/></FileSeriesLayout>",
                     {{"a", {2, 2, 2, 2, 2}}}},
    cLayoutParseCase{"KeepsEntriesBeforeAnError",
                     "<FileSeriesLayout><ImageIndex name=\"a\" x=\"1\" y=\"0\" z=\"0\" c=\"0\" "
                     "t=\"0\"/><ImageIndex name=<broken",
                     {{"a", {1, 0, 0, 0, 0}}}}),
  kxTestRowName());
