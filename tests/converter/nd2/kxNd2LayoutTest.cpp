// The frames of an ND2 file in the order of its experiment's loops: which
// frame holds plane (t, z) of a position, how many images, and the sizes,
// whatever the loops' nesting; an acquisition that stopped early keeps its
// complete steps and says so.

#include <stdexcept>

#include <gtest/gtest.h>

#include "kxNd2File.h"
#include "kxNd2Layout.h"
#include "kxTestNd2Writer.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using W = kxTestNd2Writer;

// The numbers that name a loop's type, given first in each W::cLoop. The refusal cases below pass
// type 6, which the layout does not accept.
constexpr int kTime = 1;
constexpr int kPositions = 2;
constexpr int kZ = 4;

// Goes through a file on disk because kxNd2File opens a path. The file object is gone when this
// returns, so the tests use the layout without it. Errors from opening and from reading the layout
// both pass to the caller, which the refusal cases rely on.
kxNd2Layout ReadLayout(const std::string& bytes)
{
  const std::string path = kxTestSandbox::MakeFolder("nd2") + "in.nd2";
  W::Write(path, bytes);
  kxNd2File file(path);
  return kxNd2Layout::Read(file);
}

struct cLoopCase
{
  const char* mName;
  std::vector<W::cLoop> mLoops;
  // 0 leaves the count to the loops, so that every step has its frame; another number sets how
  // many frames the file holds, for skipped positions, no loops, or too few or too many frames.
  uint64_t mFrames;
  // Images, then z and t of each.
  uint64_t mImages, mSizeZ, mSizeT;
  // The probe: position, t, z and the frame that holds it.
  uint64_t mPosition, mT, mZ, mFrame;
  // The one warning of each image, "" for none.
  const char* mWarning = "";
};

using kxNd2LayoutLoopTest = testing::TestWithParam<cLoopCase>;
} // namespace

TEST_P(kxNd2LayoutLoopTest, PlacesPlanesInTheLoopsOrder)
{
  const cLoopCase& row = GetParam();
  W::cImage image;
  image.mLoops = row.mLoops;
  image.mFrames = row.mFrames;
  const kxNd2Layout layout = ReadLayout(W::Build(image));
  // Stops here on a wrong count: with no images the loop below would check nothing and still pass.
  ASSERT_EQ(layout.mImages.size(), row.mImages);
  for (const kxImageDescription& description : layout.mImages)
  {
    EXPECT_EQ(description.mGeometry.mSizeZ, row.mSizeZ);
    EXPECT_EQ(description.mGeometry.mSizeT, row.mSizeT);
    // Compares the whole list, so a second, unexpected warning fails too.
    EXPECT_EQ(description.mWarnings,
              *row.mWarning ? std::vector<std::string>{row.mWarning} : std::vector<std::string>());
  }
  EXPECT_EQ(layout.GetFrame(row.mPosition, row.mT, row.mZ), row.mFrame);
}

// The probed frame is counted with the innermost loop fastest. In positions_outermost, position 1,
// t 1, z 2 is 1 * 6 + 1 * 3 + 2 = 11; in positions_innermost, position 1, t 0, z 2 is (0 * 3 + 2)
// * 2 + 1 = 5. A skipped position takes no frame and gives no image, so the third position of
// skipped_position is image 1 in frame 1. Its flags need an explicit length, as they contain a
// zero byte.
INSTANTIATE_TEST_SUITE_P(
  Loops, kxNd2LayoutLoopTest,
  testing::Values(
    cLoopCase{"time_outside_z", {{kTime, 3}, {kZ, 2}}, 0, 1, 2, 3, 0, 1, 1, 3},
    cLoopCase{"z_outside_time", {{kZ, 2}, {kTime, 3}}, 0, 1, 2, 3, 0, 1, 1, 4},
    cLoopCase{"positions_outermost", {{kPositions, 2}, {kTime, 2}, {kZ, 3}}, 0, 2, 3, 2, 1, 1, 2, 11},
    cLoopCase{"positions_innermost", {{kTime, 2}, {kZ, 3}, {kPositions, 2}}, 0, 2, 3, 2, 1, 0, 2, 5},
    cLoopCase{"loop_of_one_step", {{kTime, 1}, {kZ, 4}}, 0, 1, 4, 1, 0, 0, 3, 3},
    cLoopCase{"skipped_position", {{kPositions, 3, 0, std::string("\1\0\1", 3)}}, 2, 2, 1, 1, 1, 0, 0, 1},
    cLoopCase{"no_experiment", {}, 4, 1, 1, 4, 0, 3, 0, 3},
    // 5 of 6 frames: two complete time points.
    cLoopCase{"stopped_early",
              {{kTime, 3}, {kZ, 2}},
              5,
              1,
              2,
              2,
              0,
              1,
              1,
              3,
              "2 of 3 time points are read: the acquisition stopped early, and the ND2 file holds 5 of "
              "the experiment's 6 frames"},
    cLoopCase{"frames_beyond_loops",
              {{kZ, 2}},
              3,
              1,
              2,
              1,
              0,
              0,
              1,
              1,
              "the frames beyond the experiment's 2 are not read: the ND2 file holds 3"}),
  kxTestRowName());

