// Numbered file series: the default layout of a set of names, and the
// series answer of the converter.

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxSeriesDetector.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"

namespace
{
// One set of file names with the place each should get. The members may be listed in any order,
// since the test sorts them.
struct cNameSetRow
{
  const char* mName;
  // Member name and its expected z, c, t.
  std::vector<std::pair<std::string, std::array<uint64_t, 3>>> mMembers;
};

// gtest prints a parameter through this operator. The suite is instantiated without a name
// generator, so its tests are merely numbered, and the printed name tells which set failed.
std::ostream& operator<<(std::ostream& stream, const cNameSetRow& row)
{
  return stream << row.mName;
}

class kxSeriesLayoutTest : public testing::TestWithParam<cNameSetRow>
{
};
} // namespace

TEST_P(kxSeriesLayoutTest, GivesTheDefaultLayout)
{
  std::vector<std::string> members;
  // BuildLayout gets names alone; none of these files is created, so the layout must come from the
  // text of the paths.
  for (const auto& member : GetParam().mMembers)
    members.push_back("/d/" + member.first);
  // Some rows, such as channel_delimiter_ch, are not listed in name order, and a poured layout
  // depends on that order.
  std::sort(members.begin(), members.end());
  std::map<std::string, std::array<uint64_t, 3>> layout = kxSeriesDetector::BuildLayout(members);
  for (const auto& [name, index] : GetParam().mMembers)
    EXPECT_EQ(layout["/d/" + name], index) << name;
}

// Counters are taken relative to their smallest value: T7 to T9 give t 0 to 2. Gaps are kept while
// the places number at most twice the files: z001 to z005 without z003 is 5 places for 4 files, so
// z004 stays at 3. For z0, z5 and z9 it is 10 places for 3 files, more than 6, so they close up to
// 0, 1, 2. In the last set z01 and z1 are the same number, so b_z01_c1 and b_z1_c1 collide and the
// files are poured.
INSTANTIATE_TEST_SUITE_P(
  NameSets, kxSeriesLayoutTest,
  testing::Values(
    cNameSetRow{"delimited_z_and_c",
                {{"a_z0_c0.tif", {0, 0, 0}},
                 {"a_z0_c1.tif", {0, 1, 0}},
                 {"a_z1_c0.tif", {1, 0, 0}},
                 {"a_z1_c1.tif", {1, 1, 0}}}},
    cNameSetRow{"delimiter_case_and_offset",
                {{"cell_T7.tif", {0, 0, 0}}, {"cell_T8.tif", {0, 0, 1}}, {"cell_T9.tif", {0, 0, 2}}}},
    cNameSetRow{"channel_delimiter_ch",
                {{"x_ch1_z1.tif", {0, 0, 0}},
                 {"x_ch2_z1.tif", {0, 1, 0}},
                 {"x_ch1_z2.tif", {1, 0, 0}},
                 {"x_ch2_z2.tif", {1, 1, 0}}}},
    cNameSetRow{"one_plain_counter_is_z",
                {{"img001.tif", {0, 0, 0}}, {"img002.tif", {1, 0, 0}}, {"img003.tif", {2, 0, 0}}}},
    // Widest range takes Z, the other T.
    cNameSetRow{"plain_counters_by_range",
                {{"s1_1.tif", {0, 0, 0}},
                 {"s1_2.tif", {1, 0, 0}},
                 {"s1_3.tif", {2, 0, 0}},
                 {"s2_1.tif", {0, 0, 1}},
                 {"s2_2.tif", {1, 0, 1}},
                 {"s2_3.tif", {2, 0, 1}}}},
    // A file missing: its place stays empty and the others keep theirs.
    cNameSetRow{"z_by_c_without_one",
                {{"m_z001_c001.tif", {0, 0, 0}},
                 {"m_z001_c002.tif", {0, 1, 0}},
                 {"m_z002_c001.tif", {1, 0, 0}},
                 {"m_z003_c001.tif", {2, 0, 0}},
                 {"m_z003_c002.tif", {2, 1, 0}}}},
    cNameSetRow{"z_without_one",
                {{"cells_z001.tif", {0, 0, 0}},
                 {"cells_z002.tif", {1, 0, 0}},
                 {"cells_z004.tif", {3, 0, 0}},
                 {"cells_z005.tif", {4, 0, 0}}}},
    // More than twice as many places as files: poured into Z in name order.
    cNameSetRow{"sparse_counters_pour",
                {{"a_z0.tif", {0, 0, 0}}, {"a_z5.tif", {1, 0, 0}}, {"a_z9.tif", {2, 0, 0}}}},
    // Counters that do not tell two files apart: poured in counter order,
    // each counter on its own axis, the first running on.
    cNameSetRow{"counters_alike_pour",
                {{"b_z01_c1.tif", {0, 0, 0}}, {"b_z1_c1.tif", {0, 1, 0}}, {"b_z1_c2.tif", {1, 0, 0}}}}));

