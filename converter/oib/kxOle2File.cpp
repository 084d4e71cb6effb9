/*
 * Opens an OLE2 compound file, checks its header and tables, and turns each stream into the byte
 * ranges of the file that hold it. The constructor runs Load, whose order matters: the allocation
 * table comes first, since the directory and the mini stream are found through its chains, and the
 * tree walk comes last. After that the tables stay unchanged, so GetExtents and Read only look
 * things up in them. Damage found on the way ends in a std::runtime_error.
 */
#include "kxOle2File.h"

#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxUtf16Text.h"

namespace
{
const char kSignature[] = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
// Numbers above this are markers, not sectors; kEndOfChain and kNoStream are two of them.
constexpr uint32_t kMaxRegularSector = 0xFFFFFFFA;
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint64_t kHeaderBytes = 512;
constexpr uint64_t kEntryBytes = 128;
// Directories beyond this many entries are damage.
constexpr uint64_t kMaxEntries = 1u << 20;

std::runtime_error Damaged(const std::string& what)
{
  return std::runtime_error("compound file damaged: " + what);
}

// The stream size of directory entry `index`.
uint64_t EntrySize(kxByteReader& entries, uint64_t index, uint16_t major)
{
  const uint64_t size = entries.Read<uint64_t>(index * kEntryBytes + 120);
  // Version 3 files leave the high half undefined.
  return major == 3 ? size & 0xFFFFFFFFu : size;
}

// The first sector of directory entry `index`'s stream.
uint32_t EntryStart(kxByteReader& entries, uint64_t index)
{
  return entries.Read<uint32_t>(index * kEntryBytes + 116);
}
} // namespace

kxOle2File::kxOle2File(const std::string& path) : mFile(path), mFileSize(mFile.GetSize())
{
  Load();
}

bool kxOle2File::HasSignature(const std::string& head)
{
  return head.size() >= 8 && head.compare(0, 8, kSignature, 8) == 0;
}

void kxOle2File::ReadAt(uint64_t offset, void* target, uint64_t size) const
{
  // Subtracting instead of adding offset and size keeps the check right for values whose sum would
  // wrap. In a 1000-byte file, offset 900 with size 200 is refused because only 100 bytes are
  // left.
  if (offset > mFileSize || size > mFileSize - offset)
    throw Damaged("the file ends before byte " + std::to_string(offset + size) + " (cut short?)");
  mFile.Read(offset, target, size);
}

// Walks a chain by using each sector number as the index of the next one: with table[3] = 7 and
// table[7] = kEndOfChain, start 3 gives {3, 7}. With a limit the walk stops once it has that many
// sectors, without looking whether the chain goes on. With limit 0 it runs to the end marker, and
// a start that is already the marker gives an empty list.
std::vector<uint32_t> kxOle2File::FollowChain(const std::vector<uint32_t>& table, uint32_t start,
                                              uint64_t limit, const char* what) const
{
  std::vector<uint32_t> sectors;
  std::vector<bool> seen(table.size(), false);
  uint32_t sector = start;
  while (sector != kEndOfChain && (limit == 0 || sectors.size() < limit))
  {
    if (sector >= table.size() || sector > kMaxRegularSector)
      throw Damaged(std::string(what) + " leaves the allocation table at sector " +
                    std::to_string(sector));
    if (seen[sector])
      throw Damaged(std::string(what) + " loops at sector " + std::to_string(sector));
    seen[sector] = true;
    sectors.push_back(sector);
    sector = table[sector];
  }
  if (limit != 0 && sectors.size() < limit)
    throw Damaged(std::string(what) + " ends early");
  return sectors;
}

