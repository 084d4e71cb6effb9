/*
 * Builds CZI files in memory and takes existing ones apart by fixed byte offsets. Writing appends
 * segments one after another, remembers where each subblock starts, and patches the directory and
 * metadata positions into the file header at the end. Reading goes the other way: from the file
 * header to the directory, from there through its entries, and by each entry's position to the
 * subblock. The functions that change a sample copy use the same walk to find the bytes to
 * overwrite.
 */
#include "kxCziTestFile.h"

#include <sys/stat.h>

#include <cstring>
#include <fstream>
#include <stdexcept>

#include <zstd.h>

#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
// Grows the string when the value would end beyond it, filling any gap with zeros. The bytes go in
// the machine's order.
template <typename cValue>
void Put(std::string& bytes, size_t at, cValue value)
{
  if (bytes.size() < at + sizeof(value))
    bytes.resize(at + sizeof(value));
  std::memcpy(&bytes[at], &value, sizeof(value));
}

template <typename cValue>
cValue Get(const std::string& bytes, size_t at)
{
  if (at + sizeof(cValue) > bytes.size())
    throw std::runtime_error("test CZI walk beyond the file");
  // Copied rather than cast, because fields such as the 64-bit position at offset 6 of an entry
  // are not aligned for their type.
  cValue value;
  std::memcpy(&value, &bytes[at], sizeof(value));
  return value;
}

// A segment: 16-byte id, allocated and used size, data padded to 32 bytes.
std::string Segment(const char* id, const std::string& data)
{
  std::string segment(32, '\0');
  std::memcpy(&segment[0], id, std::strlen(id));
  std::string padded = data;
  // Rounds up to the next multiple of 32: 33 bytes become 64, 64 stay 64 and empty data stays
  // empty. The allocated size below counts the padding, the used size does not.
  padded.resize((data.size() + 31) / 32 * 32, '\0');
  Put<int64_t>(segment, 16, static_cast<int64_t>(padded.size()));
  Put<int64_t>(segment, 24, static_cast<int64_t>(data.size()));
  return segment + padded;
}

// The directory entry of a subblock whose segment starts at file offset `position`: 32 fixed
// bytes, then 20 for each dimension. Dimensions come out in the map's key order, so C precedes X
// and Y.
std::string Entry(const kxCziTestSubblock& subblock, int64_t position)
{
  std::string entry(32, '\0');
  entry[0] = 'D';
  entry[1] = 'V';
  Put<int32_t>(entry, 2, subblock.mPixelType);
  Put<int64_t>(entry, 6, position);
  Put<int32_t>(entry, 18, subblock.mCompression);
  Put<int32_t>(entry, 28, static_cast<int32_t>(subblock.mDimensions.size()));
  for (const auto& [name, dimension] : subblock.mDimensions)
  {
    std::string bytes(20, '\0');
    // The name owns the first 4 bytes only; anything longer would be overwritten by the start
    // value at offset 4.
    std::memcpy(&bytes[0], name.data(), name.size());
    Put<int32_t>(bytes, 4, dimension.mStart);
    Put<int32_t>(bytes, 8, dimension.mSize);
    Put<int32_t>(bytes, 16, dimension.mStoredSize);
    entry += bytes;
  }
  return entry;
}
} // namespace

