/*
 * Checks decoding numbers from a fixed eight-byte buffer in either byte order: by offset, through
 * a cursor that advances, and straight from a pointer with Load. A read that does not fit returns
 * zero and leaves an error text in the reader, and Check later throws that text as a
 * std::runtime_error. A reader keeps its first error, so each case builds a fresh one.
 */
#include "kxByteReader.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace
{
using cByteOrder = kxByteReader::cOrder;

// The bytes all differ, so a wrong offset or order changes the result; the last has its top bit
// set, which makes the int16_t read at offset 6 negative.
const uint8_t kReaderBytes[] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x88};

TEST(kxByteReaderTest, ReadsEachWidthInEitherOrder)
{
  struct cCase
  {
    cByteOrder mOrder;
    uint64_t mOffset;
    uint64_t m8;
    uint64_t m16;
    uint64_t m32;
    uint64_t m64;
  };
  const cCase cases[] = {
    {cByteOrder::Little, 0, 0x01, 0x0201, 0x04030201, 0x8807060504030201},
    {cByteOrder::Big, 0, 0x01, 0x0102, 0x01020304, 0x0102030405060788},
    {cByteOrder::Little, 4, 0x05, 0x0605, 0x88070605, 0},
    {cByteOrder::Big, 4, 0x05, 0x0506, 0x05060788, 0},
  };
  for (const cCase& item : cases)
  {
    SCOPED_TRACE(item.mOffset);
    kxByteReader reader(kReaderBytes, sizeof kReaderBytes, item.mOrder);
    EXPECT_EQ(reader.Read<uint8_t>(item.mOffset), item.m8);
    EXPECT_EQ(reader.Read<uint16_t>(item.mOffset), item.m16);
    EXPECT_EQ(reader.Read<uint32_t>(item.mOffset), item.m32);
    EXPECT_EQ(reader.Read<uint64_t>(item.mOffset), item.m64);
    // At offset 4 the 64-bit read would end at byte 12 of 8, so only those rows leave an error.
    EXPECT_EQ(reader.GetError().empty(), item.mOffset == 0);
    if (item.mOffset == 0)
      EXPECT_NO_THROW(reader.Check("the bytes"));
  }
}

TEST(kxByteReaderTest, ReadsSignedAndFloatingPointValues)
{
  const uint8_t floatBig[] = {0x3F, 0xC0, 0x00, 0x00};
  const uint8_t doubleLittle[] = {0, 0, 0, 0, 0, 0, 0xF8, 0xBF};
  EXPECT_EQ(kxByteReader::Load<float>(floatBig, cByteOrder::Big), 1.5f);
  // With no order given, Load takes little-endian: the last two bytes form 0xBFF8, the top of
  // -1.5.
  EXPECT_EQ(kxByteReader::Load<double>(doubleLittle), -1.5);
  EXPECT_EQ(kxByteReader::Load<int16_t>(kReaderBytes + 6), int16_t(0x8807));
  EXPECT_EQ(kxByteReader::Load<int32_t>(kReaderBytes + 4, cByteOrder::Big), 0x05060788);
}

TEST(kxByteReaderTest, ReadsPastTheEndGiveZeroAndTheFirstErrorNamesOffsetAndLength)
{
  struct cCase
  {
    uint64_t mOffset;
    const char* mError;
  };
  // Offset 5 overshoots by one byte. For UINT64_MAX - 1, adding 4 wraps round to 2, so a plain
  // offset-plus-size comparison would accept it.
  const cCase cases[] = {
    {5, "4 bytes at byte 5 lie past the end of 8 bytes"},
    {8, "4 bytes at byte 8 lie past the end of 8 bytes"},
    {UINT64_MAX - 1, "4 bytes at byte 18446744073709551614 lie past the end of 8 bytes"},
  };
  for (const cCase& item : cases)
  {
    kxByteReader reader(kReaderBytes, sizeof kReaderBytes);
    EXPECT_EQ(reader.Read<uint32_t>(item.mOffset), 0u);
    EXPECT_EQ(reader.GetError(), item.mError);
    // Later reads that fit still read; later ones that do not keep the first error.
    EXPECT_EQ(reader.Read<uint8_t>(7), 0x88);
    EXPECT_EQ(reader.Read<uint64_t>(1), 0u);
    EXPECT_EQ(reader.GetError(), item.mError);
    try
    {
      reader.Check("the header");
      ADD_FAILURE() << "no error thrown";
    }
    catch (const std::runtime_error& error)
    {
      EXPECT_EQ(error.what(), std::string("the header: ") + item.mError);
    }
  }
}

TEST(kxByteReaderTest, TheCursorMovesPastEachValue)
{
  kxByteReader reader(kReaderBytes, sizeof kReaderBytes, cByteOrder::Big);
  EXPECT_EQ(reader.Next<uint16_t>(), 0x0102);
  EXPECT_EQ(reader.Next<uint32_t>(), 0x03040506u);
  EXPECT_EQ(reader.Next<uint8_t>(), 0x07);
  EXPECT_EQ(reader.GetPosition(), 7u);
  // One byte is left after 2 + 4 + 1.
  EXPECT_EQ(reader.Next<uint16_t>(), 0);
  EXPECT_EQ(reader.GetError(), "2 bytes at byte 7 lie past the end of 8 bytes");
}
} // namespace
