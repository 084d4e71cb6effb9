#include <sys/stat.h>

#include <cstring>
#include <limits>

#include <gtest/gtest.h>

#include "kxFileIOException.h"
#include "kxOutputSpace.h"
#include "kxSyntheticImageSource.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfWriter.h"

namespace
{
struct cSize
{
  const char* mName;
  uint64_t mBytes;
  std::string mDown;
  std::string mUp;
};

class kxOutputSpaceFormatTest : public testing::TestWithParam<cSize>
{
};

// What the user reads: the need rounded up, the free space down, so that a
// shortfall never reads as two equal sizes.
TEST_P(kxOutputSpaceFormatTest, SaysSizesInBinaryUnitsWithOneDecimal)
{
  EXPECT_EQ(kxOutputSpace::FormatBytes(GetParam().mBytes, false), GetParam().mDown);
  EXPECT_EQ(kxOutputSpace::FormatBytes(GetParam().mBytes, true), GetParam().mUp);
}

INSTANTIATE_TEST_SUITE_P(
  Sizes, kxOutputSpaceFormatTest,
  testing::Values(cSize{"None", 0, "0 bytes", "0 bytes"}, cSize{"One", 1, "1 byte", "1 byte"},
                  cSize{"BelowAKibibyte", 1023, "1023 bytes", "1023 bytes"},
                  cSize{"AKibibyte", 1024, "1.0 KiB", "1.0 KiB"},
                  cSize{"AHalf", 1536, "1.5 KiB", "1.5 KiB"},
                  cSize{"JustOver", (200ull << 20) + 1, "200.0 MiB", "200.1 MiB"},
                  cSize{"JustUnderTheNextUnit", (1ull << 20) - 1, "1023.9 KiB", "1.0 MiB"},
                  cSize{"Tebibytes", 4ull << 40, "4.0 TiB", "4.0 TiB"},
                  cSize{"Largest", std::numeric_limits<uint64_t>::max(), "15.9 EiB", "16.0 EiB"}),
  kxTestRowName());

TEST(kxOutputSpaceTest, RefusesOnlyWhatExceedsTheFreeSpaceSayingBothAndTheFolder)
{
  EXPECT_NO_THROW(kxOutputSpace::Check(200ull << 20, 200ull << 20, "/data/out"));
  EXPECT_NO_THROW(kxOutputSpace::Check(0, 0, "/data/out"));
  try
  {
    kxOutputSpace::Check(4ull << 40, 200ull << 20, "/data/out");
    ADD_FAILURE() << "not refused";
  }
  catch (const kxFileIOException& error)
  {
    EXPECT_STREQ(error.what(), "kxOutputSpace::Check: not enough free space in /data/out: the output "
                               "needs at least 4.0 TiB, 200.0 MiB are free");
  }
}

// Fills every voxel with zero: what each code compresses best.
class cZeroSource : public kxImageSource
{
public:
  explicit cZeroSource(const kxImageGeometry& geometry) : mGeometry(geometry) {}
  const kxImageGeometry& GetGeometry() const override { return mGeometry; }
  void DoReadRows(uint64_t, uint64_t, uint64_t, uint64_t, uint64_t rowCount, void* target) override
  {
    std::memset(target, 0, rowCount * mGeometry.mSizeX * kxGetElementSize(mGeometry.mType));
  }

private:
  kxImageGeometry mGeometry;
};

class kxOutputSpaceBoundTest : public testing::TestWithParam<int32_t>
{
};

// The bound is what the file takes at least: a zero image, the best case
// of every compressing code, still takes more, so no conversion that fits
// is refused; stored raw, the file is the bound and little more.
TEST_P(kxOutputSpaceBoundTest, IsNeverMoreThanAFileOfZerosTakes)
{
  // Edge chunks in X, Y and Z and two levels.
  const kxImageGeometry geometry = kxMakeSyntheticGeometry(600, 300, 20, 2, 1, kxElementType::UInt16);
  const std::string path = kxTestSandbox::MakeFolder("bound") + "zeros.vxf";
  {
    cZeroSource source(geometry);
    kxVxfWriter::cSettings settings;
    settings.mCompression = GetParam();
    kxVxfWriter writer(path, geometry, settings);
    writer.Write(source, [](const kxVxfWriter::cProgress&) {});
  }
  struct stat file
  {
  };
  ASSERT_EQ(stat(path.c_str(), &file), 0);
  const uint64_t size = static_cast<uint64_t>(file.st_size);
  const uint64_t bound = kxOutputSpace::GetLeastBytes(geometry, GetParam());
  EXPECT_GT(bound, 0u);
  EXPECT_LE(bound, size);
  if (GetParam() == 0)
    EXPECT_LE(size - bound, 64u << 10);
}

INSTANTIATE_TEST_SUITE_P(Codes, kxOutputSpaceBoundTest, testing::Values(0, 1, 9, 19, 21, 31));

TEST(kxOutputSpaceTest, AnEmptyImageNeedsNothing)
{
  EXPECT_EQ(
    kxOutputSpace::GetLeastBytes(kxMakeSyntheticGeometry(600, 0, 20, 2, 1, kxElementType::UInt16), 0),
    0u);
}
} // namespace
