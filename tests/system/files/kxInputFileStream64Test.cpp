/*
 * Exercises kxInputFileStream64 against files of known pattern bytes, comparing the data, the
 * count, the position and the state bits after each kind of read. The stream keeps a buffer of 1
 * MiB, so sizes and offsets are chosen to fall inside it, across its edge or beyond it. State
 * carries over from call to call, and a failed stream needs Clear before it can seek again.
 * Further tests cover a pipe that delivers in pieces, lines, calls without an open file, and raw
 * reads that go round the buffer.
 */
#include "kxInputFileStream64.h"

#include <sys/stat.h>

#include <fstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "kxFileTestSupport.h"
#include "kxTestSandbox.h"

namespace
{
// Being 64 bits wide, it keeps the products and offsets below in 64-bit arithmetic.
constexpr int64_t kMiB = 1048576;
constexpr std::ios_base::openmode kBinary = std::ios_base::in | std::ios_base::binary;

// A fresh file of `size` pattern bytes.
std::string MakePatternFile(const char* name, size_t size)
{
  const std::string path = kxTestSandbox::MakeFolder("stream") + name;
  kxWriteTestFile(path, kxPatternBytes(size));
  return path;
}

TEST(kxInputFileStream64, GetGivesEveryByteAsUnsignedAndMinusOneOnlyAtTheEnd)
{
  const std::string path = kxTestSandbox::MakeFolder("get") + "bytes";
  // The explicit length 4 keeps the final zero byte, at which a plain literal would end.
  kxWriteTestFile(path, std::string("A\xFF\x80\0", 4));
  kxInputFileStream64 stream(path, kBinary);
  EXPECT_EQ(stream.Get(), 'A');
  // As a signed char this byte would be -1 and look like the end of the file.
  EXPECT_EQ(stream.Get(), 0xFF);
  EXPECT_EQ(stream.Get(), 0x80);
  EXPECT_EQ(stream.Get(), 0);
  EXPECT_TRUE(stream.IsGood());
  // The end shows only when a read finds nothing: after the fourth byte the stream was still good.
  // This call sets both the end and the fail state.
  EXPECT_EQ(stream.Get(), -1);
  EXPECT_TRUE(stream.IsEof());
  EXPECT_TRUE(stream.IsFailed());
}

TEST(kxInputFileStream64, SmallReadsFillTheBufferAndLargeOnesBypassIt)
{
  const std::string path = MakePatternFile("large", 5 * kMiB);
  const std::string expected = kxPatternBytes(5 * kMiB);
  kxInputFileStream64 stream(path, kBinary);
  std::vector<char> data(4 * kMiB);

  stream.Read(data.data(), 10);
  EXPECT_EQ(stream.GetCount(), 10);
  EXPECT_EQ(stream.Tell(), 10);
  // The rest of one buffer of 1 MiB is held already.
  std::vector<char> buffered(2 * kMiB);
  // ReadBuffered hands out what is held and doesn't refill: 1048576 - 10 = 1048566 bytes, though 2
  // MiB were asked for.
  EXPECT_EQ(stream.ReadBuffered(buffered.data(), 2 * kMiB), kMiB - 10);
  EXPECT_EQ(std::string(buffered.data(), kMiB - 10), expected.substr(10, kMiB - 10));
  EXPECT_EQ(stream.Tell(), kMiB);

  stream.Read(data.data(), 3 * kMiB);
  EXPECT_EQ(stream.GetCount(), 3 * kMiB);
  EXPECT_EQ(std::string(data.data(), 3 * kMiB), expected.substr(kMiB, 3 * kMiB));
  // The 3 MiB went straight into the caller's array, so the buffer has nothing to give. The
  // position is 1 + 3 = 4 MiB of 5, short of the end, and the stream stays good.
  EXPECT_EQ(stream.ReadBuffered(buffered.data(), 1), 0);
  EXPECT_EQ(stream.Tell(), 4 * kMiB);
  EXPECT_TRUE(stream.IsGood());
}

TEST(kxInputFileStream64, ReadingPastTheEndDeliversWhatIsThere)
{
  const std::string path = MakePatternFile("short", 100);
  struct cCase
  {
    int64_t mFirst;
    int64_t mSecond;
    int64_t mSecondCount;
  };
  // A buffered and a direct second read.
  for (const cCase row : {cCase{60, 60, 40}, cCase{60, 2 * kMiB, 40}, cCase{100, 1, 0}})
  {
    kxInputFileStream64 stream(path, kBinary);
    std::vector<char> data(2 * kMiB);
    stream.Read(data.data(), row.mFirst);
    EXPECT_TRUE(stream.IsGood());
    stream.Read(data.data(), row.mSecond);
    EXPECT_EQ(stream.GetCount(), row.mSecondCount) << row.mSecond;
    // For the row that starts at 100, substr at the string's very end gives an empty string and
    // doesn't throw.
    EXPECT_EQ(std::string(data.data(), row.mSecondCount), kxPatternBytes(100).substr(row.mFirst));
    EXPECT_TRUE(stream.IsEof());
    EXPECT_TRUE(stream.IsFailed());
  }
}

TEST(kxInputFileStream64, ReadsFromAPipeWaitForEveryByteAsked)
{
  const std::string path = kxTestSandbox::MakeFolder("pipe") + "fifo";
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const std::string expected = kxPatternBytes(3 * kMiB + 100);
  // Small pieces, so that single system reads come back short.
  std::thread writer([&] {
    std::ofstream fifo(path, std::ios::binary);
    for (size_t done = 0; done < expected.size(); done += 4096)
    {
      // The last piece is shorter: 3 MiB divides evenly by 4096, which leaves the 100 extra bytes.
      fifo.write(expected.data() + done, std::min<size_t>(4096, expected.size() - done));
      fifo.flush();
    }
  });
  kxInputFileStream64 stream(path, kBinary);
  std::vector<char> data(expected.size());
  stream.Read(data.data(), 100);
  // Takes what the first read left in the buffer and then waits for the rest. Together the two
  // reads ask for exactly what is written, so the end is never met.
  stream.Read(data.data() + 100, 3 * kMiB);
  writer.join();
  EXPECT_TRUE(stream.IsGood());
  EXPECT_EQ(std::string(data.data(), data.size()), expected);
}

TEST(kxInputFileStream64, SeeksLandOnTheRightByte)
{
  const int64_t size = 3 * kMiB;
  const std::string path = MakePatternFile("seek", size);
  const std::string bytes = kxPatternBytes(size);
  struct cCase
  {
    const char* mName;
    int64_t mReadFirst;
    int64_t mOffset;
    int32_t mOrigin;
    int64_t mPosition;
  };
  // Origin 0 counts from the start, 1 from the current position and 2 from the end. After reading
  // 10 bytes, a step of kMiB + 7 lands at kMiB + 17, outside the buffer; after the direct read of
  // 2 MiB + 3, a step of -5 lands at 2 MiB - 2.
  const cCase cases[] = {
    {"forward in the buffer", 10, 1000, 1, 1010},
    {"back in the buffer", 5000, -4990, 1, 10},
    {"past the buffer", 10, kMiB + 7, 1, kMiB + 17},
    {"before the buffer", kMiB + 20, -kMiB, 1, 20},
    {"back after a direct read", 2 * kMiB + 3, -5, 1, 2 * kMiB - 2},
    {"from the start", 500, 123457, 0, 123457},
    {"from the end", 500, -7, 2, size - 7},
    {"unknown origin counts as the start", 500, 42, 9, 42},
  };
  std::vector<char> data(3 * kMiB);
  for (const cCase& row : cases)
  {
    kxInputFileStream64 stream(path, kBinary);
    stream.Read(data.data(), row.mReadFirst);
    stream.Seek(row.mOffset, row.mOrigin);
    EXPECT_EQ(stream.Tell(), row.mPosition) << row.mName;
    // Tell alone could be right while the buffer still held bytes of another place, so the byte
    // itself is compared too.
    EXPECT_EQ(stream.Get(), static_cast<unsigned char>(bytes[row.mPosition])) << row.mName;
    EXPECT_TRUE(stream.IsGood()) << row.mName;
  }

  kxInputFileStream64 stream(path, kBinary);
  stream.SeekTo(size - 1);
  EXPECT_EQ(stream.Get(), static_cast<unsigned char>(bytes[size - 1]));
  stream.SeekBy(-2);
  EXPECT_EQ(stream.Tell(), size - 2);
  // A target before the start fails the stream.
  stream.Seek(-1, 0);
  EXPECT_TRUE(stream.IsFailed());
  // A failed stream stays where it is until cleared.
  stream.SeekTo(0);
  EXPECT_EQ(stream.Tell(), -1);
  stream.Clear();
  stream.SeekTo(0);
  EXPECT_EQ(stream.Get(), 0);
}

TEST(kxInputFileStream64, GetLineStopsAtTheLineEndOrAFullArray)
{
  const std::string path = kxTestSandbox::MakeFolder("lines") + "text";
  kxWriteTestFile(path, "abcdefg\nxy\n\nlast");
  kxInputFileStream64 stream(path, kBinary);
  char line[5];

  // An array of 5 holds four characters and the terminator. A longer line sets the fail state but
  // loses nothing: after Clear the next byte is "e".
  stream.GetLine(line, 5);
  EXPECT_STREQ(line, "abcd");
  EXPECT_EQ(stream.GetCount(), 4);
  EXPECT_TRUE(stream.IsFailed());
  stream.Clear();
  EXPECT_EQ(stream.Get(), 'e');

  struct cCase
  {
    const char* mLine;
    int64_t mCount;
    int32_t mState;
  };
  const cCase cases[] = {
    {"fg", 3, 0},
    {"xy", 3, 0},
    {"", 1, 0},
    // The last line has no line end: only the end-of-file bit.
    {"last", 4, kxInputFileStream64::StateEndOfFile},
    {"", 0, kxInputFileStream64::StateEndOfFile | kxInputFileStream64::StateFail},
  };
  for (const cCase& row : cases)
  {
    // Needed because the end state set by "last" would otherwise carry into the following row.
    stream.Clear();
    stream.GetLine(line, 5);
    EXPECT_STREQ(line, row.mLine);
    EXPECT_EQ(stream.GetCount(), row.mCount) << row.mLine;
    EXPECT_EQ(stream.IsEof(), (row.mState & kxInputFileStream64::StateEndOfFile) != 0) << row.mLine;
    EXPECT_EQ(stream.IsFailed(), (row.mState & kxInputFileStream64::StateFail) != 0) << row.mLine;
  }
}

TEST(kxInputFileStream64, GetLineStringReadsLinesOfAnyLength)
{
  const std::string path = kxTestSandbox::MakeFolder("longline") + "text";
  const std::string longLine(3000, 'q');
  kxWriteTestFile(path, longLine + "\n" + std::string(1023, 'r') + "\nend");
  kxInputFileStream64 stream(path, kBinary);
  kxString text = "previous";

  stream.GetLineString(text);
  EXPECT_EQ(text, longLine);
  // The 3000 characters and the line end. The text also replaces the former content of the string
  // instead of being appended to it.
  EXPECT_EQ(stream.GetCount(), 3001);
  EXPECT_TRUE(stream.IsGood());
  stream.GetLineString(text);
  EXPECT_EQ(text, std::string(1023, 'r'));
  EXPECT_TRUE(stream.IsGood());
  stream.GetLineString(text);
  EXPECT_EQ(text, "end");
  EXPECT_TRUE(stream.IsEof());
  EXPECT_FALSE(stream.IsFailed());
}

TEST(kxInputFileStream64, OperationsWithoutAFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("nofile");
  // A folder is refused just like a missing file.
  for (const std::string& path : {folder + "missing", folder})
  {
    kxInputFileStream64 stream(path, kBinary);
    EXPECT_FALSE(stream.IsOpen()) << path;
    EXPECT_TRUE(stream.IsFailed()) << path;
  }

  // Without a file the stream starts out good, and the calls themselves mark the failure: Tell,
  // Seek and Close set the fail state, Read the bad one. Clear in between lets each step show its
  // own effect.
  kxInputFileStream64 stream;
  EXPECT_TRUE(stream.IsGood());
  EXPECT_EQ(stream.Tell(), -1);
  EXPECT_TRUE(stream.IsFailed());
  stream.Clear();
  stream.Seek(0, 0);
  EXPECT_TRUE(stream.IsFailed());
  stream.Clear();
  char byte = 0;
  stream.Read(&byte, 1);
  EXPECT_TRUE(stream.IsBad());
  EXPECT_EQ(stream.ReadRaw(&byte, 1), -1);
  stream.Clear();
  stream.Close();
  EXPECT_TRUE(stream.IsFailed());

  const std::string path = MakePatternFile("twice", 10);
  stream.Clear();
  stream.Open(path, kBinary);
  EXPECT_TRUE(stream.IsGood());
  // Opening a second time fails but leaves the first file open and readable, as the byte 0 read
  // after Clear shows.
  stream.Open(folder + "missing", kBinary);
  EXPECT_TRUE(stream.IsFailed());
  EXPECT_TRUE(stream.IsOpen());
  stream.Clear();
  EXPECT_EQ(stream.Get(), 0);
  stream.Close();
  EXPECT_FALSE(stream.IsOpen());
  EXPECT_TRUE(stream.IsGood());
}

TEST(kxInputFileStream64, StateBits)
{
  kxInputFileStream64 stream;
  stream.SetState(kxInputFileStream64::StateBad);
  EXPECT_TRUE(stream.IsBad());
  EXPECT_TRUE(stream.IsFailed());
  EXPECT_FALSE(static_cast<bool>(stream));
  stream.SetState(kxInputFileStream64::StateEndOfFile);
  // Bad means the bad bit alone.
  EXPECT_FALSE(stream.IsBad());
  stream.Clear(8 | kxInputFileStream64::StateEndOfFile);
  EXPECT_TRUE(stream.IsEof());
  EXPECT_FALSE(stream.IsFailed());
  EXPECT_FALSE(stream.IsGood());
  // The conversion to bool asks whether the stream has failed, not whether it is good, so a stream
  // that is merely at its end still converts to true.
  EXPECT_TRUE(static_cast<bool>(stream));
}

TEST(kxInputFileStream64, AtEndOfFileFollowsTheDescriptor)
{
  const std::string path = MakePatternFile("end", 100);
  kxInputFileStream64 stream(path, kBinary);
  EXPECT_FALSE(stream.IsAtEndOfFile());
  char byte = 0;
  // One byte read fills the buffer with the whole file.
  stream.Read(&byte, 1);
  // True although 99 bytes are still unread in the buffer: the answer concerns the descriptor,
  // which the buffer fill moved to the end. For the same reason ReadRaw gets nothing.
  EXPECT_TRUE(stream.IsAtEndOfFile());
  std::vector<char> raw(10);
  EXPECT_EQ(stream.ReadRaw(raw.data(), 10), 0);
  stream.SeekTo(95);
  // The seek moves the descriptor as well, although byte 95 was already buffered. From there 100 -
  // 95 = 5 bytes remain of the 10 asked for.
  EXPECT_EQ(stream.ReadRaw(raw.data(), 10), 5);
  EXPECT_EQ(stream.GetCount(), 5);
  EXPECT_EQ(std::string(raw.data(), 5), kxPatternBytes(100).substr(95));
}
} // namespace