std::string kxCziTestFile::Write() const
{
  // The 80 bytes are padded to 96, so with its 32-byte id and sizes this segment takes 128 bytes
  // and the next one starts there. Its positions stay zero until the end of this method.
  std::string file = Segment("ZISRAWFILE", std::string(80, '\0'));
  std::string directory(128, '\0');
  Put<int32_t>(directory, 0, static_cast<int32_t>(mSubblocks.size()));
  for (const kxCziTestSubblock& subblock : mSubblocks)
  {
    // Taken before the segment is appended, since both copies of the entry must point at the
    // segment's start and not at its data.
    const int64_t position = static_cast<int64_t>(file.size());
    const std::string entry = Entry(subblock, position);
    // 16 bytes of sizes precede the entry. The metadata size at offset 0 stays zero, so the pixels
    // follow the header directly.
    std::string data(16, '\0');
    Put<int64_t>(data, 8, static_cast<int64_t>(subblock.mData.size()));
    data += entry;
    // The header takes at least 256 bytes. Ten dimensions need 16 + 32 + 200 = 248 and are padded;
    // eleven need 268 and make it longer. ReadSubblocks computes the same length.
    data.resize(std::max<size_t>(256, data.size()), '\0');
    file += Segment("ZISRAWSUBBLOCK", data + subblock.mData);
    directory += entry;
  }
  const int64_t metadata = static_cast<int64_t>(file.size());
  std::string xml(256, '\0');
  Put<int32_t>(xml, 0, static_cast<int32_t>(mXml.size()));
  file += Segment("ZISRAWMETADATA", xml + mXml);
  const int64_t directoryPosition = static_cast<int64_t>(file.size());
  file += Segment("ZISRAWDIRECTORY", directory);
  // The header's data starts at 32, after its id and sizes. Both positions are known only now that
  // the segments before them are laid out.
  Put<int64_t>(file, 32 + 52, directoryPosition);
  // Without XML the position is 0, though an empty metadata segment is still in the file.
  Put<int64_t>(file, 32 + 60, mXml.empty() ? 0 : metadata);
  return file;
}

std::vector<kxCziTestSubblock> kxCziTestFile::ReadSubblocks(const std::string& path)
{
  const std::string file = kxReadWholeTestFile(path);
  std::vector<kxCziTestSubblock> subblocks;
  for (const cRecord& record : FindRecords(file))
  {
    const uint64_t at = record.mEntryAt;
    kxCziTestSubblock subblock;
    subblock.mPixelType = Get<int32_t>(file, at + 2);
    const int64_t position = Get<int64_t>(file, at + 6);
    subblock.mCompression = Get<int32_t>(file, at + 18);
    const int32_t dimensions = record.mDimensionCount;
    for (int32_t d = 0; d < dimensions; ++d)
    {
      const size_t dimension = at + 32 + 20 * d;
      std::string name = file.substr(dimension, 4);
      // Drops the zero padding, so that the stored "S\0\0\0" becomes the key "S" that lookups use.
      name.resize(std::strlen(name.c_str()));
      subblock.mDimensions[name] = {Get<int32_t>(file, dimension + 4), Get<int32_t>(file, dimension + 8),
                                    Get<int32_t>(file, dimension + 16)};
    }
    // The subblock's data starts 32 bytes into its segment: the metadata size comes first and the
    // pixel data size 8 bytes later.
    const int32_t metadataSize = Get<int32_t>(file, position + 32);
    const int64_t dataSize = Get<int64_t>(file, position + 40);
    const size_t header = std::max<size_t>(256, 16 + 32 + 20 * dimensions);
    // The pixels lie behind the header and the subblock's own metadata, which files not made by
    // Write may have.
    subblock.mData = file.substr(position + 32 + header + metadataSize, dataSize);
    subblocks.push_back(subblock);
  }
  return subblocks;
}

std::vector<kxCziTestFile::cRecord> kxCziTestFile::FindRecords(const std::string& bytes)
{
  const uint64_t countAt = FindEntryCount(bytes);
  const int32_t count = Get<int32_t>(bytes, countAt);
  std::vector<cRecord> records;
  // Entries start 128 bytes after the count, the space that Write reserves at the front of the
  // directory.
  uint64_t at = countAt + 128;
  for (int32_t i = 0; i < count; ++i)
  {
    cRecord record;
    record.mEntryAt = at;
    // Skips the segment's 32 bytes and the 16 bytes of sizes: a subblock at 128 has its entry copy
    // at 176.
    record.mHeaderAt = Get<int64_t>(bytes, at + 6) + 32 + 16;
    record.mDimensionCount = Get<int32_t>(bytes, at + 28);
    records.push_back(record);
    // Entries differ in length, so the next is found only through this one's dimension count:
    // three dimensions make it 92 bytes long.
    at += 32 + 20 * record.mDimensionCount;
  }
  return records;
}

uint64_t kxCziTestFile::FindEntryCount(const std::string& bytes)
{
  return Get<int64_t>(bytes, 32 + 52) + 32;
}