void kxOle2File::Load()
{
  uint8_t header[kHeaderBytes];
  if (mFileSize < kHeaderBytes)
    throw Damaged("the file is shorter than its header");
  ReadAt(0, header, kHeaderBytes);
  if (std::memcmp(header, kSignature, 8) != 0)
    throw std::runtime_error("not a compound file");
  kxByteReader fields(header, kHeaderBytes);
  uint16_t major = fields.Read<uint16_t>(0x1A);
  const uint16_t byteOrder = fields.Read<uint16_t>(0x1C);
  mSectorShift = fields.Read<uint16_t>(0x1E);
  mMiniShift = fields.Read<uint16_t>(0x20);
  uint32_t fatSectors = fields.Read<uint32_t>(0x2C);
  uint32_t firstDirectory = fields.Read<uint32_t>(0x30);
  mMiniCutoff = fields.Read<uint32_t>(0x38);
  uint32_t firstMiniFat = fields.Read<uint32_t>(0x3C);
  uint32_t miniFatSectors = fields.Read<uint32_t>(0x40);
  uint32_t difatSector = fields.Read<uint32_t>(0x44);
  uint32_t difatSectors = fields.Read<uint32_t>(0x48);
  fields.Check("compound file header");
  // Version 3 means 512-byte sectors (shift 9) and version 4 means 4096-byte ones (shift 12). The
  // shifts are used unchecked from here on, so nothing may be computed with them before this test.
  if (byteOrder != 0xFFFE || (major != 3 && major != 4) || mSectorShift != (major == 3 ? 9u : 12u) ||
      mMiniShift != 6)
    throw Damaged("header has an unknown version or sector size");
  const uint64_t sectorsInFile = mFileSize >> mSectorShift;
  if (fatSectors == 0 || fatSectors > sectorsInFile || difatSectors > sectorsInFile ||
      miniFatSectors > sectorsInFile)
    throw Damaged("header counts more table sectors than the file holds");
  ReadFat(header, fatSectors, difatSector, difatSectors);
  const std::vector<uint8_t> entries = ReadDirectory(firstDirectory);
  // Byte 66 of an entry is its type: 5 is the root, 1 a storage, 2 a stream. A directory chain
  // that is empty from the start gives no entries, which is why emptiness is tested first.
  if (entries.empty() || entries[66] != 5)
    throw Damaged("no root entry");
  ReadMiniStream(entries, major, firstMiniFat, miniFatSectors);
  ReadTree(entries, major);
}

void kxOle2File::ReadFat(const uint8_t* header, uint32_t fatSectors, uint32_t difatSector,
                         uint32_t difatSectors)
{
  const uint64_t sectorBytes = 1ull << mSectorShift;
  const uint64_t sectorsInFile = mFileSize >> mSectorShift;
  // The allocation table's sectors: 109 in the header, the rest in a chain
  // of DIFAT sectors whose last entry points to the next.
  std::vector<uint32_t> fatList;
  kxByteReader headerList(header, kHeaderBytes);
  headerList.SetPosition(0x4C);
  for (uint32_t i = 0; i < 109 && fatList.size() < fatSectors; ++i)
    fatList.push_back(headerList.Next<uint32_t>());
  headerList.Check("compound file header");
  std::vector<uint8_t> sector(sectorBytes);
  const uint64_t perSector = sectorBytes / 4;
  for (uint32_t i = 0; i < difatSectors && fatList.size() < fatSectors; ++i)
  {
    if (difatSector > kMaxRegularSector || difatSector >= sectorsInFile)
      throw Damaged("DIFAT sector " + std::to_string(difatSector) + " lies outside the file");
    // Sector n starts at (n + 1) << mSectorShift because the header takes the place of one sector:
    // with 512-byte sectors, sector 0 is at byte 512 and sector 3 at 2048.
    ReadAt((uint64_t(difatSector) + 1) << mSectorShift, sector.data(), sectorBytes);
    kxByteReader list(sector.data(), sectorBytes);
    // A 512-byte DIFAT sector has 128 numbers: 127 name table sectors and the last, at byte 508,
    // names the next DIFAT sector.
    for (uint64_t k = 0; k + 1 < perSector && fatList.size() < fatSectors; ++k)
      fatList.push_back(list.Next<uint32_t>());
    difatSector = list.Read<uint32_t>(4 * (perSector - 1));
    list.Check("DIFAT sector");
  }
  if (fatList.size() < fatSectors)
    throw Damaged("the allocation table's sector list ends early");
  mFat.resize(fatList.size() * perSector);
  for (size_t i = 0; i < fatList.size(); ++i)
  {
    if (fatList[i] > kMaxRegularSector || fatList[i] >= sectorsInFile)
      throw Damaged("allocation table sector " + std::to_string(fatList[i]) +
                    " lies outside the file (cut short?)");
    ReadAt((uint64_t(fatList[i]) + 1) << mSectorShift, mFat.data() + i * perSector, sectorBytes);
  }
}

