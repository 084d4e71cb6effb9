/*
 * Checks the model that lays a series of numbered files out over the dimensions of an image.
 * Setting the input file and its series splits the name into tokens and counters, guesses a
 * dimension for each counter from the delimiters and then from the ranges, and builds the layout.
 * A layout with delimiters places files by their numbers; one without them fills the places in
 * sequence and steps in when too many files are missing or two files claim one place. Preferences
 * and the model instance are shared by the whole process, so tests reset them before use.
 */
#include <fstream>

#include <ostream>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxEventLogger.h"
#include "kxEventLoggerImpl.h"
#include "kxFileTestSupport.h"
#include "kxUsageTestEnvironment.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxSeriesDimensionLetters.h"
#include "kxFileReaderSeriesFileCheck.h"
#include "kxPreferencesApplication.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using cModel = kxFileReaderSeriesAdjustable2Dialog;

// Counts the refreshes a view would get.
class cCountingModel : public cModel
{
public:
  void UpdateView() override { ++mUpdates; }
  int mUpdates = 0;
};

// "/s/" + pattern with each "#" replaced by the next number.
std::set<kxString> Grid(const kxString& pattern, uint64_t first, uint64_t second)
{
  std::set<kxString> files;
  for (uint64_t a = 0; a < first; ++a)
    for (uint64_t b = 0; b < second; ++b)
    {
      // Every name starts from a fresh copy of the pattern. The first replacement removes the left
      // "#", so the second search finds the right one; a pattern therefore needs two of them, or
      // replace throws.
      kxString name = pattern;
      name.replace(name.find('#'), 1, std::to_string(a));
      name.replace(name.find('#'), 1, std::to_string(b));
      files.insert("/s/" + name);
    }
  return files;
}

// Lists the dimensions in the order in which the counters stand in the name.
std::vector<kxSeriesDimension> Dimensions(const cModel& model)
{
  std::vector<kxSeriesDimension> dimensions;
  for (uint64_t i = 0; i < model.GetNumberOfCounters(); ++i)
    dimensions.push_back(model.GetCounterDimension(i));
  return dimensions;
}

class kxFileReaderSeriesAdjustable2DialogTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // The preferences can override the delimiter lists and outlive a test, so an empty container
    // brings the built-in lists back whatever ran before.
    kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
  }
  cCountingModel mModel;
};

struct cGuessCase
{
  const char* mInput;
  std::set<kxString> mFiles;
  bool mTilingXY;
  std::vector<kxSeriesDimension> mExpected;
};

// GoogleTest prints a parameter through this operator when a case fails; without it the message
// would show raw bytes.
std::ostream& operator<<(std::ostream& out, const cGuessCase& c)
{
  return out << c.mInput << (c.mTilingXY ? " with tiling" : "");
}

class kxSeriesGuessTest : public ::testing::TestWithParam<cGuessCase>
{
protected:
  void SetUp() override
  {
    kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
  }
};

TEST_P(kxSeriesGuessTest, GuessesDelimitersThenRanges)
{
  cModel model;
  // Tiling goes first, because the guess is made while the series is set and X is available to it
  // only with tiling.
  model.SetTilingXYEnabled(GetParam().mTilingXY);
  model.SetInputFileAndSeries(GetParam().mInput, GetParam().mFiles);
  EXPECT_EQ(Dimensions(model), GetParam().mExpected);
}

// Twelve names with the delimiters in lower case. The built-in lists have them in upper case, so
// the expected T, Z, C also shows that case is ignored.
std::set<kxString> Scan()
{
  std::set<kxString> files;
  for (int t = 1; t <= 2; ++t)
    for (int z = 1; z <= 3; ++z)
      for (int c = 1; c <= 2; ++c)
        files.insert("/s/scan-t0" + std::to_string(t) + "-z00" + std::to_string(z) + "-c" +
                     std::to_string(c) + ".tif");
  return files;
}

