// Damaged copies of the shared OME-TIFF and ImageJ samples, made in the
// test's folder: a TIFF cut before its first page's description, whatever
// its name, is read as a plain stack and says why (as OME metadata when its
// name is an OME-TIFF's); one whose XML is whole but that lost its last page
// keeps its whole Z slices in the XML's order; a cut hyperstack that keeps no
// whole slice fails to convert naming the plane its describe named.

#include <sys/stat.h>

#include <array>
#include <fstream>
#include <regex>
#include <sstream>

#include <gtest/gtest.h>

#include "kxAnswerReader.h"
#include "kxConverterRun.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// A plane of a converted image: t, c, z.
using cPlane = std::array<hsize_t, 3>;

struct cDamagedSampleRow
{
  const char* mName;
  // Under the shared TIFF folder.
  const char* mSample;
  // The copy's name; an OME copy keeps the OME extension.
  const char* mCopy;
  // Bytes kept of the sample, all when 0.
  uint64_t mKeptBytes;
  // A byte whose bits `mFlipMask` are flipped, none when the mask is 0.
  uint64_t mFlipByte;
  uint8_t mFlipMask;
  // DataSizeV of the answer.
  const char* mSizes;
  // The image's warnings in the answer, in their order.
  std::vector<std::string> mWarnings;
  // The plane of the intact sample's output that plane (t, c, z) of the
  // copy's holds; null for a copy that does not convert.
  cPlane (*mIntactPlane)(const cPlane& plane);
};

std::ostream& operator<<(std::ostream& stream, const cDamagedSampleRow& row)
{
  return stream << row.mName;
}

class kxDamagedSampleTest : public testing::TestWithParam<cDamagedSampleRow>
{
};

std::string EndsEarlyWarning(uint32_t pages)
{
  return "the file ends early: no page after page " + std::to_string(pages) + " can be read";
}

const std::string kOmeCut = "the OME metadata is cut away: channels and time points cannot be told "
                            "apart; read as a plain stack";
const std::string kDescriptionCut = "the image description is cut away: channels and time points cannot "
                                    "be told apart; read as a plain stack";
const std::string kIncomplete = "image incomplete: ";

// The plane of the 2010 sample (2 channels x 5 slices, channels fastest) that
// its page read as slice z of a plain stack holds.
cPlane GetPageOf2010Sample(const cPlane& plane)
{
  return cPlane{0, plane[2] % 2, plane[2] / 2};
}

// The 2010 sample cut after its last page's data, before its description.
cDamagedSampleRow Cut2010BeforeDescription(const char* name, const char* copy, const std::string& warning)
{
  return cDamagedSampleRow{name,
                           "ome/2010-06-18x24y5z1t2c8b-text.ome.tiff",
                           copy,
                           8432,
                           0,
                           0,
                           "18 24 10 1 1",
                           {warning},
                           GetPageOf2010Sample};
}

std::vector<std::string> GetWarnings(const std::string& answer)
{
  static const std::regex kWarning("<Warning text=\"([^\"]*)\"/>");
  std::vector<std::string> warnings;
  for (std::sregex_iterator found(answer.begin(), answer.end(), kWarning), end; found != end; ++found)
    warnings.push_back((*found)[1]);
  return warnings;
}

kxVxfTestLevel Convert(const std::string& input, const std::string& output)
{
  const kxConverterRun run = kxConverterRun::Run({"--convert", "-i", input, "-o", output});
  EXPECT_EQ(run.mExitCode, 0) << run.mOutput << run.mError;
  return kxReadVxfTestLevel(output, 0);
}
} // namespace