std::vector<uint8_t> kxOle2File::ReadDirectory(uint32_t firstDirectory) const
{
  const uint64_t sectorBytes = 1ull << mSectorShift;
  std::vector<uint32_t> directory = FollowChain(mFat, firstDirectory, 0, "directory chain");
  if (directory.size() * (sectorBytes / kEntryBytes) > kMaxEntries)
    throw Damaged("the directory is too large");
  std::vector<uint8_t> entries(directory.size() * sectorBytes);
  for (size_t i = 0; i < directory.size(); ++i)
    ReadAt((uint64_t(directory[i]) + 1) << mSectorShift, entries.data() + i * sectorBytes, sectorBytes);
  return entries;
}

void kxOle2File::ReadMiniStream(const std::vector<uint8_t>& entries, uint16_t major,
                                uint32_t firstMiniFat, uint32_t miniFatSectors)
{
  const uint64_t sectorBytes = 1ull << mSectorShift;
  const uint64_t perSector = sectorBytes / 4;
  kxByteReader root(entries.data(), entries.size());
  mMiniStreamSize = EntrySize(root, 0, major);
  const uint32_t miniStreamStart = EntryStart(root, 0);
  root.Check("compound file directory");
  // Also keeps the rounding up below from overflowing. A mini stream of 1000 bytes in 512-byte
  // sectors needs (1000 + 511) >> 9 = 2 sectors.
  if (mMiniStreamSize > mFileSize)
    throw Damaged("the mini stream is larger than the file");
  if (mMiniStreamSize > 0)
    mMiniStreamSectors = FollowChain(mFat, miniStreamStart,
                                     (mMiniStreamSize + sectorBytes - 1) >> mSectorShift, "mini stream");
  if (miniFatSectors > 0)
  {
    std::vector<uint32_t> miniFatChain = FollowChain(mFat, firstMiniFat, miniFatSectors, "mini table");
    mMiniFat.resize(miniFatChain.size() * perSector);
    for (size_t i = 0; i < miniFatChain.size(); ++i)
      ReadAt((uint64_t(miniFatChain[i]) + 1) << mSectorShift, mMiniFat.data() + i * perSector,
             sectorBytes);
  }
}

void kxOle2File::ReadTree(const std::vector<uint8_t>& entries, uint16_t major)
{
  const uint64_t entryCount = entries.size() / kEntryBytes;
  // The tree below the root: each storage's children form a red-black tree
  // through the left and right links. Every entry is visited once.
  std::vector<bool> seen(entryCount, false);
  kxByteReader directory(entries.data(), entries.size());
  // Offset 76 is the child link, here that of entry 0. Each pending item pairs an entry index with
  // the name of the storage that holds it. A list instead of recursion keeps a very deep tree off
  // the call stack.
  std::vector<std::pair<uint32_t, std::string>> pending = {{directory.Read<uint32_t>(76), std::string()}};
  seen[0] = true;
  while (!pending.empty())
  {
    auto [index, storage] = pending.back();
    pending.pop_back();
    if (index == kNoStream)
      continue;
    if (index >= entryCount)
      throw Damaged("directory link " + std::to_string(index) + " points outside the directory");
    if (seen[index])
      throw Damaged("the directory tree loops at entry " + std::to_string(index));
    seen[index] = true;
    const uint64_t at = uint64_t(index) * kEntryBytes;
    const uint8_t* entry = entries.data() + at;
    uint16_t nameBytes = directory.Read<uint16_t>(at + 64);
    // The length counts the two bytes of the closing zero: "ab" has nameBytes 6 and 4 bytes are
    // decoded. Lengths outside 2 to 64 give an empty name, as the field holds just 64 bytes.
    std::string name = kxDecodeUtf16Le(entry, nameBytes >= 2 && nameBytes <= 64 ? nameBytes - 2u : 0);
    // Siblings keep the storage of this entry, while the child link of a storage gets that
    // storage's own name, not a path. The last item pushed is taken first, so children come before
    // siblings, and this visit order is the order of mStreams.
    pending.push_back({directory.Read<uint32_t>(at + 68), storage});
    pending.push_back({directory.Read<uint32_t>(at + 72), storage});
    if (entry[66] == 1)
      pending.push_back({directory.Read<uint32_t>(at + 76), name});
    else if (entry[66] == 2)
    {
      // mStreams and mStreamStarts must grow together: GetExtents uses one index for both.
      mStreams.push_back({name, storage, EntrySize(directory, index, major)});
      mStreamStarts.push_back(EntryStart(directory, index));
    }
  }
  directory.Check("compound file directory");
}

