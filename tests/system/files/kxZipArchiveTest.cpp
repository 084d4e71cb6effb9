#include "kxZipArchive.h"

#include <cstdint>
#include <filesystem>
#include <map>

#include <zip.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxFileTestSupport.h"
#include "kxTestSandbox.h"

namespace
{
namespace stdfs = std::filesystem;
using testing::ElementsAre;
using testing::Pair;

// Name and content of every entry, read back with libzip.
std::map<std::string, std::string> ReadArchive(const std::string& path)
{
  std::map<std::string, std::string> entries;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY, nullptr);
  if (archive == nullptr)
    return entries;
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i)
  {
    zip_stat_t status;
    zip_stat_index(archive, i, 0, &status);
    std::string content(status.size, '\0');
    zip_file_t* file = zip_fopen_index(archive, i, 0);
    zip_fread(file, content.data(), content.size());
    zip_fclose(file);
    entries[status.name] = content;
  }
  zip_discard(archive);
  return entries;
}

// An archive of stored (uncompressed) entries, written byte by byte so that
// each header field can be made to lie.
struct cStoredEntry
{
  std::string mName;
  std::string mData;
  // Header values replacing the true ones when set.
  int64_t mSize = -1;
  int64_t mCompressedSize = -1;
  int64_t mCrc = -1;
};

uint32_t Crc32(const std::string& data)
{
  uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data)
  {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit)
      crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

