#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxCompressionAlgorithm.h"
#include "kxImageSource.h"
#include "kxVxfLevelPlan.h"
#include "kxVxfMetadata.h"

// Writes one image into a new .vxf file (HDF5): every resolution level built
// while the input streams in once, chunks cut, reduced and compressed on
// one pool of worker threads and stored pre-filtered one at a time, the metadata
// document last. Memory stays at one slab of a chunk's planes per level, in
// bands of rows where whole planes would not fit the slab budget, plus the
// chunks in flight, whatever the size of the input.
class kxVxfWriter
{
public:
  // Rows that Write asks of the source at a time.
  static constexpr uint64_t kRowsPerRead = 16;

  // Told of each chunk before it is stored: what it takes in the file, and
  // what the chunks stored so far take with it and held before they were
  // encoded (edge chunks whole), and what all chunks of the file hold.
  struct cStoring
  {
    uint64_t mChunkBytes = 0;
    uint64_t mBytes = 0;
    uint64_t mRawBytes = 0;
    uint64_t mRawBytesTotal = 0;
  };
  // Called before each chunk is stored, on the thread that stores it, one
  // call at a time; what it throws fails the write, and the chunk is not
  // stored.
  using cStoringCallback = std::function<void(const cStoring& storing)>;

  struct cSettings
  {
    // A code of kxVxfChunkCodec::IsCodeSupported.
    int32_t mCompression = kDefaultCompressionCode;
    // Workers of the one pool that cuts, reduces, compresses and stores.
    uint32_t mThreads = 1;
    // What the slabs of all levels may take together; planes too large for
    // it are read in bands of rows, down to a chunk's height.
    uint64_t mSlabBytes = 256ull << 20;
    // What reading the source holds at most (its GetReadMemoryBound for
    // kRowsPerRead rows), counted with the slabs in the memory check.
    uint64_t mSourceBytes = 0;
    // Where the image came from, for the metadata document.
    std::string mSourcePath;
    int64_t mImageIndex = 0;
    // What the converter warned of that is true of the output.
    std::vector<std::string> mWarnings;
    // None when empty.
    cStoringCallback mOnStoring;
  };

  struct cProgress
  {
    uint64_t mBandsRead = 0;
    uint64_t mBandsTotal = 0;
    uint64_t mChunksWritten = 0;
    uint64_t mChunksTotal = 0;
  };
  // Called often on the caller's thread; the callee limits its own rate.
  using cProgressCallback = std::function<void(const cProgress& progress)>;

  // Creates `path` exclusively (an existing file or link fails and is left
  // alone) with the levels of `geometry`, whose voxel sizes are the ones to
  // store. Throws kxFileException when the file cannot be created,
  // kxNotSupportedException for an unsupported compression code and
  // kxArgumentException for an empty or oversized image, and for one whose
  // slabs, chunks in flight and source, with what the process and its
  // threads need besides, do not fit under one of the memory limits of
  // kxMemoryLimits ("not enough memory: the conversion needs N MiB, ..."),
  // before the file is created.
  kxVxfWriter(const std::string& path, const kxImageGeometry& geometry, const cSettings& settings);
  // Fills `file`, an empty regular file that the caller created, keeps open
  // while writing and removes when this fails; `name` names it in errors
  // (the output as the user knows it).
  kxVxfWriter(int file, const std::string& name, const kxImageGeometry& geometry,
              const cSettings& settings);
  // Closes an incomplete file without finishing it; the caller removes it.
  ~kxVxfWriter();

  kxVxfWriter(const kxVxfWriter&) = delete;
  kxVxfWriter& operator=(const kxVxfWriter&) = delete;

  // Reads every row of `source` once (T, C order, then blocks of a chunk's
  // planes and bands of rows, in reads of kRowsPerRead rows),
  // writes all levels and the metadata and closes the file. Throws
  // kxFileIOException when writing fails and passes on the source's errors
  // and those of mOnStoring.
  void Write(kxImageSource& source, const cProgressCallback& progress);

private:
  class cImpl;
  std::unique_ptr<cImpl> mImpl;
};