// Counters left over by the delimiters are served from the widest range down, with Z first, then
// T, then C. In the last case the ranges are 2, 3, 4 and 1: c gets Z, b gets T, a gets C, and
// nothing is left for d.
INSTANTIATE_TEST_SUITE_P(
  Names, kxSeriesGuessTest,
  ::testing::Values(cGuessCase{"/s/scan-t01-z001-c1.tif", Scan(), false, {T, Z, C}},
                    // The token IMG_CH ends with the C delimiter _CH; the rest by range.
                    cGuessCase{"/s/img_ch1_0000.tif", Grid("img_ch#_000#.tif", 2, 4), false, {C, Z}},
                    // "-C" is no suffix of IMG-CH: both counters by range, widest Z.
                    cGuessCase{"/s/img-ch0-0000.tif", Grid("img-ch#-000#.tif", 2, 4), false, {T, Z}},
                    // Ranges 10 and 3: the wider is Z; equal ranges: the right one.
                    cGuessCase{"/s/a0b0.tif", Grid("a#b#.tif", 10, 3), false, {Z, T}},
                    cGuessCase{"/s/a0b0.tif", Grid("a#b#.tif", 3, 3), false, {T, Z}},
                    // X only with tiling.
                    cGuessCase{"/s/m-x0-z0.tif", Grid("m-x#-z#.tif", 2, 2), false, {T, Z}},
                    cGuessCase{"/s/m-x0-z0.tif", Grid("m-x#-z#.tif", 2, 2), true, {X, Z}},
                    // More counters than free dimensions: the narrowest stays None.
                    cGuessCase{
                      "/s/a0b0c0d0.tif", {"/s/a0b0c0d0.tif", "/s/a1b2c3d0.tif"}, false, {C, T, Z, N}}));

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, PreferencesReplaceTheDefaultLists)
{
  kxSectionContainer preferences;
  // An empty preference switches the delimiters of its dimension off; it does not fall back to the
  // built-in list.
  preferences.GetOrCreateSection("FileLoading").SetParameter("FileSeriesDelimitersZ", "");
  preferences.GetOrCreateSection("FileLoading").SetParameter("FileSeriesDelimitersF", "_Q");
  kxPreferencesApplication::GetInstance()->SetSectionContainer(preferences);
  mModel.SetInputFileAndSeries("/s/a_q1_z1.tif", {"/s/a_q1_z1.tif", "/s/a_q2_z1.tif"});
  // No Z delimiter any more: Z comes from the range.
  EXPECT_EQ(Dimensions(mModel), (std::vector<kxSeriesDimension>{F, Z}));
  // F separates images instead of placing files within one, so the numbers 1 and 2 after _q make
  // two layouts.
  EXPECT_EQ(mModel.GetFileSeriesLayouts().size(), 2u);
}

struct cFallbackCase
{
  // The number of T places the names span, from t0 to the highest t.
  uint64_t mSizeT;
  bool mWithoutDelimiter;
  bool mTooManyMissing;
};

std::ostream& operator<<(std::ostream& out, const cFallbackCase& c)
{
  return out << "T size " << c.mSizeT;
}

class kxSeriesFallbackTest : public ::testing::TestWithParam<cFallbackCase>
{
};

// Ten files z0..z4 at t0 and t1, with the T range widened by one file far out.
TEST_P(kxSeriesFallbackTest, FallsBackOnlyWhenTooManyFilesAreMissing)
{
  std::set<kxString> files = Grid("s_t#_z#.tif", 2, 5);
  // One file is moved, not added: t1_z4 becomes t4_z4 for size 5 or t2_z4 for size 3. The number
  // of files stays ten while the expected number grows to size * 5.
  if (GetParam().mSizeT > 2)
  {
    files.erase("/s/s_t1_z4.tif");
    files.insert("/s/s_t" + std::to_string(GetParam().mSizeT - 1) + "_z4.tif");
  }
  cModel model;
  model.SetInputFileAndSeries("/s/s_t0_z0.tif", files);
  EXPECT_EQ(model.IsLayoutWithoutDelimiter(), GetParam().mWithoutDelimiter);
  EXPECT_EQ(model.HasTooManyMissingFiles(), GetParam().mTooManyMissing);
}

// Ten files for 15 places still keep their numbered places; ten for 25 are too few.
INSTANTIATE_TEST_SUITE_P(ExpectedCounts, kxSeriesFallbackTest,
                         ::testing::Values(cFallbackCase{5, true, true},     // 25 expected
                                           cFallbackCase{3, false, false},   // 15 expected
                                           cFallbackCase{2, false, false})); // 10 expected