const kxOle2File::cStream* kxOle2File::FindStream(const std::string& name) const
{
  for (const cStream& stream : mStreams)
    if (stream.mName == name)
      return &stream;
  return nullptr;
}

void kxOle2File::AddRange(std::vector<kxTiffFile::cExtent>& extents, uint64_t offset,
                          uint64_t length) const
{
  if (offset > mFileSize || length > mFileSize - offset)
    throw Damaged("a stream lies past the end of the file (cut short?)");
  // Sectors 4, 5 and 9 of 512 bytes become two ranges: 1024 bytes at 2560 and 512 bytes at 5120.
  if (!extents.empty() && extents.back().mOffset + extents.back().mLength == offset)
    extents.back().mLength += length;
  else
    extents.push_back({offset, length});
}

std::vector<kxTiffFile::cExtent> kxOle2File::GetExtents(const cStream& stream) const
{
  // The index comes from the address, so stream must be an element of mStreams, as FindStream and
  // GetStreams hand out, not a copy of one.
  const uint32_t start = mStreamStarts[static_cast<size_t>(&stream - mStreams.data())];
  std::vector<kxTiffFile::cExtent> extents;
  if (stream.mSize == 0)
    return extents;
  const std::string what = "stream " + stream.mName;
  // Streams below the cutoff lie in the mini stream, in 64-byte mini sectors chained by mMiniFat;
  // the others use mFat directly.
  if (stream.mSize < mMiniCutoff)
  {
    const uint64_t miniBytes = 1ull << mMiniShift;
    std::vector<uint32_t> chain =
      FollowChain(mMiniFat, start, (stream.mSize + miniBytes - 1) >> mMiniShift, what.c_str());
    uint64_t left = stream.mSize;
    for (uint32_t mini : chain)
    {
      uint64_t at = uint64_t(mini) << mMiniShift;
      uint64_t length = std::min(left, miniBytes);
      if (at + length > mMiniStreamSize)
        throw Damaged(what + " lies outside the mini stream");
      // A mini sector never straddles a sector of the mini stream.
      uint64_t host = mMiniStreamSectors[at >> mSectorShift];
      // Mini sector 9 starts at byte 576 of the mini stream, so with 512-byte sectors it lies 64
      // bytes into the second host sector. If that is sector 20, the file offset is 21 * 512 + 64
      // = 10816.
      AddRange(extents, ((host + 1) << mSectorShift) + (at & ((1ull << mSectorShift) - 1)), length);
      left -= length;
    }
    return extents;
  }
  const uint64_t sectorBytes = 1ull << mSectorShift;
  std::vector<uint32_t> chain =
    FollowChain(mFat, start, (stream.mSize + sectorBytes - 1) >> mSectorShift, what.c_str());
  uint64_t left = stream.mSize;
  for (uint32_t sector : chain)
  {
    uint64_t length = std::min(left, sectorBytes);
    AddRange(extents, (uint64_t(sector) + 1) << mSectorShift, length);
    left -= length;
  }
  return extents;
}

std::string kxOle2File::Read(const cStream& stream, uint64_t maxBytes) const
{
  if (stream.mSize > maxBytes)
    throw Damaged("stream " + stream.mName + " is larger than " + std::to_string(maxBytes) + " bytes");
  std::string bytes(stream.mSize, '\0');
  uint64_t at = 0;
  for (const kxTiffFile::cExtent& extent : GetExtents(stream))
  {
    ReadAt(extent.mOffset, bytes.data() + at, extent.mLength);
    at += extent.mLength;
  }
  return bytes;
}
