/*
 * Checks the JSON printer and the line-by-line reader against exact text, echo and parsed values.
 * Print collects the printer's output in a string; Read feeds the reader from a string and catches
 * what it echoes on standard output. Together the cases fix the layout, the form of numbers and
 * strings, and the result of a failed read, which is null along with an error code.
 */
#include <cmath>
#include <cstdlib>
#include <iostream>
#include <sstream>
#include <string>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "kxJson.h"

namespace
{
std::string Print(const boost::json::value& value)
{
  std::ostringstream stream;
  kxJsonPrettyPrint(stream, value);
  return stream.str();
}

// Reads `text` and returns what was echoed on standard output.
std::string Read(const std::string& text, boost::json::value& value, boost::system::error_code& error)
{
  std::istringstream input(text);
  std::ostringstream echo;
  // The buffer of std::cout is swapped for this call only. It has to be put back before echo is
  // destroyed, or later output would go through a dangling pointer.
  std::streambuf* saved = std::cout.rdbuf(echo.rdbuf());
  value = kxJsonReadStream(input, error);
  std::cout.rdbuf(saved);
  return echo.str();
}

TEST(kxJsonTest, PrintsEveryLevelFourBlanksDeeper)
{
  // 18446744073709551615 is the largest unsigned 64-bit number and must not pass through a double
  // or a signed type. Empty arrays and objects still get an empty line between their brackets.
  const boost::json::value value = boost::json::parse(
    R"({"a":1,"b":[true,null,{"c":-5,"d":[]}],"e":{},"f":18446744073709551615,"g":0.5})");
  EXPECT_EQ("{\n"
            "    \"a\" : 1,\n"
            "    \"b\" : [\n"
            "        true,\n"
            "        null,\n"
            "        {\n"
            "            \"c\" : -5,\n"
            "            \"d\" : [\n"
            "\n"
            "            ]\n"
            "        }\n"
            "    ],\n"
            "    \"e\" : {\n"
            "\n"
            "    },\n"
            "    \"f\" : 18446744073709551615,\n"
            "    \"g\" : 0.5\n"
            "}\n",
            Print(value));
}

TEST(kxJsonTest, EndsOnlyTheTopLevelValueWithALineFeed)
{
  EXPECT_EQ("\"text\"\n", Print("text"));
  EXPECT_EQ("-12\n", Print(-12));

  // Passing an indent marks the value as nested: the element stands one level deeper, at 4 + 4 = 8
  // blanks, no line feed follows the bracket, and the string comes back unchanged.
  std::string indent = "    ";
  std::ostringstream nested;
  kxJsonPrettyPrint(nested, boost::json::array{1}, &indent);
  EXPECT_EQ("[\n        1\n    ]", nested.str());
  EXPECT_EQ("    ", indent);
}

TEST(kxJsonTest, PrintsDoublesAsJsonNumbersThatReadBackExactly)
{
  struct Case
  {
    double number;
    const char* text;
  };
  // 5.0 keeps its fraction and -0.0 its sign. Infinity is written as 1e999, a valid JSON number
  // that overflows back to infinity when read, and NaN, which JSON cannot express, becomes null.
  const Case cases[] = {
    {1.23456789, "1.23456789"},
    {0.1, "0.1"},
    {5.0, "5.0"},
    {-0.0, "-0.0"},
    {1e21, "1e+21"},
    {2.5e-300, "2.5e-300"},
    {HUGE_VAL, "1e999"},
    {-HUGE_VAL, "-1e999"},
    {std::nan(""), "null"},
  };
  for (const Case& c : cases)
  {
    const std::string printed = Print(c.number);
    EXPECT_EQ(printed, std::string(c.text) + "\n");
    // Valid JSON; the exact reading is checked with strtod, which rounds
    // correctly where this library version's parser may not.
    const boost::json::value read = boost::json::parse(printed);
    // NaN never equals itself, so it is checked as null. The comparison below treats -0.0 and 0.0
    // as equal; only the text check above proves the sign.
    if (std::isnan(c.number))
      EXPECT_TRUE(read.is_null());
    else
      EXPECT_EQ(std::strtod(printed.c_str(), nullptr), c.number) << c.text;
  }
  // This sum is not the double nearest to 0.3. It takes 17 significant digits,
  // 0.30000000000000004, to read back exactly.
  const double awkward = 0.1 + 0.2;
  EXPECT_EQ(std::strtod(Print(awkward).c_str(), nullptr), awkward);
}

TEST(kxJsonTest, EscapesStringsAsTheLibraryDoes)
{
  // Control characters are escaped, while the UTF-8 bytes at the end pass through as they are. The
  // blank after \x01 also ends that hex escape.
  const std::string text = "tab\t quote\" backslash\\ one\x01 line\n \xC3\xA9";
  EXPECT_EQ("\"tab\\t quote\\\" backslash\\\\ one\\u0001 line\\n \xC3\xA9\"\n",
            Print(boost::json::string(text)));
  EXPECT_EQ("{\n    \"k\\\"ey\" : 1\n}\n", Print(boost::json::object{{"k\"ey", 1}}));
}

TEST(kxJsonTest, ReadsADocumentSpreadOverLinesAsInOnePiece)
{
  const std::string oneLine = R"({"Version":"1.0","Data":[{"n":[1,2]}]})";
  boost::json::value value;
  boost::system::error_code error;
  const std::string echo = Read("{\"Version\":\n\"1.0\",\"Data\":[\n{\"n\":[1,\n2]}]}\n", value, error);
  ASSERT_FALSE(error) << error.message();
  EXPECT_EQ(boost::json::parse(oneLine), value);
  EXPECT_EQ("line: {\"Version\":\nline: \"1.0\",\"Data\":[\nline: {\"n\":[1,\nline: 2]}]}\n", echo);
}

TEST(kxJsonTest, KeepsTokensOnTwoLinesApart)
{
  boost::json::value value;
  boost::system::error_code error;
  // A reader that simply joined the lines would see [1234] and accept it. The line feed must keep
  // 12 and 34 apart, which makes the missing comma an error.
  Read("[12\n34]", value, error);
  EXPECT_TRUE(error);
  EXPECT_TRUE(value.is_null());

  Read("[12,\n34]", value, error);
  ASSERT_FALSE(error);
  EXPECT_EQ(boost::json::parse("[12,34]"), value);
}

TEST(kxJsonTest, ReturnsNullWithTheErrorOfABadDocument)
{
  struct cCase
  {
    const char* mName;
    const char* mText;
    const char* mEcho;
  };
  // Reading stops at the line with the syntax error, so "[2]" is not echoed in the first case.
  const cCase cases[] = {
    {"syntax error, echoed up to its line", "[1,\n}\n[2]\n", "line: [1,\nline: }\n"},
    {"incomplete at the end", "{\"a\":\n", "line: {\"a\":\n"},
    {"nothing at all", "", ""},
  };
  for (const cCase& each : cases)
  {
    SCOPED_TRACE(each.mName);
    // Starts as 1, so that the null below must come from the reader and not from a fresh value.
    boost::json::value value = 1;
    boost::system::error_code error;
    EXPECT_EQ(each.mEcho, Read(each.mText, value, error));
    EXPECT_TRUE(error);
    EXPECT_TRUE(value.is_null());
  }
}
} // namespace