// Names relative to "/s/" and the file expected at (z, c, t); "" for none.
struct cPlacementCase
{
  const char* mName;
  std::set<kxString> mFiles;
  bool mWithoutDelimiter;
  std::vector<kxSeriesDimension> mDimensions;
  std::vector<std::pair<std::array<uint64_t, 3>, kxString>> mCells;
};

using kxSeriesPlacementTest = ::testing::TestWithParam<cPlacementCase>;

TEST_P(kxSeriesPlacementTest, PlacesFilesByTheirCounters)
{
  kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
  std::set<kxString> files;
  for (const kxString& name : GetParam().mFiles)
    files.insert("/s/" + name);
  cModel model;
  // The first name in sorted order serves as the input file, so its counters define the split for
  // the others.
  model.SetInputFileAndSeries(*files.begin(), files);
  EXPECT_EQ(model.IsLayoutWithoutDelimiter(), GetParam().mWithoutDelimiter);
  EXPECT_FALSE(model.HasTooManyMissingFiles());
  EXPECT_EQ(Dimensions(model), GetParam().mDimensions);
  for (const auto& [at, name] : GetParam().mCells)
    EXPECT_EQ(model.GetFileNameAt(at[0], at[1], at[2]), name.empty() ? name : "/s/" + name)
      << at[0] << " " << at[1] << " " << at[2];
}