std::string kxCziTestFile::DecodeZstd(const kxCziTestSubblock& subblock, uint32_t sampleBytes)
{
  const std::string& data = subblock.mData;
  size_t skip = 0;
  bool packed = false;
  if (subblock.mCompression == 6)
  {
    // Compression 6 puts a small header before the zstd frame, and its first byte is the header's
    // own length. Only a 3-byte header with the flag bit set says that low and high bytes were
    // stored apart.
    skip = static_cast<uint8_t>(data[0]);
    packed = skip == 3 && data[1] == 1 && (data[2] & 1);
  }
  // Taken from the stored sizes, which can be smaller than the sizes in the image. The frame must
  // decode to exactly this many bytes.
  const size_t size = static_cast<size_t>(subblock.mDimensions.at("X").mStoredSize) *
                      subblock.mDimensions.at("Y").mStoredSize * sampleBytes;
  std::string decoded(size, '\0');
  const size_t result = ZSTD_decompress(&decoded[0], size, data.data() + skip, data.size() - skip);
  if (ZSTD_isError(result) || result != size)
    throw std::runtime_error("test zstd decoding failed");
  if (!packed)
    return decoded;
  // The first half holds the low bytes, the second the high bytes: a b c d becomes a c b d.
  std::string pixels(size, '\0');
  for (size_t i = 0; i < size / 2; ++i)
  {
    pixels[2 * i] = decoded[i];
    pixels[2 * i + 1] = decoded[size / 2 + i];
  }
  return pixels;
}

// Stored size equals size, so the subblock is at full resolution. It lies in channel 0 and has no
// other axes until the caller adds them.
kxCziTestSubblock kxCziTestFile::MakeSubblock(int32_t x, int32_t y, int32_t width, int32_t height,
                                              const std::string& data, int32_t pixelType)
{
  kxCziTestSubblock subblock;
  subblock.mDimensions["X"] = {x, width, width};
  subblock.mDimensions["Y"] = {y, height, height};
  subblock.mDimensions["C"] = {0, 1, 1};
  subblock.mPixelType = pixelType;
  subblock.mData = data;
  return subblock;
}

std::string kxCziTestFile::GetSample(const std::string& name)
{
  return kxTestSandbox::GetTestDataFolder() + "czi/" + name;
}

bool kxCziTestFile::HasSample(const std::string& name)
{
  struct stat info;
  return stat(GetSample(name).c_str(), &info) == 0;
}

void kxCziTestFile::Save(const std::string& path, const std::string& bytes)
{
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string kxCziTestFile::SaveDamaged(const std::string& name, uint64_t cut, uint64_t at,
                                       const std::string& bytes)
{
  std::string file = kxReadWholeTestFile(GetSample(name));
  // The cut comes first, so `at` counts within the shortened file and must not lie beyond its end.
  // Bytes that run over the end lengthen the file again.
  if (cut)
    file.resize(cut);
  file.replace(at, bytes.size(), bytes);
  const std::string path = kxTestSandbox::MakeFolder("damaged") + name;
  Save(path, file);
  return path;
}

std::string kxCziTestFile::SaveWithSceneCompression(const std::string& name, const std::string& folder,
                                                    int32_t scene, int32_t compression)
{
  std::string file = kxReadWholeTestFile(GetSample(name));
  for (const cRecord& record : FindRecords(file))
  {
    const uint64_t at = record.mEntryAt;
    // Compares two bytes, so that only the axis named exactly "S" matches. Subblocks without that
    // axis, or of another scene, keep their compression.
    for (int32_t d = 0; d < record.mDimensionCount; ++d)
      if (file.compare(at + 32 + 20 * d, 2, "S\0", 2) == 0 &&
          Get<int32_t>(file, at + 32 + 20 * d + 4) == scene)
      {
        // Both records, as a file written so holds it.
        Put<int32_t>(file, at + 18, compression);
        Put<int32_t>(file, record.mHeaderAt + 18, compression);
      }
  }
  const std::string path = kxTestSandbox::MakeFolder(folder) + name;
  Save(path, file);
  return path;
}

std::string kxCziTestFile::GetError(const std::function<void()>& run)
{
  // Exceptions of other types pass through to the test.
  try
  {
    run();
  }
  catch (const std::runtime_error& error)
  {
    return error.what();
  }
  return "";
}
