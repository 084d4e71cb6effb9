/*
 * Tests the models behind the file writer dialogs, without a window: their defaults, their setters
 * and the texts they derive for display. Each model class also has a static slot for one installed
 * implementation, which it owns; the typed tests run the same install, replace and delete sequence
 * on all four models. That slot outlives a single test, so whatever a test installs must be
 * deleted before the next one starts. The last part checks how kxStringToFloat reads a number,
 * alone and through the frame rate text of the movie model.
 */
#include <cstdint>

#include <gtest/gtest.h>

#include "kxFileWriterMovieFromSlicesDialog.h"
#include "kxFileWriterOlympusCellRDialog.h"
#include "kxFileWriterOmeTiffDialog.h"
#include "kxFileWriterVoxima5Dialog.h"
#include "kxStringConvert.h"
#include "kxTestRowName.h"

namespace
{
// Counts the view updates a front end would see.
class cMovieView : public kxFileWriterMovieFromSlicesDialog
{
public:
  void UpdateView() override { ++mUpdates; }

  int mUpdates = 0;
};

// An installed front-end object that reports its deletion.
template <class T>
class cTracked : public T
{
public:
  // Keeps a reference, so the count can still be read after the object is gone; the counter must
  // outlive the object.
  explicit cTracked(int& deletions) : mDeletions(deletions) {}
  ~cTracked() override { ++mDeletions; }

private:
  int& mDeletions;
};
} // namespace

TEST(kxFileWriterDialogTest, ModelsStartWithTheirDefaults)
{
  kxFileWriterVoxima5Dialog voxima5;
  EXPECT_EQ(voxima5.GetCompressionMethodRef(), 2);
  EXPECT_TRUE(voxima5.GetSaveScene());
  EXPECT_FALSE(voxima5.GetSecondFlag());
  EXPECT_FALSE(voxima5.Execute());

  kxFileWriterMovieFromSlicesDialog movie;
  EXPECT_FLOAT_EQ(movie.GetQuality(), 0.95f);
  EXPECT_EQ(movie.GetCompressionFactor(), 5);
  // The factor runs against the quality: 0.95 leaves 5 of 100.
  EXPECT_EQ(movie.GetCompressionFactorText(), "Compression factor = 5");
  EXPECT_EQ(movie.GetFrameRateText(), "24.000");
  EXPECT_EQ(movie.GetNumberOfCodecs(), 0u);
  // With no codecs set, index 0 is already outside the list and gives an empty name, and the
  // selected index is -1.
  EXPECT_EQ(movie.GetCodecName(0), "");
  EXPECT_EQ(movie.GetCodecIndex(), -1);
  EXPECT_TRUE(movie.Execute());

  kxFileWriterOlympusCellRDialog cellR;
  EXPECT_EQ(cellR.GetVersion(), "1.2");
  EXPECT_TRUE(cellR.IsVersion12());
  EXPECT_FALSE(cellR.IsVersion11());
  EXPECT_TRUE(cellR.Execute());

  kxFileWriterOmeTiffDialog omeTiff;
  EXPECT_EQ(omeTiff.GetDimensionOrder(), "ZCT");
  EXPECT_EQ(omeTiff.GetNumberOfDimensions(), 3);
  EXPECT_FALSE(omeTiff.GetLZWCompression());
  EXPECT_TRUE(omeTiff.GetTiles());
  EXPECT_FALSE(omeTiff.Execute());
}

TEST(kxFileWriterDialogTest, SettersWriteTheRecord)
{
  kxFileWriterVoxima5Dialog voxima5;
  // The getter returns a reference into the model, so assigning to it changes the setting just as
  // SetCompressionMethod does.
  voxima5.GetCompressionMethodRef() = 0;
  EXPECT_EQ(voxima5.GetCompressionMethodRef(), 0);
  voxima5.SetCompressionMethod(31);
  voxima5.SetSaveScene(false);
  EXPECT_EQ(voxima5.GetCompressionMethodRef(), 31);
  EXPECT_FALSE(voxima5.GetSaveScene());

  kxFileWriterOmeTiffDialog omeTiff;
  omeTiff.SetDimensionOrder("TCZ");
  omeTiff.SetNumberOfDimensions(5);
  omeTiff.SetLZWCompression(true);
  omeTiff.SetTiles(false);
  EXPECT_EQ(omeTiff.GetDimensionOrder(), "TCZ");
  EXPECT_EQ(omeTiff.GetNumberOfDimensions(), 5);
  EXPECT_TRUE(omeTiff.GetLZWCompression());
  EXPECT_FALSE(omeTiff.GetTiles());

  kxFileWriterMovieFromSlicesDialog movie;
  movie.SetCodecNames({"MJPG", "H264"});
  movie.SetCodecIndex(1);
  EXPECT_EQ(movie.GetNumberOfCodecs(), 2u);
  EXPECT_EQ(movie.GetCodecName(1), "H264");
  // Index 2 is one past the last of the two names.
  EXPECT_EQ(movie.GetCodecName(2), "");
  EXPECT_EQ(movie.GetCodecIndex(), 1);
}