// In CountersAlike, z01 and z1 are both the number 1 and would share a place with c1. The sequence
// then runs through the last counter fastest: the second file goes to C 1, and the third starts
// again at C 0 on Z 1.
INSTANTIATE_TEST_SUITE_P(
  Series, kxSeriesPlacementTest,
  ::testing::Values(
    // One file of a Z by C series missing: its place stays empty, the C
    // counter stays C and every other file keeps its place.
    cPlacementCase{
      "ZByCWithoutOne",
      {"m_z001_c001.tif", "m_z001_c002.tif", "m_z002_c001.tif", "m_z003_c001.tif", "m_z003_c002.tif"},
      false,
      {Z, C},
      {{{1, 1, 0}, ""}, {{2, 0, 0}, "m_z003_c001.tif"}, {{2, 1, 0}, "m_z003_c002.tif"}, {{0, 0, 1}, ""}}},
    // A missing plane leaves a gap instead of moving the later ones up.
    cPlacementCase{"ZWithoutOne",
                   {"cells_z001.tif", "cells_z002.tif", "cells_z004.tif", "cells_z005.tif"},
                   false,
                   {Z},
                   {{{2, 0, 0}, ""}, {{3, 0, 0}, "cells_z004.tif"}, {{4, 0, 0}, "cells_z005.tif"}}},
    // Two names with one counter value: laid out in sequence, each counter on
    // its own axis, the first one running on until every file has a place.
    cPlacementCase{
      "CountersAlike",
      {"b_z01_c1.tif", "b_z1_c1.tif", "b_z1_c2.tif"},
      true,
      {Z, C},
      {{{0, 0, 0}, "b_z01_c1.tif"}, {{0, 1, 0}, "b_z1_c1.tif"}, {{1, 0, 0}, "b_z1_c2.tif"}}}),
  kxTestRowName());

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, FilesMissingShowInTheSummary)
{
  // Two Z by two C make four places for three files. That is few enough missing to stay with the
  // delimiters, so the gap only shows up as a note.
  mModel.SetInputFileAndSeries("/s/m_z1_c1.tif", {"/s/m_z1_c1.tif", "/s/m_z1_c2.tif", "/s/m_z2_c1.tif"});
  ASSERT_TRUE(mModel.IsLayoutWithDelimiter());
  EXPECT_EQ(mModel.GetSummaryWithDelimiter(), "3 of 3 Files used.  Missing Files!");
  // Rows run through Z within a channel, so row 3 is the second Z of the second channel, the file
  // that does not exist.
  EXPECT_EQ(mModel.GetCellFileName(3, 0), "");
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, FallbackEntriesCarryTheFilledSizes)
{
  // Z 10 by T 5 expected, 20 files present: z0..z3 less one, and z9.
  std::set<kxString> files = Grid("x_z#_t#.tif", 4, 5);
  files.erase("/s/x_z3_t3.tif");
  files.insert("/s/x_z9_t0.tif");
  mModel.SetInputFileAndSeries("/s/x_z0_t0.tif", files);
  ASSERT_TRUE(mModel.IsLayoutWithoutDelimiter());
  EXPECT_TRUE(mModel.HasTooManyMissingFiles());
  // The gap between z3 and z9 is closed: T keeps its 5 places, and the 20 files then need 20 / 5 =
  // 4 in Z instead of the 10 that the numbers span.
  EXPECT_EQ(mModel.GetLayoutWithoutDelimiterText(), "LayoutWithoutDelimiter=Z:4,T:5,None:0");
  EXPECT_EQ(mModel.GetSizeZ(), 4u);
  EXPECT_EQ(mModel.GetSizeT(), 5u);
  EXPECT_EQ(mModel.GetSummaryWithoutDelimiter(), "20 of 20 Files used. ");

  // The user's choice wins over the automatic fallback. The layout stays sparse, 20 files in 10 *
  // 5 places, and is not switched back.
  mModel.UseLayoutWithDelimiter();
  EXPECT_EQ(mModel.GetSummaryWithDelimiter(), "20 of 20 Files used.  Missing Files!");
  EXPECT_TRUE(mModel.IsLayoutWithDelimiter());
  EXPECT_EQ(mModel.GetSizeZ(), 10u);
  EXPECT_EQ(mModel.GetFileNameAt(9, 0, 4), "");
  EXPECT_EQ(mModel.GetFileNameAt(3, 0, 4), "/s/x_z3_t4.tif");
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, NamesWithoutDigitsMakeOnePlace)
{
  mModel.SetInputFileAndSeries("/s/a.tif", {"/s/a.tif", "/s/b.tif"});
  EXPECT_EQ(mModel.GetNumberOfCounters(), 0u);
  ASSERT_EQ(mModel.GetFileSeriesLayouts().size(), 1u);
  // Without counters nothing tells the files apart, so both get the origin. The later name takes
  // the place, which is why the cell shows b.tif and the summary counts one of two files.
  EXPECT_EQ(mModel.GetFileSeriesLayouts()[0].at("/s/b.tif"), (std::vector<uint64_t>{0, 0, 0, 0, 0}));
  EXPECT_TRUE(mModel.IsLayoutWithDelimiter());
  EXPECT_FALSE(mModel.HasTooManyMissingFiles());
  EXPECT_EQ(mModel.GetNumberOfRows(), 1u);
  EXPECT_EQ(mModel.GetNumberOfColumns(), 1u);
  EXPECT_EQ(mModel.GetCellFileName(0, 0), "b.tif");
  EXPECT_EQ(mModel.GetSummaryWithDelimiter(), "1 of 2 Files used. ");
  EXPECT_EQ(mModel.GetLayoutWithDelimiterText(), "LayoutWithDelimiter=");
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, GridRunsThroughZWithinEachChannel)
{
  mModel.SetInputFileAndSeries("/s/g_c0_z0.tif", Grid("g_c#_z#.tif", 2, 3));
  ASSERT_EQ(mModel.GetNumberOfRows(), 6u);
  EXPECT_EQ(mModel.GetNumberOfColumns(), 1u);
  // Labels count from 1 and name the channel only on its first row, where the Z numbers start
  // over.
  const char* labels[] = {"Z 1 - C 1", "Z 2", "Z 3", "Z 1 - C 2", "Z 2", "Z 3"};
  for (uint32_t row = 0; row < 6; ++row)
  {
    EXPECT_EQ(mModel.GetRowLabel(row), labels[row]);
    // The shading changes with the channel, not with every row: rows 0 to 2 are plain, rows 3 to 5
    // shaded.
    EXPECT_EQ(mModel.IsAlternateRow(row, 0), row >= 3) << row;
  }
  // Row 4 is 1 * 3 + 1, so channel number 1 and Z number 1 of three.
  EXPECT_EQ(mModel.GetCellFileName(4, 0), "g_c1_z1.tif");
  EXPECT_EQ(mModel.GetColumnLabel(0), "T 1");
  EXPECT_EQ(mModel.GetTitle(), "Series Reading Sequence - /s/g_c0_z0.tif");
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, EmptyModelHasNoGridAndNeverDivides)
{
  // With no files set, the sizes the grid is computed from are empty. Each query must still answer
  // with 0, false or an empty text, even for a row that does not exist.
  EXPECT_EQ(mModel.GetNumberOfRows(), 0u);
  EXPECT_EQ(mModel.GetNumberOfColumns(), 0u);
  EXPECT_EQ(mModel.GetRowLabel(0), "");
  EXPECT_EQ(mModel.GetCellFileName(0, 0), "");
  EXPECT_FALSE(mModel.IsAlternateRow(1, 0));
  EXPECT_EQ(mModel.GetFileNameAt(0, 0, 0), "");
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, PositionsAreChecked)
{
  mModel.SetInputFileAndSeries("/s/a1_b2.tif", {"/s/a1_b2.tif"});
  // The name has the counters 0 and 1, so 2 is the first position beyond them. Counter dimensions
  // and voxel axes throw there, whereas the tokens, texts and entries below return a neutral
  // value.
  EXPECT_THROW(mModel.GetCounterDimension(2), kxArgumentException);
  EXPECT_THROW(mModel.GetCounterDimensionChoice(2), kxArgumentException);
  EXPECT_THROW(mModel.GetVoxelSize(3), kxArgumentException);
  EXPECT_THROW(mModel.SetVoxelSizeAxis(3, 1.0f), kxArgumentException);
  // A voxel size has to come with all three axes.
  EXPECT_THROW(mModel.SetVoxelSize({1.0f}), kxArgumentException);
  // A token is the text in front of its counter. The tail ".tif" has no counter behind it and is
  // not given out as a token.
  EXPECT_EQ(mModel.GetNameToken(1), "_b");
  EXPECT_EQ(mModel.GetNameToken(2), "");
  EXPECT_EQ(mModel.GetCounterText(1), "2");
  EXPECT_EQ(mModel.GetCounterText(2), "");
  // The neutral size is 1 and not 0, which keeps products of sizes usable.
  EXPECT_EQ(mModel.GetEntrySize(9), 1u);
  EXPECT_EQ(mModel.GetEntryDimensionChoice(9), 0);
  EXPECT_FALSE(mModel.IsEntryDimensionSet(9));
  EXPECT_FALSE(mModel.IsEntryIndexValid(9));
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, CounterNoFileCarriesHasRangeZero)
{
  mModel.SetInputFileAndSeries("/s/a1_b2.tif", {"/s/a1.tif", "/s/a3.tif"});
  // The numbers 1 and 3 span three places although there are two files. The second counter exists
  // in the input name alone, so no file gives it a range.
  EXPECT_EQ(mModel.GetCounterRanges(), (std::vector<uint64_t>{3, 0}));
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, CounterDimensionMovesButSplitIsShared)
{
  mModel.SetInputFileAndSeries("/s/a0_b0.tif", Grid("a#_b#.tif", 2, 2));
  mModel.SetCounterDimension(0, Z);
  // An image axis can belong to one counter only, so giving Z to the second counter takes it from
  // the first. F may be shared, and each of the 2 * 2 combinations then becomes a layout of its
  // own.
  mModel.SetCounterDimension(1, Z);
  EXPECT_EQ(Dimensions(mModel), (std::vector<kxSeriesDimension>{N, Z}));
  mModel.SetCounterDimension(0, F);
  mModel.SetCounterDimension(1, F);
  EXPECT_EQ(Dimensions(mModel), (std::vector<kxSeriesDimension>{F, F}));
  EXPECT_EQ(mModel.GetFileSeriesLayouts().size(), 4u);
  // Setting a dimension directly leaves the view alone; setting it through a list choice, as
  // below, refreshes it once.
  EXPECT_EQ(mModel.mUpdates, 0);

  mModel.SetCounterDimensionChoice(0, 3);
  EXPECT_EQ(mModel.GetCounterDimension(0), T);
  EXPECT_EQ(mModel.GetCounterDimensionChoice(0), 3);
  EXPECT_EQ(mModel.mUpdates, 1);
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, EntryEditsRebuildAndRefreshOnlyOnChange)
{
  // Counters by range: T (1 value) and Z (6 values).
  mModel.SetInputFileAndSeries("/s/f0x0.tif", Grid("f#x#.tif", 1, 6));
  mModel.UseLayoutWithoutDelimiter();
  ASSERT_EQ(mModel.GetLayoutWithoutDelimiterText(), "LayoutWithoutDelimiter=T:1,Z:6,None:0");
  // Switching the mode may already have refreshed the view, so later checks compare with the count
  // from here.
  const int updates = mModel.mUpdates;
  // Writing back the choice that is already set must not cause a refresh.
  mModel.SetEntryDimension(0, mModel.GetEntryDimensionChoice(0));
  EXPECT_EQ(mModel.mUpdates, updates);

  mModel.SetEntryDimension(0, 2); // C
  mModel.SetEntrySize(0, 2);
  mModel.SetEntrySize(1, 3);
  // The list has three entries, so position 7 is ignored. That leaves three refreshes for the four
  // calls.
  mModel.SetEntrySize(7, 3);
  EXPECT_EQ(mModel.mUpdates, updates + 3);
  EXPECT_EQ(mModel.GetSizeC(), 2u);
  EXPECT_EQ(mModel.GetSizeZ(), 3u);
  // The second entry, Z, runs fastest: C 1 and Z 2 give 1 * 3 + 2 = 5, the last of the six files.
  EXPECT_EQ(mModel.GetFileNameAt(2, 1, 0), "/s/f0x5.tif");
  EXPECT_EQ(mModel.GetLayoutWithoutDelimiterText(), "LayoutWithoutDelimiter=C:2,Z:3,None:0");

  // Moving C to entry 1 frees entry 0.
  mModel.SetEntryDimension(1, 2);
  EXPECT_FALSE(mModel.IsEntryDimensionSet(0));
  EXPECT_TRUE(mModel.IsLayoutWithoutDelimiter());
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, TilingChangesRefreshOnlyWhenDifferent)
{
  // Tiling is off in a new model, so switching it off again changes nothing.
  mModel.SetTilingXYEnabled(false);
  EXPECT_EQ(mModel.mUpdates, 0);
  mModel.SetTilingXYEnabled(true);
  EXPECT_EQ(mModel.mUpdates, 1);
}

