#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The seam between the converter's readers and its .vxf writer: one image of
// an input (or of a numbered file series), read once in bands of rows.
// Readers turn every supported pixel layout into one of the element types
// below (float64 into float32, RGB into three uint8 channels, 1-bit into
// uint8 0/1), in the machine's byte order.

enum class kxElementType : int32_t
{
  UInt8,
  UInt16,
  UInt32,
  Int8,
  Int16,
  Int32,
  Float32
};

struct kxImageChannel
{
  // "" when the file gives no name.
  std::string mName;
  // "#RRGGBB", "" when the file gives no colour.
  std::string mColor;
};

struct kxImageGeometry
{
  uint64_t mSizeX = 0;
  uint64_t mSizeY = 0;
  uint64_t mSizeZ = 1;
  uint64_t mSizeC = 1;
  uint64_t mSizeT = 1;
  kxElementType mType = kxElementType::UInt8;
  // Micrometres; 0 where the file does not say.
  double mVoxelSizeX = 0;
  double mVoxelSizeY = 0;
  double mVoxelSizeZ = 0;
  // Seconds; 0 where the file does not say.
  double mTimeIncrementSeconds = 0;
  // mSizeC entries.
  std::vector<kxImageChannel> mChannels;
  // Format display name ("TIFF", "ImageJ TIFF", "OME-TIFF", "TIFF (series)", ...).
  std::string mFormat;
  // Every file the image is read from, in ascending byte order.
  std::vector<std::string> mFiles;
};

class kxImageSource
{
public:
  // Rows [mFirstRow, mFirstRow + mRowCount) of plane (mT, mC, mZ) into mTarget.
  struct cRowRead
  {
    uint64_t mT = 0;
    uint64_t mC = 0;
    uint64_t mZ = 0;
    uint64_t mFirstRow = 0;
    uint64_t mRowCount = 0;
    void* mTarget = nullptr;
  };
  // Calls task(i) once for each i below count, spread over other threads and
  // the calling one, and returns when all have ended; rethrows the first
  // exception of a task.
  using cRunner = std::function<void(std::size_t count, const std::function<void(std::size_t)>& task)>;
  // Compressed blocks decoded so far (TIFF's strips and tiles, CZI's
  // subblocks, ND2's frames, a gzip stream's groups of reads behind its
  // last checkpoint): on a runner's threads, and on the reading thread
  // where those threads could have decoded them but did not (a block they
  // refused, or one read without a runner). mBlocks names them, plural.
  struct cDecodeCounts
  {
    uint64_t mOnWorkers = 0;
    uint64_t mOnReadingThread = 0;
    const char* mBlocks = "compressed blocks";
  };

  virtual ~kxImageSource() = default;

  virtual const kxImageGeometry& GetGeometry() const = 0;

  // Copies rows [firstRow, firstRow + rowCount) of plane (t, c, z) into
  // `target`, rowCount * mSizeX elements, tightly packed. Throws
  // std::runtime_error with a one-line reason when the file cannot be read,
  // and kOutsideText for a request outside the geometry.
  void ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount, void* target);

  // Reads every request as ReadRows would, failing at the first that
  // fails; requests outside the geometry fail before any is read.
  void ReadBlock(const std::vector<cRowRead>& reads, const cRunner& run);

  // The most memory that reading holds at once, between and during calls
  // of ReadRows or ReadBlock of up to `rowsPerRead` rows each: caches, row
  // buffers and decoding buffers, stored bytes fetched but not yet decoded.
  // 0 for a source that holds nothing.
  virtual uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const;

  // Nothing for a source that decodes no blocks on a runner. Every source
  // that does counts here, so that a conversion's log and the tests see
  // which road its blocks took.
  virtual cDecodeCounts GetDecodeCounts() const;

  // The reason a request outside the geometry fails with, at its start.
  static const char* const kOutsideText;

protected:
  // ReadRows of a request inside the geometry, of one row at least.
  virtual void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                          void* target) = 0;
  // ReadBlock of requests inside the geometry. A source that decodes what
  // it reads may decode on `run`; by default the requests are read one
  // after another on the calling thread.
  virtual void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run);
};

// Reports a condition the conversion survives (zero-filled series positions,
// duplicate positions); one line of text.
using kxWarningCallback = std::function<void(const std::string& text)>;

// Bytes per element of `type`.
uint32_t kxGetElementSize(kxElementType type);
