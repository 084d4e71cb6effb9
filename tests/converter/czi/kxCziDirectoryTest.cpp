/*
 * Builds one directory entry in memory and parses it whole and cut short, checking the returned
 * length, the problem text and, for the whole entry, the fields read.
 */
#include "kxCziDirectory.h"

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace
{
void Put(std::vector<uint8_t>& bytes, uint64_t at, int64_t value, uint64_t size)
{
  // Copies the leading bytes of value as they lie in memory, its low bytes on a little-endian
  // host; size may be at most 8 and at + size must stay within bytes.
  std::memcpy(bytes.data() + at, &value, size);
}

// A DV entry of a 10 x 5 subblock at byte 1000: its 32 bytes, then an X and
// a Y dimension of 20 bytes each.
std::vector<uint8_t> MakeEntry()
{
  std::vector<uint8_t> bytes(72, 0);
  bytes[0] = 'D';
  bytes[1] = 'V';
  Put(bytes, 6, 1000, 8);
  Put(bytes, 28, 2, 4);
  const char names[2] = {'X', 'Y'};
  const int32_t sizes[2] = {10, 5};
  for (int d = 0; d < 2; ++d)
  {
    bytes[32 + 20 * d] = static_cast<uint8_t>(names[d]);
    Put(bytes, 32 + 20 * d + 8, sizes[d], 4);
    // For Y, d = 1, this fills bytes 68 to 71, the entry's last, so a length of 71 cuts into this
    // field.
    Put(bytes, 32 + 20 * d + 16, sizes[d], 4);
  }
  return bytes;
}

TEST(kxCziDirectoryTest, ParsesAWholeEntryAndNamesWhereACutOneEnds)
{
  struct cCase
  {
    uint64_t mSize;
    uint64_t mLength;
    const char* mProblem;
  };
  // 32 bytes hold the fixed part but neither dimension; 31 cut the fixed part itself, which gives
  // the other message.
  const cCase cases[] = {
    {72, 72, ""},
    {71, 0, "ends beyond the directory"},
    {32, 0, "ends beyond the directory"},
    {31, 0, "is not a DV entry"},
    {0, 0, "is not a DV entry"},
  };
  const std::vector<uint8_t> bytes = MakeEntry();
  for (const cCase& item : cases)
  {
    kxCziDirectory::cEntry entry;
    std::string problem;
    EXPECT_EQ(kxCziDirectory::ParseEntry(bytes.data(), item.mSize, entry, problem), item.mLength)
      << item.mSize;
    EXPECT_EQ(problem, item.mProblem) << item.mSize;
    if (item.mLength != 0)
    {
      EXPECT_EQ(entry.mFilePosition, 1000u);
      EXPECT_EQ(entry.mWidth, 10u);
      EXPECT_EQ(entry.mStoredHeight, 5u);
    }
  }
}
} // namespace
