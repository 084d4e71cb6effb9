#include "kxInputFormats.h"

#include <gtest/gtest.h>

#include "kxSourceTestFiles.h"
#include "kxTestMrcHeader.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// A file of `name` whose first 1024 bytes are an MRC-style header with the
// given sizes and mode, and the DV id or the MRC tag when asked.
struct cSniffCase
{
  const char* mName;
  const char* mFile;
  int32_t mSizeX;
  int32_t mMode;
  bool mDvId;
  bool mMapTag;
  bool mTiffMagic;
  // The format id found, "" for none.
  const char* mFormat;
};

using kxInputFormatsSniffTest = testing::TestWithParam<cSniffCase>;
} // namespace

TEST_P(kxInputFormatsSniffTest, KnowsAFileByItsHeaderBeforeItsName)
{
  const cSniffCase& row = GetParam();
  kxTestMrcHeader header(false);
  header.Put32(0, row.mSizeX);
  header.Put32(4, 2);
  header.Put32(8, 1);
  header.Put32(12, row.mMode);
  if (row.mDvId)
    header.Put16(96, -16224);
  if (row.mMapTag)
    header.mBytes.replace(208, 5, "MAP D");
  if (row.mTiffMagic)
    header.mBytes.replace(0, 8, std::string("II*\0\x08\0\0\0", 8));
  const std::string path = kxTestSandbox::MakeFolder("sniff") + row.mFile;
  kxWriteTestFile(path, header.mBytes);
  const kxInputFormat* format = kxInputFormats::Find(path);
  EXPECT_EQ(format ? format->mId : "", row.mFormat);
}

INSTANTIATE_TEST_SUITE_P(
  Headers, kxInputFormatsSniffTest,
  testing::Values(cSniffCase{"Dv", "cells.bin", 4, 6, true, false, false, "DeltaVision"},
                  cSniffCase{"Mrc", "cells.bin", 4, 2, false, true, false, "Mrc"},
                  cSniffCase{"DvIdWithoutSizes", "cells.bin", 0, 6, true, false, false, ""},
                  cSniffCase{"MapTagWithAnUnknownMode", "cells.bin", 4, 4000, false, true, false, ""},
                  // Bytes 96 and 97 of a TIFF may spell the DV id.
                  cSniffCase{"TiffWithTheDvIdsBytes", "cells.tif", 0x2a4949, 0, true, false, true,
                             "Tiff"},
                  cSniffCase{"TiffWithTheMapTag", "cells.map", 0x2a4949, 0, false, true, true, "Tiff"},
                  cSniffCase{"DvIdAndMapTag", "cells.map", 4, 6, true, true, false, "DeltaVision"},
                  cSniffCase{"UntaggedMapByName", "old.map", 4, 2, false, false, false, "Mrc"},
                  cSniffCase{"TomogramByName", "tilt.st", 4, 1, false, false, false, "Mrc"},
                  cSniffCase{"DvByName", "cells.DV", 0, 0, false, false, false, "DeltaVision"}),
  kxTestRowName());

// A weak sniff (plausible header words) is asked only after every stronger
// one, so it never takes a TIFF or a file of a stronger format; a TIFF
// with a mark of its own is asked before the TIFF family, which takes
// every TIFF.
TEST(kxInputFormatsTest, AsksStrongerSniffsFirst)
{
  const std::vector<kxInputFormat>& formats = kxInputFormats::GetAll();
  for (size_t i = 1; i < formats.size(); ++i)
    EXPECT_LE(formats[i - 1].mRecognition, formats[i].mRecognition) << formats[i].mId;
  for (const kxInputFormat& format : formats)
    EXPECT_EQ(format.mDescribe == nullptr, format.IsTiffFamily()) << format.mId;
}

TEST(kxInputFormatsTest, KnowsTheSamplesByTheirContent)
{
  const std::string folder = kxTestSandbox::GetTestDataFolder();
  for (const auto& [file, id] : {std::pair<const char*, const char*>{"dv/toxo.dv", "DeltaVision"},
                                 {"mrc/EMD-3001.map", "Mrc"},
                                 {"ics/chromo3d.ics", "Ics"}})
  {
    const std::string head = kxReadWholeTestFile(folder + file).substr(0, kxInputFormat::kHeadBytes);
    if (head.empty())
      GTEST_SKIP() << "no test data at " << folder;
    const kxInputFormat* format = kxInputFormats::FindById(id);
    ASSERT_NE(format, nullptr);
    EXPECT_TRUE(format->mSniff(folder + file, head)) << file;
  }
}
