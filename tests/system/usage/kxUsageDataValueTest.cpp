/*
 * Checks a value that holds either a text or a number: what its getters return after each
 * assignment, how two values of one kind compare and add, and which exception text results when
 * the kinds differ. The tests share no state, so each can be read and changed alone.
 */
#include <functional>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxUsageDataValue.h"

namespace
{
TEST(kxUsageDataValueTest, HoldsEitherATextOrANumber)
{
  kxUsageDataValue value("abc");
  EXPECT_FALSE(value.IsNumber());
  EXPECT_EQ("abc", value.GetText());
  // The getter of the kind not held gives 0 or an empty text instead of throwing, also after the
  // value has changed its kind.
  EXPECT_EQ(0, value.GetNumber());

  value = 42;
  EXPECT_TRUE(value.IsNumber());
  EXPECT_EQ(42, value.GetNumber());
  EXPECT_EQ("", value.GetText());

  value = kxString("back");
  EXPECT_FALSE(value.IsNumber());
  EXPECT_EQ("back", value.GetText());
  EXPECT_EQ(0, value.GetNumber());
}

TEST(kxUsageDataValueTest, ComparesAndAddsValuesOfOneKind)
{
  EXPECT_TRUE(kxUsageDataValue(-3) < kxUsageDataValue(2));
  EXPECT_FALSE(kxUsageDataValue(2) < kxUsageDataValue(2));
  // Byte order: upper case before lower case, a prefix first.
  EXPECT_TRUE(kxUsageDataValue("Z") < kxUsageDataValue("a"));
  EXPECT_TRUE(kxUsageDataValue("ab") < kxUsageDataValue("abc"));
  EXPECT_TRUE(kxUsageDataValue(7) == kxUsageDataValue(7));
  EXPECT_FALSE(kxUsageDataValue("x") == kxUsageDataValue("y"));

  kxUsageDataValue number(5);
  number += kxUsageDataValue(-7);
  EXPECT_EQ(-2, number.GetNumber());
  kxUsageDataValue text("ab");
  text += kxUsageDataValue("cd");
  EXPECT_EQ("abcd", text.GetText());
}

TEST(kxUsageDataValueTest, RefusesToMixANumberAndAText)
{
  const kxUsageDataValue number(1);
  const kxUsageDataValue text("1");
  struct cCase
  {
    const char* mExpected;
    std::function<void()> mOperation;
  };
  const cCase cases[] = {
    {"kxUsageDataValue::operator== incompatible types", [&] { (void)(number == text); }},
    {"kxUsageDataValue::operator< Cannot compare numeric and string values",
     [&] { (void)(text < number); }},
    {"kxUsageDataValue::operator+= incompatible types",
     [&] {
       // Adding changes the left operand, so this case works on a copy of the const number that
       // the other cases use.
       kxUsageDataValue sum(number);
       sum += text;
     }},
  };
  for (const cCase& each : cases)
  {
    SCOPED_TRACE(each.mExpected);
    try
    {
      each.mOperation();
      // Reached only if the operation did not throw; the failure is recorded and the remaining
      // cases still run.
      ADD_FAILURE() << "no exception";
    }
    catch (const kxException& e)
    {
      EXPECT_EQ(each.mExpected, e.GetDescription());
    }
  }
}
} // namespace