TEST(kxNd2LayoutTest, KeepsCalibrationChannelsAndPositionNames)
{
  W::cImage image;
  // The time loop's 999 ms is a decoy: two z frames of 250 ms each make a time point 0.5 s long,
  // while the period would give 0.999.
  image.mLoops = {{kPositions, 2}, {kTime, 3, 999}, {kZ, 2, -0.75}};
  image.mPositionNames = {"left", "right"};
  image.mChannelNames = {"GFP", "mCherry"};
  image.mFrameTimeMs = 250;
  const kxNd2Layout layout = ReadLayout(W::Build(image));
  ASSERT_EQ(layout.mImages.size(), 2u);
  EXPECT_EQ(layout.mImages[0].mName, "left");
  EXPECT_EQ(layout.mImages[1].mName, "right");
  const kxImageGeometry& geometry = layout.mImages[1].mGeometry;
  // No pixel size is set above, so this value rests on what the test writer stores by default.
  EXPECT_EQ(geometry.mVoxelSizeX, 0.25);
  EXPECT_EQ(geometry.mVoxelSizeY, 0.25);
  // A negative step gives its magnitude.
  EXPECT_EQ(geometry.mVoxelSizeZ, 0.75);
  // From the frames' times (two frames per time point), not the period asked for.
  EXPECT_DOUBLE_EQ(geometry.mTimeIncrementSeconds, 0.5);
  ASSERT_EQ(geometry.mChannels.size(), 2u);
  EXPECT_EQ(geometry.mChannels[0].mName, "GFP");
  EXPECT_EQ(geometry.mChannels[0].mColor, "#FF0000");
  EXPECT_EQ(geometry.mChannels[1].mColor, "#00FF00");
  EXPECT_EQ(layout.mImages[0].mTypeName, "UInt16");
  EXPECT_EQ(geometry.mFormat, "Nikon ND2");
}

TEST(kxNd2LayoutTest, TakesThePeriodWithoutFrameTimes)
{
  W::cImage image;
  // 2000 is in milliseconds and the layout answers in seconds.
  image.mLoops = {{kTime, 3, 2000}};
  EXPECT_DOUBLE_EQ(ReadLayout(W::Build(image)).mImages[0].mGeometry.mTimeIncrementSeconds, 2);
}

namespace
{
struct cRefusalCase
{
  const char* mName;
  std::string mBytes;
  // Part of the error's text.
  const char* mReason;
};

// One frame of 4 x 2 pixels with one component; only the two values that the cases refuse vary.
std::string Attributes(uint32_t bits, uint32_t compression)
{
  return W::Level("SLxImageAttributes",
                  {W::UInt32("uiWidth", 4), W::UInt32("uiHeight", 2), W::UInt32("uiComp", 1),
                   W::UInt32("uiBpcInMemory", bits), W::UInt32("uiSequenceCount", 1),
                   W::UInt32("eCompression", compression)});
}

std::string WithAttributes(const std::string& attributes)
{
  // 24 bytes are the 8 that precede a frame's pixels and 4 * 2 pixels of two bytes, so with 16
  // bits the frame has its full size.
  return W::BuildChunks({{"ImageAttributesLV!", attributes}, {"ImageDataSeq|0!", std::string(24, '\0')}});
}

std::string Loops(std::vector<W::cLoop> loops)
{
  W::cImage image;
  image.mLoops = std::move(loops);
  return W::Build(image);
}

std::string Cut(const std::string& bytes)
{
  // Half the file loses its end, and with it the chunk map.
  return bytes.substr(0, bytes.size() / 2);
}

std::string Version2(std::string bytes)
{
  // The replacement has the same length, so the chunks' offsets still hold. The bytes must contain
  // "Ver3.0", or replace throws.
  bytes.replace(bytes.find("Ver3.0"), 6, "Ver2.0");
  return bytes;
}

using kxNd2LayoutRefusalTest = testing::TestWithParam<cRefusalCase>;
} // namespace

TEST_P(kxNd2LayoutRefusalTest, NamesTheReason)
{
  try
  {
    ReadLayout(GetParam().mBytes);
    // Reached only when the layout was read without an error, which would otherwise let the case
    // pass.
    ADD_FAILURE() << "no error";
  }
  catch (const std::runtime_error& error)
  {
    EXPECT_NE(std::string(error.what()).find(GetParam().mReason), std::string::npos) << error.what();
  }
}

// Each case departs from a readable file in one respect, so that the expected reason is the one
// met: lossy keeps 16 bits, and bits_per_component keeps the compression value 2 that no_frame
// also uses. The JPEG 2000 signature starts with zero bytes and so is built with its length of 12.
INSTANTIATE_TEST_SUITE_P(
  Cases, kxNd2LayoutRefusalTest,
  testing::Values(
    cRefusalCase{"jpeg_2000", std::string("\0\0\0\x0cjP  \r\n\x87\n", 12) + std::string(100, '\0'),
                 "JPEG 2000"},
    cRefusalCase{"version_2", Version2(WithAttributes(Attributes(16, 2))), "version 2"},
    cRefusalCase{"cut_short", Cut(Loops({{kZ, 3}})), "cut short"},
    cRefusalCase{"lossy", WithAttributes(Attributes(16, 1)), "lossy"},
    cRefusalCase{"bits_per_component", WithAttributes(Attributes(12, 2)), "12 bits"},
    cRefusalCase{"no_attributes", W::BuildChunks({{"ImageDataSeq|0!", std::string(24, '\0')}}),
                 "no image attributes"},
    cRefusalCase{"no_frame", W::BuildChunks({{"ImageAttributesLV!", Attributes(16, 2)}}), "no frame"},
    cRefusalCase{"spectral_loop", Loops({{6, 3}}), "type 6"},
    cRefusalCase{"two_time_loops", Loops({{kTime, 2}, {kTime, 3}}), "two loops of time points"}),
  kxTestRowName());
