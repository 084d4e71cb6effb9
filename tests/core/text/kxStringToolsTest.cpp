/*
 * Pins down the results of the kx string functions, from splitting, replacing and trimming to
 * file-name parsing, formatting and name ordering. The tests share no state; the larger ones hold
 * a local table of inputs and expected results and stream the input into the message, so that a
 * failure names its row. Where related functions read the same text, one row carries the results
 * of them all, which also fixes how they differ. The natural ordering is checked on pairs, through
 * std::sort and by brute force over short names.
 */
#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <limits>
#include <set>

#include <gtest/gtest.h>

#include "kxStringTools.h"

namespace
{
TEST(kxStringTools, Split)
{
  struct cCase
  {
    const char* mText;
    const char* mSeparator;
    bool mSkipEmptyPieces;
    bool mDropEmptyEnds;
    kxStringList mExpected;
  };
  // Dropping empty ends takes at most one piece from each end: ",," splits into three empty pieces
  // and keeps the middle one, while "," has just two and ends up with none. Separators are matched
  // from left to right, so "b:::c" at "::" uses the first two colons and leaves ":c".
  const cCase cases[] = {
    {"", ",", false, true, {}},
    {"", ",", true, false, {}},
    {"a,,b", ",", false, true, {"a", "", "b"}},
    {",a,,b,", ",", false, true, {"a", "", "b"}},
    {",a,,b,", ",", true, true, {"a", "b"}},
    {",a,", ",", false, false, {"", "a", ""}},
    // The leading empty piece survives skipping; the trailing one does not.
    {",a,,b,", ",", true, false, {"", "a", "b", ""}},
    {",", ",", false, true, {}},
    {",,", ",", false, true, {""}},
    {"a,", ",", false, false, {"a", ""}},
    {"abc", ",", false, true, {"abc"}},
    {"a::b:::c", "::", false, true, {"a", "b", ":c"}},
    {"2024-01-31 10:20", " ", false, false, {"2024-01-31", "10:20"}},
    // An empty separator must not loop: the text is the one piece.
    {"a,b", "", false, true, {"a,b"}},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxSplit(c.mText, c.mSeparator, c.mSkipEmptyPieces, c.mDropEmptyEnds), c.mExpected)
      << "'" << c.mText << "' at '" << c.mSeparator << "' skip " << c.mSkipEmptyPieces << " drop "
      << c.mDropEmptyEnds;
}

TEST(kxStringTools, JoinListsAndRanges)
{
  EXPECT_EQ(kxJoin(kxStringList{}, ","), "");
  EXPECT_EQ(kxJoin(kxStringList{"a"}, ","), "a");
  EXPECT_EQ(kxJoin(kxStringList{"a", "", "b"}, ", "), "a, , b");
  const std::set<kxString> ordered = {"c", "a", "b"};
  EXPECT_EQ(kxJoin(ordered.begin(), ordered.end(), "/"), "a/b/c");
  // Split and join are inverse when every piece is kept.
  const kxString text = ",x,,y,";
  const kxStringList pieces = kxSplit(text, ",", false, false);
  EXPECT_EQ(kxJoin(pieces, ","), text);
}

TEST(kxStringTools, ReplaceAllAndLast)
{
  struct cCase
  {
    const char* mText;
    const char* mPattern;
    const char* mReplacement;
    const char* mAll;
    const char* mLast;
  };
  // Matches are taken from left to right without overlap, and the replacement is not searched
  // again: "aaa" gives "b" plus the left-over "a". The last match is the one that starts furthest
  // right, in "aaa" at index 1, which gives "ab". An empty pattern leaves the text alone.
  const cCase cases[] = {
    {"aaa", "aa", "b", "ba", "ab"},
    {"ab", "a", "aa", "aab", "aab"},
    {"abc", "", "x", "abc", "abc"},
    {"abc", "x", "y", "abc", "abc"},
    {"a.b.c", ".", "", "abc", "a.bc"},
    {"", "a", "b", "", ""},
    {"img.tif.tif", ".tif", ".vxf", "img.vxf.vxf", "img.tif.vxf"},
  };
  for (const cCase& c : cases)
  {
    EXPECT_EQ(kxReplaceAll(c.mText, c.mPattern, c.mReplacement), c.mAll) << c.mText << " " << c.mPattern;
    EXPECT_EQ(kxReplaceLast(c.mText, c.mPattern, c.mReplacement), c.mLast)
      << c.mText << " " << c.mPattern;
  }
}

TEST(kxStringTools, Trim)
{
  EXPECT_EQ(kxTrim(" \t\r\n a b \n"), "a b");
  EXPECT_EQ(kxTrim(" \t \t"), "");
  EXPECT_EQ(kxTrim(""), "");
  EXPECT_EQ(kxTrim("==ab=", "="), "ab");
  EXPECT_EQ(kxTrim(" ab ", "="), " ab ");
  EXPECT_EQ(kxTrim("\vx\v"), "\vx\v");
}

TEST(kxStringTools, CaseConversionTouchesOnlyAsciiLetters)
{
  const kxString mixed = "Ab9_z\xC3\xA9\xC3\x89-";
  EXPECT_EQ(kxToUpper(mixed), "AB9_Z\xC3\xA9\xC3\x89-");
  EXPECT_EQ(kxToLower(mixed), "ab9_z\xC3\xA9\xC3\x89-");
  // These are the neighbours of A, Z, a and z in ASCII, so a range that is one too wide fails
  // here.
  EXPECT_EQ(kxToUpper("@[`{"), "@[`{");
}

TEST(kxStringTools, ToSentenceCapitalisesAndEndsWithOneFullStop)
{
  EXPECT_EQ(kxToSentence("the file ends early"), "The file ends early.");
  EXPECT_EQ(kxToSentence("3 positions are empty."), "3 positions are empty.");
  EXPECT_EQ(kxToSentence("\xC3\xA9t\xC3\xA9"), "\xC3\xA9t\xC3\xA9.");
  EXPECT_EQ(kxToSentence(""), "");
}

TEST(kxStringTools, SystemErrorTextReadsOnAfterAColon)
{
  EXPECT_EQ(kxGetSystemErrorText(ENOENT), "no such file or directory");
  EXPECT_EQ(kxGetSystemErrorText(ENOSPC), "no space left on device");
}

TEST(kxStringTools, PrefixSuffixAndContainment)
{
  EXPECT_TRUE(kxStartsWith("abc", ""));
  EXPECT_TRUE(kxStartsWith("", ""));
  EXPECT_TRUE(kxStartsWith("abc", "ab"));
  EXPECT_FALSE(kxStartsWith("ab", "abc"));
  EXPECT_FALSE(kxStartsWith("abc", "AB"));
  EXPECT_TRUE(kxEndsWith("abc", "bc"));
  EXPECT_TRUE(kxEndsWith("abc", ""));
  EXPECT_FALSE(kxEndsWith("a", "ab"));
  EXPECT_FALSE(kxEndsWith("abc", "ab"));
  EXPECT_TRUE(kxContainsSubstring("abc", "b"));
  EXPECT_TRUE(kxContainsSubstring("abc", ""));
  EXPECT_FALSE(kxContainsSubstring("ab", "abc"));
}

TEST(kxStringTools, CharacterTestsAndCounts)
{
  EXPECT_TRUE(kxIsAlpha('a'));
  EXPECT_TRUE(kxIsAlpha('Z'));
  EXPECT_FALSE(kxIsAlpha('@'));
  // This byte is negative where char is signed, so it must not be used as a table index or handed
  // to std::isalpha unconverted.
  EXPECT_FALSE(kxIsAlpha('\xC3'));
  EXPECT_TRUE(kxIsDigit('0'));
  EXPECT_TRUE(kxIsDigit('9'));
  EXPECT_FALSE(kxIsDigit('/'));
  EXPECT_FALSE(kxIsDigit(':'));
  EXPECT_EQ(kxCountChar("a,b,,c", ','), 3u);
  EXPECT_EQ(kxCountChar("", ','), 0u);
  EXPECT_EQ(kxFindLast("a,b,c", ','), 3);
  EXPECT_EQ(kxFindLast("abc", ','), -1);
}

TEST(kxStringTools, IsNumberMatchesTheWholeText)
{
  // A number is an optional minus, digits, and an optional point that must have digits behind it;
  // the digits before the point may be missing. A plus sign, an exponent or a blank fails the
  // whole text.
  for (const char* text : {"0", "-5", "12.50", "-.5", ".5", "007"})
    EXPECT_TRUE(kxIsNumber(text)) << text;
  for (const char* text : {"", "5.", "+5", "1e3", " 5", "5 ", "-", "1.2.3", "--1", "1-"})
    EXPECT_FALSE(kxIsNumber(text)) << text;
}

TEST(kxStringTools, FileNameGroups)
{
  struct cCase
  {
    const char* mName;
    kxStringList mTextGroups;
    kxStringList mNumberGroups;
    std::vector<int32_t> mNumbers;
  };
  // Digits that open a name and are followed by text belong to the first text group, so "12abc3"
  // has the one number group "3". kxGetNumbers still reports them, giving 12 and 3, so its entries
  // do not line up by index with the number groups. A name of digits alone is a number group.
  // Values beyond 32 bits saturate, while the group keeps its digits and leading zeros as text.
  const cCase cases[] = {
    {"img_t003.tif", {"img_t", ".tif"}, {"003"}, {3}},
    {"img_t003_z12.tif", {"img_t", "_z", ".tif"}, {"003", "12"}, {3, 12}},
    {"12abc3def", {"12abc", "def"}, {"3"}, {12, 3}},
    {"12abc", {"12abc"}, {}, {12}},
    {"12abc3", {"12abc"}, {"3"}, {12, 3}},
    {"123", {}, {"123"}, {123}},
    {"", {}, {}, {}},
    {"abc", {"abc"}, {}, {}},
    {"2019_run_05", {"2019_run_"}, {"05"}, {2019, 5}},
    {"a99999999999b", {"a", "b"}, {"99999999999"}, {std::numeric_limits<int32_t>::max()}},
  };
  for (const cCase& c : cases)
  {
    EXPECT_EQ(kxGetTextGroups(c.mName), c.mTextGroups) << c.mName;
    EXPECT_EQ(kxGetNumberGroups(c.mName), c.mNumberGroups) << c.mName;
    EXPECT_EQ(kxGetNumbers(c.mName), c.mNumbers) << c.mName;
  }
}

TEST(kxStringTools, LastSeparatorIsTheLastSlash)
{
  // A backslash is an ordinary file-name character on this platform.
  EXPECT_EQ(kxGetLastSeparatorPos("a/b\\c/d"), 5);
  EXPECT_EQ(kxGetLastSeparatorPos("/data/run\\1.tif"), 5);
  EXPECT_EQ(kxGetLastSeparatorPos("/"), 0);
  EXPECT_EQ(kxGetLastSeparatorPos("a\\b"), -1);
  EXPECT_EQ(kxGetLastSeparatorPos(""), -1);
}

TEST(kxStringTools, FormatByteCount)
{
  struct cCase
  {
    uint64_t mCount;
    int16_t mDecimals;
    const char* mExpected;
  };
  // Units step by 1024 and end at TB, so the greatest count, just under 2^64, is shown as 2^24 TB.
  // Two decimals are padded with zeros, while -1 writes just the digits needed, so 1536 / 1024
  // gives "1.5".
  const cCase cases[] = {
    {0, 0, "0 B"},
    {1023, 2, "1023.00 B"},
    {1024, 0, "1 KB"},
    {1536, 2, "1.50 KB"},
    {1536, -1, "1.5 KB"},
    // The unit is chosen before rounding.
    {1048575, 2, "1024.00 KB"},
    {uint64_t{5} << 40, 1, "5.0 TB"},
    {std::numeric_limits<uint64_t>::max(), 0, "16777216 TB"},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxFormatByteCount(c.mCount, c.mDecimals), c.mExpected) << c.mCount;
}

TEST(kxStringTools, ExtensionListsAndFileDialogFilters)
{
  EXPECT_TRUE(kxListContains({"a", "b"}, "b"));
  EXPECT_FALSE(kxListContains({"a", "b"}, "B"));
  EXPECT_FALSE(kxListContains({}, ""));
  EXPECT_TRUE(kxContainsNativeExtension({"tif", "vxf"}));
  EXPECT_FALSE(kxContainsNativeExtension({"VXF", ".vxf"}));
  EXPECT_EQ(kxMakeFileDialogFilter("Images", {"tif", "lsm"}),
            std::make_pair(kxString("Images (*.tif;*.lsm)"), kxString("*.tif;*.lsm")));
  EXPECT_EQ(kxMakeFileDialogFilter("None", {}), std::make_pair(kxString("None ()"), kxString("")));
}

TEST(kxStringTools, CompareNoCase)
{
  EXPECT_EQ(kxCompareNoCase("abc", "ABC"), 0);
  EXPECT_EQ(kxCompareNoCase("abc", "abd"), -1);
  EXPECT_EQ(kxCompareNoCase("b", "A"), 1);
  EXPECT_EQ(kxCompareNoCase("ab", "abc"), -1);
  EXPECT_EQ(kxCompareNoCase("", ""), 0);
  // Upper-cased first: '_' lies between the upper- and the lower-case letters.
  EXPECT_EQ(kxCompareNoCase("_", "a"), 1);
  // Bytes compare unsigned: UTF-8 sorts after ASCII.
  EXPECT_EQ(kxCompareNoCase("\xC3\xA9", "z"), 1);
}

TEST(kxStringTools, NaturalCompare)
{
  struct cCase
  {
    const char* mA;
    const char* mB;
    // Both flags false means that neither name goes first, as for "File" and "file", so std::sort
    // may leave such names in either order.
    bool mABeforeB;
    bool mBBeforeA;
  };
  // Digit runs compare as numbers, so "a2b" goes before "a10a" although '1' sorts before '2'.
  // Where the values tie, the zero-padded "file02" goes before "file2".
  const cCase cases[] = {
    {"x9", "x10", true, false},
    {"file2", "file10", true, false},
    {"file02", "file2", true, false},
    {"a1", "a10", true, false},
    {"abc", "ABC", false, false},
    {"File", "file", false, false},
    {"", "", false, false},
    {"", "a", true, false},
    {"a", "b", true, false},
    {"a2b", "a10a", true, false},
    {"img_5_z10", "img_5_z9", false, true},
    {"a1x", "a10", true, false},
    {"t1", "t", false, true},
    // Case differences do not hide the numbers behind them.
    {"Image9.tif", "image10.tif", true, false},
    {"image9.tif", "Image10.tif", true, false},
    // Runs beyond 64 bits still compare by value.
    {"n99999999999999999999999", "n100000000000000000000000", true, false},
    {"n100000000000000000000000x", "n99999999999999999999999y", false, true},
    // Runs of zeros only tie in value; the bytes behind them decide.
    {"a00", "a0x", true, false},
  };
  for (const cCase& c : cases)
  {
    EXPECT_EQ(kxNaturalCompare(c.mA, c.mB), c.mABeforeB) << c.mA << " < " << c.mB;
    EXPECT_EQ(kxNaturalCompare(c.mB, c.mA), c.mBBeforeA) << c.mB << " < " << c.mA;
  }
}

TEST(kxStringTools, NaturalCompareSortsFileNames)
{
  // No two names here are equivalent under the comparison. std::sort does not keep the order of
  // equivalents, so adding a pair such as "A.tif" and "a.tif" would make the expected list
  // ambiguous.
  kxStringList names = {"scan10.tif",   "Scan2.tif",     "scan1.tif", "scan01.tif", "scan.tif",
                        "scan1_z2.tif", "scan1_z10.tif", "a.tif",     "scan100.tif"};
  std::sort(names.begin(), names.end(), kxNaturalCompare);
  const kxStringList expected = {"a.tif",         "scan.tif",  "scan01.tif", "scan1.tif",  "scan1_z2.tif",
                                 "scan1_z10.tif", "Scan2.tif", "scan10.tif", "scan100.tif"};
  EXPECT_EQ(names, expected);
}

// std::sort needs a strict weak order: irreflexive, and whenever a < b every c
// lies after a or before b. Checked on every pair and third of a set of short
// names mixing digits, letters of both cases and punctuation.
TEST(kxStringTools, NaturalCompareIsAStrictWeakOrder)
{
  const kxString alphabet = "019aA_.";
  kxStringList names = {""};
  // begin and end frame the names of the previous length, each of which is extended by every
  // character. The 7 characters give 1 + 7 + 49 + 343 = 400 names.
  for (size_t begin = 0, length = 1; length <= 3; ++length)
  {
    // The end is taken before the loop appends; testing names.size() instead would let the loop
    // feed on its own output without end.
    const size_t end = names.size();
    for (size_t i = begin; i < end; ++i)
      for (char character : alphabet)
        names.push_back(names[i] + character);
    begin = end;
  }
  const size_t count = names.size();
  // Each ordered pair is compared once, 160000 in all; the triple loop below, with up to 64
  // million steps, just reads this table.
  std::vector<char> less(count * count);
  for (size_t i = 0; i < count; ++i)
    for (size_t j = 0; j < count; ++j)
      less[i * count + j] = kxNaturalCompare(names[i], names[j]);
  for (size_t i = 0; i < count; ++i)
  {
    // ASSERT stops the test at the first broken case, where EXPECT could print millions of
    // messages.
    ASSERT_FALSE(less[i * count + i]) << names[i];
    for (size_t j = 0; j < count; ++j)
    {
      if (!less[i * count + j])
        continue;
      for (size_t k = 0; k < count; ++k)
        ASSERT_TRUE(less[i * count + k] || less[k * count + j])
          << "'" << names[i] << "' < '" << names[j] << "' but '" << names[k] << "' lies between neither";
    }
  }
}

TEST(kxStringTools, MonthAndWeekdayNames)
{
  EXPECT_EQ(kxGetMonthName(1), "Jan");
  EXPECT_EQ(kxGetMonthName(12), "Dec");
  EXPECT_EQ(kxGetMonthName(0), "");
  EXPECT_EQ(kxGetMonthName(13), "");
  struct cCase
  {
    int32_t mYear;
    int32_t mMonth;
    int32_t mDay;
    const char* mExpected;
  };
  // 1900 has no 29 February but 2000 has one, which the March rows check. The last two dates lie
  // before Julian day 0, 24 November -4713, and give an empty name: day -3000000 of January 2000
  // is day number 2451544 - 3000000 = -548456.
  const cCase cases[] = {
    {2000, 1, 1, "Sat"},   {2000, 2, 29, "Tue"},    {2000, 3, 1, "Wed"},   {1970, 1, 1, "Thu"},
    {2024, 12, 31, "Tue"}, {1900, 3, 1, "Thu"},     {2023, 10, 16, "Mon"}, {2023, 10, 22, "Sun"},
    {-5000, 3, 1, ""},     {2000, 1, -3000000, ""},
  };
  for (const cCase& c : cases)
    EXPECT_EQ(kxGetWeekdayName(c.mYear, c.mMonth, c.mDay), c.mExpected)
      << c.mYear << "-" << c.mMonth << "-" << c.mDay;
}
} // namespace