namespace
{
struct cFactorCase
{
  const char* mName;
  float mQuality;
  // Signed, because a quality above 1 gives a factor below zero.
  int64_t mFactor;
};

using kxMovieCompressionFactorTest = testing::TestWithParam<cFactorCase>;
} // namespace

TEST_P(kxMovieCompressionFactorTest, IsCutTowardZeroInSinglePrecision)
{
  kxFileWriterMovieFromSlicesDialog movie;
  movie.SetQuality(GetParam().mQuality);
  EXPECT_EQ(movie.GetCompressionFactor(), GetParam().mFactor);
}

// The rows fit 100 × (1 - quality) + 0.5 cut toward zero: 0.95 gives 5.5 and so 5, while 1.1 gives
// -9.5 and so -9, where rounding down would give -10.
INSTANTIATE_TEST_SUITE_P(Qualities, kxMovieCompressionFactorTest,
                         testing::Values(cFactorCase{"Default", 0.95f, 5}, cFactorCase{"Full", 1.0f, 0},
                                         cFactorCase{"PointNine", 0.9f, 10},
                                         cFactorCase{"Zero", 0.0f, 100},
                                         cFactorCase{"AboveOne", 1.1f, -9}),
                         kxTestRowName());

TEST(kxFileWriterDialogTest, QualityAboveOneShowsANegativeFactorNotAWrappedOne)
{
  kxFileWriterMovieFromSlicesDialog movie;
  movie.SetQuality(1.1f);
  EXPECT_EQ(movie.GetCompressionFactorText(), "Compression factor = -9");
}

TEST(kxFileWriterDialogTest, EverySliderFactorReadsBackAsSetAndUpdatesTheView)
{
  cMovieView movie;
  for (int32_t factor = 0; factor <= 100; ++factor)
  {
    movie.SetCompressionFactor(factor);
    // Stops at the first factor that does not read back, instead of reporting up to 101 failures.
    ASSERT_EQ(movie.GetCompressionFactor(), factor);
  }
  // Factors 0 to 100 with both ends included make 101 calls, with one update for each.
  EXPECT_EQ(movie.mUpdates, 101);
}

TEST(kxFileWriterDialogTest, FrameRateTextHasThreeDecimals)
{
  kxFileWriterMovieFromSlicesDialog movie;
  // 29.97 has no exact float; rounding to three decimals hides the difference and keeps the final
  // zero.
  movie.SetFrameRate(29.97f);
  EXPECT_EQ(movie.GetFrameRateText(), "29.970");
}

namespace
{
struct cVersionCase
{
  const char* mName;
  const char* mVersion;
  bool mIs11;
  bool mIs12;
};

using kxCellRVersionTest = testing::TestWithParam<cVersionCase>;
} // namespace

TEST_P(kxCellRVersionTest, ComparesTheWholeText)
{
  kxFileWriterOlympusCellRDialog cellR;
  cellR.SetVersion(GetParam().mVersion);
  EXPECT_EQ(cellR.IsVersion11(), GetParam().mIs11);
  EXPECT_EQ(cellR.IsVersion12(), GetParam().mIs12);
}

// "1.1 " and "1.10" both begin with "1.1", and the second is also equal to it as a number, so
// neither a prefix nor a numeric comparison would pass. A text can match neither version.
INSTANTIATE_TEST_SUITE_P(Texts, kxCellRVersionTest,
                         testing::Values(cVersionCase{"Version11", "1.1", true, false},
                                         cVersionCase{"Version12", "1.2", false, true},
                                         cVersionCase{"TrailingBlank", "1.1 ", false, false},
                                         cVersionCase{"Version110", "1.10", false, false},
                                         cVersionCase{"Empty", "", false, false}),
                         kxTestRowName());