void Put(std::string& out, uint32_t value, int bytes)
{
  for (int i = 0; i < bytes; ++i)
    out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string BuildStoredArchive(const std::vector<cStoredEntry>& entries)
{
  std::string out;
  std::string directory;
  for (const cStoredEntry& entry : entries)
  {
    const uint32_t crc = entry.mCrc >= 0 ? static_cast<uint32_t>(entry.mCrc) : Crc32(entry.mData);
    const uint32_t size = entry.mSize >= 0 ? static_cast<uint32_t>(entry.mSize) : entry.mData.size();
    const uint32_t compressed =
      entry.mCompressedSize >= 0 ? static_cast<uint32_t>(entry.mCompressedSize) : entry.mData.size();
    const uint32_t offset = out.size();
    // Version 20, no flags, stored, a time and a date in 1980.
    std::string common;
    Put(common, 20, 2);
    Put(common, 0, 2);
    Put(common, 0, 2);
    Put(common, 0, 2);
    Put(common, 0x21, 2);
    Put(common, crc, 4);
    Put(common, compressed, 4);
    Put(common, size, 4);
    Put(common, entry.mName.size(), 2);
    Put(common, 0, 2);
    Put(out, 0x04034b50, 4);
    out += common + entry.mName + entry.mData;
    Put(directory, 0x02014b50, 4);
    Put(directory, 20, 2);
    directory += common;
    Put(directory, 0, 2); // comment
    Put(directory, 0, 2); // disk
    Put(directory, 0, 2); // internal attributes
    Put(directory, 0, 4); // external attributes
    Put(directory, offset, 4);
    directory += entry.mName;
  }
  const uint32_t directoryOffset = out.size();
  out += directory;
  Put(out, 0x06054b50, 4);
  Put(out, 0, 2);
  Put(out, 0, 2);
  Put(out, entries.size(), 2);
  Put(out, entries.size(), 2);
  Put(out, directory.size(), 4);
  Put(out, directoryOffset, 4);
  Put(out, 0, 2);
  return out;
}

TEST(kxZipArchive, PackingUsesBareFileNamesAndTheLastOfEqualNames)
{
  const std::string folder = kxTestSandbox::MakeFolder("pack");
  stdfs::create_directories(folder + "one");
  stdfs::create_directories(folder + "two");
  kxWriteTestFile(folder + "one/report.dmp", "first");
  kxWriteTestFile(folder + "two/report.dmp", "second");
  kxWriteTestFile(folder + "two/other.txt", std::string(200000, 'z'));
  const std::string archive = folder + "out.zip";

  EXPECT_TRUE(kxCreateZipArchive(archive, {folder + "one/report.dmp", folder + "two/report.dmp"}));
  EXPECT_THAT(ReadArchive(archive), ElementsAre(Pair("report.dmp", "second")));
  // An existing archive is added to.
  EXPECT_TRUE(kxCreateZipArchive(archive, {folder + "two/other.txt"}));
  EXPECT_THAT(ReadArchive(archive),
              ElementsAre(Pair("other.txt", std::string(200000, 'z')), Pair("report.dmp", "second")));
  EXPECT_TRUE(kxCreateZipArchive(folder + "empty.zip", {}));
}

TEST(kxZipArchive, PackingFailures)
{
  const std::string folder = kxTestSandbox::MakeFolder("packfail");
  kxWriteTestFile(folder + "present", "data");
  EXPECT_FALSE(kxCreateZipArchive(folder + "missing.zip", {folder + "present", folder + "missing"}));
  // The file added before the missing one is kept.
  EXPECT_THAT(ReadArchive(folder + "missing.zip"), ElementsAre(Pair("present", "data")));
  EXPECT_FALSE(kxCreateZipArchive(folder + "folder.zip", {folder + "present", folder}));
  EXPECT_THAT(ReadArchive(folder + "folder.zip"), ElementsAre(Pair("present", "data")));
  EXPECT_FALSE(kxCreateZipArchive(folder + "no/folder.zip", {folder + "present"}));
  kxWriteTestFile(folder + "notAZip.zip", "plain text, no archive");
  EXPECT_FALSE(kxCreateZipArchive(folder + "notAZip.zip", {folder + "present"}));
  EXPECT_EQ(kxReadTestFile(folder + "notAZip.zip"), "plain text, no archive");
}

TEST(kxZipArchive, UnpackingWritesEveryFileEntry)
{
  const std::string folder = kxTestSandbox::MakeFolder("unpack");
  kxWriteTestFile(folder + "a.txt", "alpha");
  kxWriteTestFile(folder + "b.bin", kxPatternBytes(3 * 1048576 + 11));
  ASSERT_TRUE(kxCreateZipArchive(folder + "in.zip", {folder + "a.txt", folder + "b.bin"}));
  const std::string target = kxTestSandbox::MakeFolder("unpackTarget");
  // An existing file of an entry's name is replaced.
  kxWriteTestFile(target + "a.txt", "previous content");

  EXPECT_TRUE(kxExtractZipArchive(folder + "in.zip", target.substr(0, target.size() - 1)));
  EXPECT_THAT(kxListTree(target), ElementsAre("a.txt", "b.bin"));
  EXPECT_EQ(kxReadTestFile(target + "a.txt"), "alpha");
  EXPECT_EQ(kxReadTestFile(target + "b.bin"), kxPatternBytes(3 * 1048576 + 11));
  EXPECT_FALSE(kxExtractZipArchive(folder + "missing.zip", target));
}

TEST(kxZipArchive, EntriesInSubFoldersNeedTheFolder)
{
  const std::string folder = kxTestSandbox::MakeFolder("subfolders");
  kxWriteTestFile(folder + "in.zip", BuildStoredArchive({{"sub/", ""}, {"sub/x.txt", "x"}}));
  const std::string target = kxTestSandbox::MakeFolder("subfoldersTarget");
  EXPECT_EQ(kxDescriptionOf([&] { kxExtractZipArchive(folder + "in.zip", target); }),
            "kxFileTools::WriteStringIntoFile:: Could not open file " + target + "sub/x.txt");
  EXPECT_TRUE(stdfs::is_empty(target));

  stdfs::create_directory(target + "sub");
  EXPECT_TRUE(kxExtractZipArchive(folder + "in.zip", target));
  EXPECT_THAT(kxListTree(target), ElementsAre("sub/", "sub/x.txt"));
}

TEST(kxZipArchive, MalformedArchives)
{
  const std::string folder = kxTestSandbox::MakeFolder("malformed");
  const std::string valid = BuildStoredArchive({{"ok.txt", "fine"}});
  struct cCase
  {
    const char* mName;
    std::string mArchive;
    bool mOpens;
    // What the target folder holds afterwards (it starts empty).
    std::vector<std::string> mFiles;
  };
  const cCase cases[] = {
    {"valid", valid, true, {"ok.txt"}},
    {"no archive", "just some text", false, {}},
    {"cut end record", valid.substr(0, valid.size() - 10), false, {}},
    {"cut entry data", valid.substr(0, 34), false, {}},
    {"size larger than the data",
     BuildStoredArchive({{"a.txt", "short", 50, 5}, {"ok.txt", "fine"}}),
     true,
     {"ok.txt"}},
    {"huge size",
     BuildStoredArchive({{"a.txt", "short", 0xFFFFFFF0, 5}, {"ok.txt", "fine"}}),
     true,
     {"ok.txt"}},
    // Two entries claiming 4 GiB each: a bomb, refused before anything is
    // written, also the small entry in front of them.
    {"claimed sizes past the limit",
     BuildStoredArchive(
       {{"ok.txt", "fine"}, {"a.txt", "short", 0xFFFFFFF0, 5}, {"b.txt", "short", 0xFFFFFFF0, 5}}),
     false,
     {}},
    {"size smaller than the data", BuildStoredArchive({{"a.txt", "longer", 3, 6}}), true, {}},
    {"compressed size past the end", BuildStoredArchive({{"a.txt", "data", 4, 4000}}), true, {}},
    {"wrong checksum",
     BuildStoredArchive({{"a.txt", "data", -1, -1, 0x12345678}, {"ok.txt", "fine"}}),
     true,
     {"ok.txt"}},
    {"names leaving the folder",
     BuildStoredArchive({{"../up.txt", "x"},
                         {"/abs.txt", "x"},
                         {"in/../../up2.txt", "x"},
                         {"back\\slash.txt", "x"},
                         {"..", "x"},
                         {".", "x"},
                         {"ok.txt", "fine"}}),
     true,
     {"ok.txt"}},
  };
  for (const cCase& row : cases)
  {
    const std::string root = kxTestSandbox::MakeFolder("malformedRow");
    const std::string target = root + "target/";
    stdfs::create_directory(target);
    kxWriteTestFile(root + "in.zip", row.mArchive);
    EXPECT_EQ(kxExtractZipArchive(root + "in.zip", target), row.mOpens) << row.mName;
    EXPECT_EQ(kxListTree(target), row.mFiles) << row.mName;
    // Nothing lands beside the target folder either.
    std::vector<std::string> expectedRoot{"in.zip", "target/"};
    for (const std::string& file : row.mFiles)
      expectedRoot.push_back("target/" + file);
    EXPECT_EQ(kxListTree(root), expectedRoot) << row.mName;
    if (!row.mFiles.empty())
      EXPECT_EQ(kxReadTestFile(target + "ok.txt"), "fine") << row.mName;
  }
}

TEST(kxZipArchive, ABrokenEntryLeavesAnExistingFileAlone)
{
  const std::string folder = kxTestSandbox::MakeFolder("keep");
  kxWriteTestFile(folder + "in.zip", BuildStoredArchive({{"a.txt", "new data", -1, -1, 1}}));
  const std::string target = kxTestSandbox::MakeFolder("keepTarget");
  kxWriteTestFile(target + "a.txt", "user data");
  EXPECT_TRUE(kxExtractZipArchive(folder + "in.zip", target));
  EXPECT_THAT(kxListTree(target), ElementsAre("a.txt"));
  EXPECT_EQ(kxReadTestFile(target + "a.txt"), "user data");
}
} // namespace