struct cChoiceCase
{
  bool mTilingXY;
  int32_t mChoice;
  kxSeriesDimension mDimension;
};

std::ostream& operator<<(std::ostream& out, const cChoiceCase& c)
{
  return out << "choice " << c.mChoice << (c.mTilingXY ? " with tiling" : "");
}

class kxSeriesChoiceTest : public ::testing::TestWithParam<cChoiceCase>
{
};

TEST_P(kxSeriesChoiceTest, MapsChoicesToDimensions)
{
  cModel model;
  model.SetTilingXYEnabled(GetParam().mTilingXY);
  EXPECT_EQ(model.ChoiceToDimension(GetParam().mChoice), GetParam().mDimension);
}

// With tiling the choices start with X and Y; without it those two drop out and the rest move up
// by two, so F goes from 6 to 4 and N from 7 to 5. A choice outside the list, such as -1, gives N.
INSTANTIATE_TEST_SUITE_P(Lists, kxSeriesChoiceTest,
                         ::testing::Values(cChoiceCase{true, 1, X}, cChoiceCase{true, 6, F},
                                           cChoiceCase{true, 7, N}, cChoiceCase{false, 1, Z},
                                           cChoiceCase{false, 4, F}, cChoiceCase{false, 5, N},
                                           cChoiceCase{false, -1, N}));

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, DimensionsWithoutChoiceGiveZero)
{
  // Zero says that the list has no entry for the dimension. X gets one as soon as tiling is on; 9
  // is no dimension in either list.
  EXPECT_EQ(mModel.DimensionToChoice(X), 0);
  EXPECT_EQ(mModel.DimensionToChoice(T), 3);
  mModel.SetTilingXYEnabled(true);
  EXPECT_EQ(mModel.DimensionToChoice(X), 1);
  EXPECT_EQ(mModel.DimensionToChoice(9), 0);
}