TEST(kxSeriesDetectorTest, FirstInputAnswersTheSeriesLaterMembersAlone)
{
  std::string folder = kxTestSandbox::MakeFolder("detected");
  kxTestTiffWriter writer;
  writer.mWidth = 16;
  writer.mHeight = 16;
  writer.mBits = 16;
  // 50 000 pixels per cm: 0.2 µm.
  writer.mResolutionPerCm = 50000;
  // Six matching files, 3 Z by 2 channels, form the series expected below.
  for (int z = 0; z < 3; ++z)
    for (int c = 0; c < 2; ++c)
      writer.Write(folder + "img_z00" + std::to_string(z) + "_c" + std::to_string(c) + ".tif");
  // Left out: another block size, and another name pattern.
  writer.mWidth = 8;
  writer.Write(folder + "img_z003_c0.tif");
  // The width goes back to 16 so that the next file differs from the series in its name pattern
  // alone.
  writer.mWidth = 16;
  writer.Write(folder + "other_z000_c0.tif");

  // The first input is a member from the middle, so the series has to be found from any of its
  // files, not just from its first.
  kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", folder + "img_z001_c1.tif",
                                            folder + "img_z000_c0.tif", folder + "other_z000_c0.tif"});
  ASSERT_EQ(run.mExitCode, 0);
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 3u);
  ASSERT_EQ(documents[0].mImages.size(), 1u);
  const kxAnswerReader::cImage& series = documents[0].mImages[0];
  // A copy, because series is a const reference and the lookup by [] needs an object that may
  // change.
  auto attributes = series.mAttributes;
  // path names the first member in name order, while baseFileName keeps the file that was asked
  // for.
  EXPECT_EQ(attributes["path"], folder + "img_z000_c0.tif");
  EXPECT_EQ(attributes["baseFileName"], folder + "img_z001_c1.tif");
  EXPECT_EQ(attributes["dataSetName"], "img_z000_c0");
  EXPECT_EQ(attributes["fileformat"], "TIFF (series)");
  EXPECT_EQ(attributes["isSeriesConfigurable"], "true");
  EXPECT_EQ(attributes["DataSizeV"], "16 16 3 2 1");
  // 16 pixels of 0.2 µm make 3.2. The Z extent is 0 despite three planes, as the test gives the
  // files no Z spacing.
  EXPECT_EQ(attributes["ExtentMax"], "3.2 3.2 0");
  // Each row is the path followed by five indices, of which the third is z and the fourth c:
  // img_z001_c1.tif gives 0, 0, 1, 1, 0. Z is the outer loop, which is also name order, and the
  // comparison covers the order of the rows.
  std::vector<std::vector<std::string>> expected;
  for (int z = 0; z < 3; ++z)
    for (int c = 0; c < 2; ++c)
      expected.push_back({folder + "img_z00" + std::to_string(z) + "_c" + std::to_string(c) + ".tif", "0",
                          "0", std::to_string(z), std::to_string(c), "0"});
  EXPECT_EQ(series.mLayout, expected);
  ASSERT_EQ(series.mDependencies.size(), 6u);
  EXPECT_EQ(series.mDependencies[0], folder + "img_z000_c0.tif");

  // A member of the answered series gets its own answer.
  ASSERT_EQ(documents[1].mImages.size(), 1u);
  // The format loses its "(series)" and the size falls back to one plane, although this file is
  // also listed in the layout of the first answer.
  EXPECT_EQ(documents[1].mImages[0].mAttributes["fileformat"], "TIFF");
  EXPECT_EQ(documents[1].mImages[0].mAttributes["DataSizeV"], "16 16 1 1 1");
  // A single file of its pattern is no series.
  EXPECT_EQ(documents[2].mImages[0].mAttributes["isSeriesConfigurable"], "false");
}

TEST(kxSeriesDetectorTest, AMissingMemberLeavesItsPlaceEmpty)
{
  std::string folder = kxTestSandbox::MakeFolder("gap");
  kxTestTiffWriter writer;
  writer.mWidth = 8;
  writer.mHeight = 8;
  std::vector<std::vector<std::string>> expected;
  for (int z = 0; z < 3; ++z)
    for (int c = 0; c < 2; ++c)
      if (z != 1 || c != 1)
      {
        const std::string name =
          folder + "img_z00" + std::to_string(z) + "_c" + std::to_string(c) + ".tif";
        writer.Write(name);
        expected.push_back({name, "0", "0", std::to_string(z), std::to_string(c), "0"});
      }

  kxConverterRun run = kxConverterRun::Run({"-d", "-l", "none", "-i", folder + "img_z000_c0.tif"});
  ASSERT_EQ(run.mExitCode, 0);
  std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u);
  ASSERT_EQ(documents[0].mImages.size(), 1u);
  // The size still spans all 3 x 2 = 6 places. Only the layout, with its five rows, shows which
  // one is empty.
  EXPECT_EQ(documents[0].mImages[0].mAttributes["DataSizeV"], "8 8 3 2 1");
  EXPECT_EQ(documents[0].mImages[0].mLayout, expected);
}