TEST_P(kxDamagedSampleTest, SaysWhatIsLostAndConvertsWhatIsKept)
{
  const cDamagedSampleRow& row = GetParam();
  const std::string sample = kxTestSandbox::GetTestDataFolder() + "tiff/" + row.mSample;
  struct stat info;
  if (stat(sample.c_str(), &info) != 0)
    GTEST_SKIP() << "no test data at " << sample;
  const std::string folder = kxTestSandbox::MakeFolder(row.mName);
  const std::string copy = folder + row.mCopy;
  std::string bytes = kxReadWholeTestFile(sample);
  if (row.mKeptBytes != 0)
    bytes.resize(row.mKeptBytes);
  bytes[row.mFlipByte] = static_cast<char>(bytes[row.mFlipByte] ^ row.mFlipMask);
  std::ofstream(copy, std::ios::binary) << bytes;

  const kxConverterRun run = kxConverterRun::Run({"-d", "-i", copy});
  ASSERT_EQ(run.mExitCode, 0) << run.mError;
  const std::vector<kxAnswerReader::cDocument> documents = kxAnswerReader::Read(run.mOutput);
  ASSERT_EQ(documents.size(), 1u) << run.mOutput;
  ASSERT_EQ(documents[0].mImages.size(), 1u) << run.mOutput;
  EXPECT_EQ(documents[0].mImages[0].mAttributes.at("DataSizeV"), row.mSizes);
  EXPECT_EQ(GetWarnings(run.mOutput), row.mWarnings) << run.mOutput;

  if (!row.mIntactPlane)
  {
    const kxConverterRun conversion =
      kxConverterRun::Run({"--convert", "-i", copy, "-o", folder + "copy.vxf"});
    EXPECT_EQ(conversion.mExitCode, 1) << conversion.mOutput;
    ASSERT_EQ(row.mWarnings.back().rfind(kIncomplete, 0), 0u);
    EXPECT_EQ(kxConverterRun::GetLastLine(conversion.mOutput),
              "error " + row.mWarnings.back().substr(kIncomplete.size()));
    return;
  }
  const kxVxfTestLevel converted = Convert(copy, folder + "copy.vxf");
  const kxVxfTestLevel intact = Convert(sample, folder + "intact.vxf");
  std::istringstream sizes(row.mSizes);
  hsize_t sizeX = 0, sizeY = 0, sizeZ = 0, sizeC = 0, sizeT = 0;
  sizes >> sizeX >> sizeY >> sizeZ >> sizeC >> sizeT;
  ASSERT_EQ(converted.mShape, (std::array<hsize_t, 5>{sizeT, sizeC, sizeZ, sizeY, sizeX}));
  for (hsize_t t = 0; t < sizeT; ++t)
    for (hsize_t c = 0; c < sizeC; ++c)
      for (hsize_t z = 0; z < sizeZ; ++z)
      {
        const cPlane from = row.mIntactPlane({t, c, z});
        uint64_t mismatches = 0;
        for (hsize_t y = 0; y < sizeY; ++y)
          for (hsize_t x = 0; x < sizeX; ++x)
            mismatches += converted.At(t, c, z, y, x) != intact.At(from[0], from[1], from[2], y, x);
        EXPECT_EQ(mismatches, 0u) << "t " << t << " c " << c << " z " << z;
      }
}

INSTANTIATE_TEST_SUITE_P(
  Samples, kxDamagedSampleTest,
  testing::Values(
    // 3 channels x 7 time points, channels fastest: the pages left are read as Z.
    cDamagedSampleRow{"ome_time_series_cut",
                      "ome/multi-channel-time-series.ome.tif",
                      "cut.ome.tif",
                      574118,
                      0,
                      0,
                      "439 167 7 1 1",
                      {EndsEarlyWarning(7), kOmeCut},
                      [](const cPlane& p) {
                        return cPlane{p[2] / 3, p[2] % 3, 0};
                      }},
    // 2 channels x 5 slices, channels fastest.
    cDamagedSampleRow{"ome_2010_cut",
                      "ome/2010-06-18x24y5z1t2c8b-text.ome.tiff",
                      "cut.ome.tiff",
                      2146,
                      0,
                      0,
                      "18 24 2 1 1",
                      {EndsEarlyWarning(2), kOmeCut},
                      GetPageOf2010Sample},
    // Every page kept: only the name tells that the description was OME metadata.
    Cut2010BeforeDescription("description_cut_ome_tiff", "cut.ome.tiff", kOmeCut),
    Cut2010BeforeDescription("description_cut_ome_tif", "cut.ome.tif", kOmeCut),
    Cut2010BeforeDescription("description_cut_tif", "cut.tif", kDescriptionCut),
    Cut2010BeforeDescription("description_cut_tiff", "cut.tiff", kDescriptionCut),
    // 5 slices x 3 channels whose 15th page is lost: 4 whole slices of every channel.
    cDamagedSampleRow{"ome_z_series_page_lost",
                      "ome/multi-channel-z-series.ome.tif",
                      "lost.ome.tif",
                      0,
                      1050038,
                      4,
                      "439 167 4 3 1",
                      {EndsEarlyWarning(14)},
                      [](const cPlane& p) { return p; }},
    // 2 channels x 3 slices x 2 time points, one page left.
    cDamagedSampleRow{"imagej_hyperstack_cut",
                      "imagej/multi_m.tiff",
                      "cut.tiff",
                      230721,
                      0,
                      0,
                      "169 169 3 2 2",
                      {kIncomplete + "plane z=1, c=2, t=1 is missing (" + EndsEarlyWarning(1) + ")"},
                      nullptr}),
  kxTestRowName());
