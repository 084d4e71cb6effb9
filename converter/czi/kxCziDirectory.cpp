/*
 * Turns the subblock directory of a CZI file into a list of entries. Read checks the segment's
 * size and entry count, then walks the entries through a buffer that it refills from the file, and
 * ParseEntry decodes one entry at a time. Entries vary in length with their number of dimensions,
 * so each one's start is known only once the one before it has been parsed. One bad entry fails
 * the whole directory.
 */
#include "kxCziDirectory.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <utility>

#include "kxByteReader.h"
#include "kxCziFile.h"

namespace
{
// The directory is read in pieces of this size, so that a directory of
// millions of entries does not sit in memory beside its parsed entries.
constexpr uint64_t kPieceBytes = 4ull << 20;
// Bytes of the directory segment's own header before its first entry.
constexpr uint64_t kDirectoryHeaderBytes = 128;

// Only one-letter names can match. The empty name is turned away first because strchr would find
// the string's terminator for it and give an index past the last axis.
int FindAxis(const char* name)
{
  if (name[0] == '\0' || name[1] != '\0')
    return -1;
  const char* found = std::strchr(kxCziDirectory::kAxisNames, name[0]);
  return found ? static_cast<int>(found - kxCziDirectory::kAxisNames) : -1;
}
} // namespace

// Returns the entry's length in bytes, by which Read steps to the next one, or 0 with `problem`
// set to the end of a sentence that the caller begins. `entry` may be partly filled after a
// failure.
uint64_t kxCziDirectory::ParseEntry(const uint8_t* bytes, uint64_t size, cEntry& entry,
                                    std::string& problem)
{
  kxByteReader fields(bytes, size);
  const uint8_t schema[2] = {fields.Read<uint8_t>(0), fields.Read<uint8_t>(1)};
  entry = cEntry();
  entry.mPixelType = fields.Read<int32_t>(2);
  entry.mFilePosition = static_cast<uint64_t>(fields.Read<int64_t>(6));
  entry.mCompression = fields.Read<int32_t>(18);
  entry.mPyramidType = fields.Read<uint8_t>(22);
  const int32_t dimensions = fields.Read<int32_t>(28);
  // The reader's error is asked for once, after the whole fixed part, and before the dimension
  // count is relied on.
  if (!fields.GetError().empty() || schema[0] != 'D' || schema[1] != 'V')
  {
    problem = "is not a DV entry";
    return 0;
  }
  // The upper bound keeps the loop below inside the fixed array; fewer than two dimensions could
  // not give both X and Y.
  if (dimensions < 2 || static_cast<uint32_t>(dimensions) > kMaxDimensions)
  {
    problem = "has " + std::to_string(dimensions) + " dimension entries";
    return 0;
  }
  // Name, start, extent and stored extent of each dimension, all read before
  // any is used.
  struct cDimension
  {
    // The fifth byte stays 0, so a name that uses all four bytes is still terminated.
    char mName[5] = {0, 0, 0, 0, 0};
    int32_t mStart = 0;
    int32_t mExtent = 0;
    int32_t mStored = 0;
  };
  cDimension read[kMaxDimensions];
  fields.SetPosition(kEntryBytes);
  for (int32_t d = 0; d < dimensions; ++d)
  {
    cDimension& dimension = read[d];
    for (int k = 0; k < 4; ++k)
      dimension.mName[k] = static_cast<char>(fields.Next<uint8_t>());
    dimension.mStart = fields.Next<int32_t>();
    dimension.mExtent = fields.Next<int32_t>();
    fields.Next<int32_t>();
    dimension.mStored = fields.Next<int32_t>();
  }
  if (!fields.GetError().empty())
  {
    problem = "ends beyond the directory";
    return 0;
  }
  bool hasX = false;
  bool hasY = false;
  // By axis, so that the mix does not hang on the order of the dimensions.
  std::array<std::pair<int32_t, int32_t>, kAxisCount> sizes{};
  for (int32_t d = 0; d < dimensions; ++d)
  {
    const char* name = read[d].mName;
    const int32_t start = read[d].mStart;
    const int32_t extent = read[d].mExtent;
    const int32_t stored = read[d].mStored;
    if ((name[0] == 'X' || name[0] == 'Y') && name[1] == '\0')
    {
      // A negative extent becomes 0 rather than a huge unsigned size. A name that occurs twice
      // keeps its last values.
      bool isX = name[0] == 'X';
      (isX ? entry.mX : entry.mY) = start;
      (isX ? entry.mWidth : entry.mHeight) = static_cast<uint32_t>(std::max(extent, 0));
      (isX ? entry.mStoredWidth : entry.mStoredHeight) = static_cast<uint32_t>(std::max(stored, 0));
      (isX ? hasX : hasY) = true;
      continue;
    }
    // A dimension with an unknown name is skipped without failing the entry, and its sizes do not
    // reach the mix.
    int axis = FindAxis(name);
    if (axis < 0)
      continue;
    entry.mIndex[axis] = start;
    sizes[axis] = {extent, stored};
  }
  // Folds both sizes of each axis in axis order, with 0 and 0 for an absent one. Equal sizes thus
  // give equal values, but different sizes may collide, so equality here is no proof.
  uint32_t mix = 2166136261u;
  for (const auto& [extent, stored] : sizes)
    for (int32_t value : {extent, stored})
      mix = (mix ^ static_cast<uint32_t>(value)) * 16777619u;
  entry.mAxisSizes = mix;
  if (!hasX || !hasY)
  {
    problem = "has no X or Y extent";
    return 0;
  }
  return fields.GetPosition();
}

