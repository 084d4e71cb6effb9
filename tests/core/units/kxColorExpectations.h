/*
 * Gives the colour tests shared named colours and checks that compare each component and print the
 * whole colour on failure.
 */
#pragma once

#include <gtest/gtest.h>

#include "kxColorRGB.h"

const kxColorRGB kBlack{0, 0, 0};
const kxColorRGB kWhite{1, 1, 1};
const kxColorRGB kRed{1, 0, 0};
const kxColorRGB kGreen{0, 1, 0};
const kxColorRGB kBlue{0, 0, 1};

inline void kxExpectColorNear(const kxColorRGB& actual, const kxColorRGB& expected)
{
  EXPECT_NEAR(actual.mRed, expected.mRed, 1e-5) << kxToString(actual, 6);
  EXPECT_NEAR(actual.mGreen, expected.mGreen, 1e-5) << kxToString(actual, 6);
  EXPECT_NEAR(actual.mBlue, expected.mBlue, 1e-5) << kxToString(actual, 6);
}

/* A NaN component fails both checks, since ordered comparisons with NaN are false. */
inline void kxExpectInUnitRange(const kxColorRGB& color)
{
  for (float component : {color.mRed, color.mGreen, color.mBlue})
  {
    EXPECT_GE(component, 0.0f) << kxToString(color, 6);
    EXPECT_LE(component, 1.0f) << kxToString(color, 6);
  }
}
