#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

class kxCziFile;

// The subblock directory of a CZI file: one entry per subblock with its
// pixel type, compression, place in the file and dimension entries, read
// once in large reads without visiting any subblock.
class kxCziDirectory
{
public:
  // The non-spatial dimensions an entry may index, in kAxisNames' order.
  enum cAxis : uint8_t
  {
    kAxisC,
    kAxisZ,
    kAxisT,
    kAxisS,
    kAxisM,
    kAxisH,
    kAxisB,
    kAxisI,
    kAxisR,
    kAxisV,
    kAxisCount
  };
  static constexpr char kAxisNames[] = "CZTSMHBIRV";
  // The axes that make images of their own, in the order their names join.
  static constexpr cAxis kImageAxes[] = {kAxisS, kAxisV, kAxisI, kAxisR, kAxisB};

  struct cEntry
  {
    uint64_t mFilePosition = 0;
    int32_t mPixelType = 0;
    int32_t mCompression = 0;
    // Logical place and size on the canvas, and the stored size (smaller
    // for a pyramid level); a size the entry gives as zero or negative is 0.
    int64_t mX = 0;
    int64_t mY = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mStoredWidth = 0;
    uint32_t mStoredHeight = 0;
    // Start index of each axis, 0 where the entry does not name it.
    std::array<int32_t, kAxisCount> mIndex{};
    // The size and stored size of every axis but X and Y, mixed into one
    // number: no reading uses them, but a second copy of the entry is only
    // the same record where they agree.
    uint32_t mAxisSizes = 0;
    // 0 for a full-resolution subblock, else the kind of pyramid the
    // writer says the subblock is a level of.
    uint8_t mPyramidType = 0;

    // Stored at its size: a full-resolution subblock, not a pyramid level.
    bool IsWhole() const
    {
      return mWidth > 0 && mHeight > 0 && mStoredWidth == mWidth && mStoredHeight == mHeight;
    }
  };

  // Bytes of a subblock segment's fixed header before its copy of the entry:
  // metadata size, attachment size, data size.
  static constexpr uint64_t kSubblockFixedBytes = 16;
  // Bytes of an entry before its dimension entries, and of each of those.
  static constexpr uint64_t kEntryBytes = 32;
  static constexpr uint64_t kDimensionBytes = 20;
  // More dimension entries than any file has: the mark of a damaged entry.
  static constexpr uint32_t kMaxDimensions = 40;

  // Reads the directory segment at `position`. Throws std::runtime_error
  // naming the damage when an entry is malformed or lies outside the segment;
  // an empty size is no malformation but damage that the subblock's header
  // may mend (kxCziEntryJudge).
  static std::vector<cEntry> Read(kxCziFile& file, uint64_t position);
  // Parses one entry of `size` bytes at `bytes`; returns the bytes it takes,
  // 0 when it is malformed or longer than `size` (`problem` says why).
  static uint64_t ParseEntry(const uint8_t* bytes, uint64_t size, cEntry& entry, std::string& problem);
};