std::vector<kxCziDirectory::cEntry> kxCziDirectory::Read(kxCziFile& file, uint64_t position)
{
  const kxCziFile::cSegment segment =
    file.ReadSegment(position, "ZISRAWDIRECTORY", "the subblock directory");
  if (segment.mDataSize < kDirectoryHeaderBytes)
    throw std::runtime_error(file.GetPath() + " is damaged: the subblock directory is too short");
  uint8_t count[4];
  file.Read(segment.mDataOffset, count, 4, "the subblock directory");
  const int32_t entryCount = kxByteReader(count, sizeof count).Read<int32_t>(0);
  const uint64_t entriesBytes = segment.mDataSize - kDirectoryHeaderBytes;
  // Checked before the vector is sized, so a damaged count cannot ask for more entries than the
  // segment has room for. Dividing avoids a product that could overflow.
  if (entryCount < 0 || static_cast<uint64_t>(entryCount) > entriesBytes / kEntryBytes)
    throw std::runtime_error(file.GetPath() + " is damaged: the subblock directory claims " +
                             std::to_string(entryCount) + " entries in " + std::to_string(entriesBytes) +
                             " bytes");
  std::vector<cEntry> entries(static_cast<size_t>(entryCount));
  std::vector<uint8_t> piece;
  // The piece holds the directory's bytes [pieceStart, pieceStart + piece.size()).
  uint64_t pieceStart = 0;
  uint64_t offset = 0;
  for (int32_t i = 0; i < entryCount; ++i)
  {
    const uint64_t longest = kEntryBytes + kDimensionBytes * kMaxDimensions;
    // An entry's length is unknown until it is parsed, so the longest possible one must fit in the
    // piece, unless the piece already reaches the directory's end. The empty piece makes the first
    // entry load it.
    if (offset + longest > pieceStart + piece.size() && pieceStart + piece.size() < entriesBytes)
    {
      // Refill from the entry on; a piece always holds a whole entry.
      pieceStart = offset;
      piece.resize(std::min(kPieceBytes, entriesBytes - offset));
      file.Read(segment.mDataOffset + kDirectoryHeaderBytes + offset, piece.data(), piece.size(),
                "the subblock directory");
    }
    std::string problem;
    // The size passed is what the piece still holds, so an entry that runs past the directory's
    // end is reported, not read beyond the buffer.
    const uint64_t length = ParseEntry(piece.data() + (offset - pieceStart),
                                       pieceStart + piece.size() - offset, entries[i], problem);
    if (length == 0)
      throw std::runtime_error(file.GetPath() + " is damaged: subblock directory entry " +
                               std::to_string(i) + " " + problem);
    offset += length;
  }
  return entries;
}