// Counts its own destruction.
class cTrackedModel : public cModel
{
public:
  explicit cTrackedModel(int& deleted) : mDeleted(deleted) {}
  ~cTrackedModel() override { ++mDeleted; }
  // The counter belongs to the caller, because it is read after the model is gone.
  int& mDeleted;
};

TEST(kxFileReaderSeriesAdjustable2DialogInstanceTest, PlainModelUntilAViewIsInstalled)
{
  // Starts from no instance, since an earlier user in the same process may have left one. The
  // first request then creates a plain model, and later requests return the same one.
  cModel::DeleteInstance();
  cModel* plain = cModel::GetInstance();
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(cModel::GetInstance(), plain);
  // There is no dialog behind the plain model, so running it reports false and there is no pointer
  // shape to offer.
  EXPECT_FALSE(plain->Execute());
  EXPECT_EQ(plain->GetMousePointer(), nullptr);

  int deleted = 0;
  // The instance is owned once it is set, hence the plain new. Installing the second model deletes
  // the first, and DeleteInstance deletes the second.
  cModel::SetInstance(new cTrackedModel(deleted));
  cModel::SetInstance(new cTrackedModel(deleted));
  EXPECT_EQ(deleted, 1);
  cModel::DeleteInstance();
  EXPECT_EQ(deleted, 2);
}