TEST(kxFileWriterDialogTest, CellRVersionButtonsStoreTheirTexts)
{
  kxFileWriterOlympusCellRDialog cellR;
  cellR.SetVersion11();
  EXPECT_EQ(cellR.GetVersion(), "1.1");
  cellR.SetVersion12();
  EXPECT_EQ(cellR.GetVersion(), "1.2");
}

template <class T>
class kxWriterModelImplementationTest : public testing::Test
{
protected:
  // Clears the static slot of this model even after a failed check, so the next test finds it
  // empty.
  void TearDown() override { T::DeleteImplementation(); }
};

using kxWriterModels = testing::Types<kxFileWriterVoxima5Dialog, kxFileWriterMovieFromSlicesDialog,
                                      kxFileWriterOlympusCellRDialog, kxFileWriterOmeTiffDialog>;
TYPED_TEST_SUITE(kxWriterModelImplementationTest, kxWriterModels);

TYPED_TEST(kxWriterModelImplementationTest, InstallingReplacesAndDeletesOnce)
{
  EXPECT_EQ(TypeParam::GetImplementation(), nullptr);
  // The tracked objects write to these locals when they are deleted, so both must be deleted
  // before the body ends; TearDown would be too late.
  int firstDeletions = 0;
  int secondDeletions = 0;
  auto* first = new cTracked<TypeParam>(firstDeletions);

  TypeParam::SetImplementation(first);
  // Installing the same object again must not delete it, or the slot would point to freed memory.
  TypeParam::SetImplementation(first);
  EXPECT_EQ(TypeParam::GetImplementation(), first);
  EXPECT_EQ(firstDeletions, 0);

  auto* second = new cTracked<TypeParam>(secondDeletions);
  TypeParam::SetImplementation(second);
  EXPECT_EQ(firstDeletions, 1);
  EXPECT_EQ(TypeParam::GetImplementation(), second);

  TypeParam::DeleteImplementation();
  // The second call finds an empty slot; the count of 1 below shows that nothing was deleted
  // twice.
  TypeParam::DeleteImplementation();
  EXPECT_EQ(secondDeletions, 1);
  EXPECT_EQ(TypeParam::GetImplementation(), nullptr);
}

TEST(kxFileWriterDialogTest, ModelsKeepSeparateImplementations)
{
  auto* movie = new kxFileWriterMovieFromSlicesDialog();
  kxFileWriterMovieFromSlicesDialog::SetImplementation(movie);
  EXPECT_EQ(kxFileWriterOmeTiffDialog::GetImplementation(), nullptr);
  EXPECT_EQ(kxFileWriterMovieFromSlicesDialog::GetImplementation(), movie);
  // The slot owns the object, so this call also frees it; a plain TEST has no TearDown to do so.
  kxFileWriterMovieFromSlicesDialog::DeleteImplementation();
}

namespace
{
struct cFloatCase
{
  const char* mName;
  const char* mText;
  float mValue;
};

using kxStringToFloatTest = testing::TestWithParam<cFloatCase>;
} // namespace

TEST_P(kxStringToFloatTest, ReadsTheLeadingNumberOrKeepsTheTarget)
{
  // The same as the default frame rate of the movie model, so one expected value serves both
  // checks: a text without a leading number leaves 24 in each.
  float value = 24.0f;
  kxStringToFloat(GetParam().mText, value);
  EXPECT_FLOAT_EQ(value, GetParam().mValue);

  cMovieView movie;
  movie.SetFrameRateText(GetParam().mText);
  EXPECT_FLOAT_EQ(movie.GetFrameRate(), GetParam().mValue);
  // The view is updated once even when the text held no number and the rate stayed as it was.
  EXPECT_EQ(movie.mUpdates, 1);
}

INSTANTIATE_TEST_SUITE_P(
  Texts, kxStringToFloatTest,
  testing::Values(cFloatCase{"Empty", "", 24.0f}, cFloatCase{"WordFirst", "fps 30", 24.0f},
                  cFloatCase{"SignOnly", "-", 24.0f}, cFloatCase{"LeadingBlanks", "  12.5", 12.5f},
                  cFloatCase{"WordAfter", "30 fps", 30.0f}, cFloatCase{"Exponent", "1e2", 100.0f},
                  cFloatCase{"NegativeFraction", "-0.25x", -0.25f}),
  kxTestRowName());
