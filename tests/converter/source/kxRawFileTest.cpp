#include "kxRawFile.h"

#include <sys/stat.h>

#include <cerrno>
#include <fstream>

#include <gtest/gtest.h>

#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
struct cRawFileRefusal
{
  const char* mName;
  // Makes the entry at `path`.
  void (*mMake)(const std::string& path);
  int mError;
  const char* mText;
};

class kxRawFileRefusalTest : public testing::TestWithParam<cRawFileRefusal>
{
};

// Each is refused by the open alone: a FIFO without a writer would block an
// open that waits for one (the test would hang).
TEST_P(kxRawFileRefusalTest, IsRefusedWithItsReason)
{
  const std::string path = kxTestSandbox::MakeFolder("raw-file") + "entry";
  GetParam().mMake(path);
  try
  {
    kxRawFile file(path);
    ADD_FAILURE() << "opened";
  }
  catch (const kxRawFile::cOpenFailure& failure)
  {
    EXPECT_EQ(failure.mError, GetParam().mError);
    EXPECT_EQ(failure.what(), path + GetParam().mText);
  }
}

INSTANTIATE_TEST_SUITE_P(
  Entries, kxRawFileRefusalTest,
  testing::Values(
    cRawFileRefusal{"Folder", [](const std::string& path) { ASSERT_EQ(mkdir(path.c_str(), 0700), 0); },
                    EINVAL, " is not a regular file"},
    cRawFileRefusal{"Fifo", [](const std::string& path) { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
                    EINVAL, " is not a regular file"},
    cRawFileRefusal{"Missing", [](const std::string&) {}, ENOENT,
                    " cannot be opened: no such file or directory"}),
  kxTestRowName());

TEST(kxRawFileTest, ExactReadsPastTheEndFailNamingPathOffsetAndLength)
{
  const std::string path = kxTestSandbox::MakeFolder("raw-file") + "short";
  std::ofstream(path, std::ios::binary) << "0123456789";
  const kxRawFile file(path);
  EXPECT_EQ(file.GetSize(), 10u);
  char bytes[4] = {};
  file.Read(6, bytes, 4);
  EXPECT_EQ(std::string(bytes, 4), "6789");
  // Reads that may end at the end of the file give what there is.
  EXPECT_EQ(file.ReadSome(8, bytes, 4), 2u);
  EXPECT_EQ(std::string(bytes, 2), "89");
  EXPECT_EQ(file.ReadSome(20, bytes, 4), 0u);
  for (uint64_t offset : {7u, 10u, 1000u})
    try
    {
      file.Read(offset, bytes, 4);
      ADD_FAILURE() << "read at " << offset;
    }
    catch (const std::runtime_error& error)
    {
      EXPECT_EQ(error.what(), path + " is cut short: the 4 bytes at byte " + std::to_string(offset) +
                                " lie past its end");
    }
}
} // namespace
