#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

// CZI files for the reader tests, written and walked without the reader's
// code: a subblock is its dimension entries, pixel type, compression and the
// bytes stored as its pixels.
struct kxCziTestSubblock
{
  struct cDimension
  {
    int32_t mStart = 0;
    int32_t mSize = 1;
    int32_t mStoredSize = 1;
  };
  // "X", "Y", "C", "Z", "T", "S", "M", "H", ...; X and Y always.
  std::map<std::string, cDimension> mDimensions;
  int32_t mPixelType = 1;
  int32_t mCompression = 0;
  std::string mData;

  int32_t Get(const std::string& axis) const
  {
    auto found = mDimensions.find(axis);
    return found == mDimensions.end() ? 0 : found->second.mStart;
  }
};

struct kxCziTestFile
{
  // Where one record of a file's subblock directory lies: its directory
  // entry and the copy in its subblock's header, each from the entry's
  // schema on (its dimension entries 32 bytes in, 20 bytes each).
  struct cRecord
  {
    uint64_t mEntryAt = 0;
    uint64_t mHeaderAt = 0;
    int32_t mDimensionCount = 0;
  };

  std::vector<kxCziTestSubblock> mSubblocks;
  std::string mXml;

  // The bytes of a CZI file: header, subblocks, metadata, directory.
  std::string Write() const;
  // The subblocks of the file at `path` in directory order, with their
  // stored bytes. Throws std::runtime_error on what it does not expect.
  static std::vector<kxCziTestSubblock> ReadSubblocks(const std::string& path);
  // The records of the CZI file `bytes` in directory order, and where its
  // directory's entry count lies.
  static std::vector<cRecord> FindRecords(const std::string& bytes);
  static uint64_t FindEntryCount(const std::string& bytes);
  // The pixels of a zstd0 or zstd1 subblock (low bytes and high bytes
  // interleaved again), decoded with libzstd.
  static std::string DecodeZstd(const kxCziTestSubblock& subblock, uint32_t sampleBytes);
  // The path of a sample of the shared CZI collection, and whether it is there.
  static std::string GetSample(const std::string& name);
  static bool HasSample(const std::string& name);
  static void Save(const std::string& path, const std::string& bytes);
  // A copy of sample `name` in a new sandbox folder, cut to its first `cut`
  // bytes (0: all), then `bytes` written at `at`; returns its path.
  static std::string SaveDamaged(const std::string& name, uint64_t cut, uint64_t at,
                                 const std::string& bytes);
  // A copy of sample `name` in a new sandbox folder `folder` whose
  // directory and subblock headers give the subblocks of scene `scene`
  // compression `compression`; returns its path.
  static std::string SaveWithSceneCompression(const std::string& name, const std::string& folder,
                                              int32_t scene, int32_t compression);
  // The text of the std::runtime_error `run` throws, "" when it returns.
  static std::string GetError(const std::function<void()>& run);
  // A subblock of `width` x `height` samples at (x, y) of `pixelType`.
  static kxCziTestSubblock MakeSubblock(int32_t x, int32_t y, int32_t width, int32_t height,
                                        const std::string& data, int32_t pixelType = 1);
};