// Usage events go to a log in a sandbox folder.
class cUsageHook : public kxEventLoggerImpl
{
public:
  kxString GetApplicationName() override { return "Converter"; }
  kxString GetLogPath() override { return mFolder; }
  // The log file name is appended to this path directly, so the path has to end with a separator.
  kxString mFolder = kxTestSandbox::MakeFolder("usage");
};

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, AdjustmentsAreLoggedWithTheLayoutOfTheMode)
{
  kxInstallUsageTestEnvironment();
  cUsageHook hook;
  // The hook is in place before logging is enabled, so events go to the sandbox folder from the
  // start.
  kxEventLogger::SetImpl(&hook);
  kxEventLogger::SetEnabled(true);
  mModel.SetInputFileAndSeries("/s/a_z0.tif", {"/s/a_z0.tif", "/s/a_z1.tif", "/s/a_z2.tif"});
  mModel.LogAdjustments();
  // The voxel size joins the logged text only while it is enabled; the first event was logged
  // without it.
  mModel.SetVoxelSizeEnabled(true);
  mModel.SetVoxelSize({0.2f, 0.2f, 1.0f});
  mModel.UseLayoutWithoutDelimiter();
  mModel.LogAdjustments();

  const kxString log = kxReadTestFile(hook.mFolder + kxEventLogger::GetLogFileName());
  EXPECT_NE(log.find("CustomEvent"), kxString::npos) << log;
  EXPECT_NE(log.find("\"FileSeriesAdjustments\""), kxString::npos) << log;
  // The two modes write different texts: with delimiters the dimension of each counter, without
  // them all three entries with their sizes, unused ones as None:0.
  EXPECT_NE(log.find("\"LayoutWithDelimiter=Z;InputFilePath=/s/a_z0.tif\""), kxString::npos) << log;
  EXPECT_NE(log.find("\"VoxelSize=0.200,0.200,1.000;LayoutWithoutDelimiter=Z:3,None:0,None:0;"
                     "InputFilePath=/s/a_z0.tif\""),
            kxString::npos)
    << log;
}

TEST_F(kxFileReaderSeriesAdjustable2DialogTest, InputFileListsItsFolder)
{
  const kxString folder = kxTestSandbox::MakeFolder("model");
  for (const char* name : {"k_z0.tif", "k_z1.tif", "k_z2.tif", "other.tif"})
    std::ofstream(folder + name);
  // Built over no reader, this check stands for one that turns every file down.
  kxFileReaderSeriesFileCheck rejectAll(nullptr);
  mModel.SetInputFile(folder + "k_z1.tif", nullptr);
  // The fourth file does not share the name pattern of the input file and stays out. A null check
  // means that files are taken by name alone.
  EXPECT_EQ(mModel.GetNumberOfFiles(), 3u);
  EXPECT_EQ(mModel.GetSizeZ(), 3u);
  // A check over no reader accepts nothing: the short list empties.
  mModel.SetInputFile(folder + "k_z1.tif", &rejectAll);
  EXPECT_EQ(mModel.GetNumberOfFiles(), 0u);
  // Even with no file left there is one layout, so code that looks at the first layout still finds
  // it.
  EXPECT_EQ(mModel.GetFileSeriesLayouts().size(), 1u);
}
} // namespace
