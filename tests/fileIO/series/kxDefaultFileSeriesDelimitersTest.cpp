/*
 * Checks the delimiter lists that are built in for each file series dimension, the preference keys
 * they are stored under, and the rule that a replacement map is taken over whole or not at all.
 */
#include <gtest/gtest.h>

#include "kxDefaultFileSeriesDelimiters.h"

TEST(kxDefaultFileSeriesDelimitersTest, BuiltInListsPerDimension)
{
  // Delimiters of one dimension are separated by semicolons. Dimension 5 has an entry too, though
  // an empty one.
  const kxDefaultFileSeriesDelimiters::cMap expected = {
    {0, "_X;-X"}, {1, "_Y;-Y"}, {2, "_Z;_S;-Z"}, {3, "_C;_CH;_W;-C"}, {4, "_T;_TP;-T"}, {5, ""}};
  EXPECT_EQ(kxDefaultFileSeriesDelimiters().GetDelimiters(), expected);
  EXPECT_EQ(kxDefaultFileSeriesDelimiters::GetPreferenceKey(3), "FileSeriesDelimitersC");
  EXPECT_EQ(kxDefaultFileSeriesDelimiters::GetPreferenceKey(5), "FileSeriesDelimitersF");
}

TEST(kxDefaultFileSeriesDelimitersTest, TakesOnlyACompleteMapOver)
{
  kxDefaultFileSeriesDelimiters delimiters;
  const kxDefaultFileSeriesDelimiters::cMap builtIn = delimiters.GetDelimiters();

  // Dimension 5 is missing, so none of the five given lists may be taken over.
  kxDefaultFileSeriesDelimiters::cMap incomplete = {{0, "A"}, {1, "B"}, {2, "C"}, {3, "D"}, {4, "E"}};
  delimiters.AssignIfComplete(incomplete);
  EXPECT_EQ(delimiters.GetDelimiters(), builtIn);

  kxDefaultFileSeriesDelimiters::cMap complete = incomplete;
  // An empty list counts as present: completeness asks for the key, not for text.
  complete[0] = "";
  complete[5] = "_F";
  delimiters.AssignIfComplete(complete);
  EXPECT_EQ(delimiters.GetDelimiters(), complete);
}
