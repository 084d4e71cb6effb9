#include "kxVxfChunkCodec.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <zlib.h>

#include "kxTestRowName.h"

namespace
{
struct cCodecCase
{
  const char* mName;
  uint32_t mElementSize;
  std::size_t mSize;
  bool mRandom;
};

// Random bytes do not shrink, so the encoders fall back to stored blocks;
// the sizes leave a part of an element at the end.
const cCodecCase kCodecCases[] = {
  {"RandomWords", 2, 2u << 20, true},
  {"RandomOddSize", 4, (1u << 20) + 7, true},
  {"SmoothOddSize", 2, 3 * 65535 + 1, false},
  {"OneByte", 4, 1, true},
};

class kxVxfChunkCodecTest : public testing::TestWithParam<cCodecCase>
{
};

std::vector<uint8_t> Unshuffle(const std::vector<uint8_t>& data, uint32_t elementSize)
{
  std::vector<uint8_t> result(data);
  const std::size_t count = data.size() / elementSize;
  for (uint32_t byte = 0; byte < elementSize; ++byte)
    for (std::size_t i = 0; i < count; ++i)
      result[i * elementSize + byte] = data[byte * count + i];
  return result;
}

TEST_P(kxVxfChunkCodecTest, EveryDeflateCodeWritesAZlibStreamThatZlibDecodesToTheInput)
{
  const cCodecCase& row = GetParam();
  std::vector<uint8_t> input(row.mSize);
  std::mt19937 random(7);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = static_cast<uint8_t>(row.mRandom ? random() : (i / 64) % 7);
  // One workspace for all codes, as a worker keeps it across datasets.
  kxVxfChunkCodec::cWorkspace workspace;
  for (int32_t code = 1; code <= 19; ++code)
  {
    if (code == 10)
      continue;
    SCOPED_TRACE("code " + std::to_string(code));
    const kxVxfChunkCodec codec(code, row.mElementSize);
    kxVxfEncodedBytes encoded;
    codec.Encode(input.data(), input.size(), encoded, workspace);
    std::vector<uint8_t> decoded(input.size() + 1);
    uLongf decodedSize = static_cast<uLongf>(decoded.size());
    ASSERT_EQ(
      uncompress(decoded.data(), &decodedSize, encoded.data(), static_cast<uLong>(encoded.size())), Z_OK);
    decoded.resize(decodedSize);
    EXPECT_EQ(codec.UsesShuffle() ? Unshuffle(decoded, row.mElementSize) : decoded, input);
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, kxVxfChunkCodecTest, testing::ValuesIn(kCodecCases), kxTestRowName());

// Leaves `value` in every 16-bit word of the stack below the caller, where
// the frames of the calls that follow will lie.
__attribute__((noinline)) void FillStackBelow(uint16_t value)
{
  volatile uint16_t words[128 * 1024];
  for (volatile uint16_t& word : words)
    word = value;
}

// Whatever an earlier call left on the stack, every deflate code shrinks a
// chunk that repeats 1 KiB of noise: a window size taken from the stack,
// smaller than that, would store it as it is.
TEST(kxVxfChunkCodecTest, DeflateFindsRepeatsWhateverTheStackHolds)
{
  std::vector<uint8_t> noise(1024);
  std::mt19937 random(7);
  for (uint8_t& byte : noise)
    byte = static_cast<uint8_t>(random());
  std::vector<uint8_t> input(1u << 20);
  for (std::size_t i = 0; i < input.size(); ++i)
    input[i] = noise[i % noise.size()];
  kxVxfChunkCodec::cWorkspace workspace;
  for (int32_t code = 1; code <= 19; ++code)
  {
    if (!kxVxfChunkCodec::IsCodeSupported(code) || kxVxfChunkCodec(code, 2).GetDeflateLevel() == 0)
      continue;
    const kxVxfChunkCodec codec(code, 2);
    kxVxfEncodedBytes encoded;
    FillStackBelow(5);
    codec.Encode(input.data(), input.size(), encoded, workspace);
    EXPECT_LT(encoded.size(), input.size() / 10) << "code " << code;
  }
}
} // namespace
