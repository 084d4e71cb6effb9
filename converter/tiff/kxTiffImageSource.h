#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <tuple>
#include <vector>

#include "kxImageSource.h"
#include "kxLruCache.h"
#include "kxTiffBandCache.h"
#include "kxTiffDecodeBatch.h"
#include "kxTiffImageModel.h"

class kxTiffFile;

// Reads the planes of one described image. Uncompressed strips are read
// from the file row band by row band as asked, so even a strip that holds a
// whole plane costs no more memory than the band. Other strips and tile rows
// are decoded once into a small cache of row bands, so reading a plane band
// by band (or the channels of an RGB page one after another) decodes each
// strip once. Memory stays bounded: at most a few bands and open files are
// kept.
class kxTiffImageSource : public kxImageSource
{
public:
  // Where the image lies in a larger one whose planes errors name (a member
  // of a file series): its first plane on Z, C and T and the larger image's
  // sizes. All sizes 0 for an image of its own.
  struct cPlacement
  {
    uint64_t mFirstZ = 0;
    uint64_t mFirstC = 0;
    uint64_t mFirstT = 0;
    uint64_t mSizeZ = 0;
    uint64_t mSizeC = 0;
    uint64_t mSizeT = 0;
  };

  // With a band cache of its own.
  explicit kxTiffImageSource(kxTiffImageModel model);
  // Keeps its decoded bands in `cache`, shared with other readers.
  kxTiffImageSource(kxTiffImageModel model, std::shared_ptr<kxTiffBandCache> cache,
                    const cPlacement& placement);
  ~kxTiffImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  using kxImageSource::ReadBlock;
  // A read of one of several readers.
  struct cSourceRead
  {
    kxTiffImageSource* mSource = nullptr;
    cRowRead mRead;
  };
  // Reads `reads` of one or more readers that share a band cache (the
  // members of a series) as ReadBlock reads those of one, in batches of
  // `limitBytes`; a reader is passed through `use` before it is asked
  // anything, so that the caller may keep its files open meanwhile.
  static void ReadBlock(const std::vector<cSourceRead>& reads, const cRunner& run, uint64_t limitBytes,
                        const std::function<kxTiffImageSource&(kxTiffImageSource&)>& use);
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;
  // Those of its band cache, shared with the other members of a series.
  cDecodeCounts GetDecodeCounts() const override;
  // The bound with `openFiles` files open, each keeping a stored band: the
  // members of a series share one cache, and several keep their files open.
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead, uint64_t openFiles) const;
  // Adds to `batch` the bands that `read` needs, that are neither kept nor
  // planned and that decode on any thread, with their stored bytes; false,
  // adding nothing, when they do not fit the batch. Reads that fail plan
  // nothing: reading them names the failure. With `doneRows` (a mark per
  // row of the read), a band that lies within the read and whose rows are
  // the target's elements as they are decodes straight into the target and
  // marks its rows once decoded.
  bool PlanDecode(const cRowRead& read, kxTiffDecodeBatch& batch, uint8_t* doneRows = nullptr);
  // The batch limit for this reader's cache.
  uint64_t GetBatchLimitBytes() const;
  // Closes the open files, with libtiff's buffers, and gives back the row
  // buffers; reading opens the files again. Decoded bands stay in the cache
  // until it evicts them.
  void Close();
  // Bytes of the decoded bands in the cache and of the row buffers.
  uint64_t GetHeldBytes() const;

  // Bytes of the largest band a page of `model` decodes into: a strip, or a
  // row of tiles no taller than the image (rounded up to whole tiles).
  static uint64_t GetMaxBandBytes(const kxTiffImageModel& model);

private:
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  // Decodes the compressed bands of as many reads at a time as a batch
  // holds on `run`, then reads them.
  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  struct cPageLayout;
  struct cOpenFile;
  struct cSpans;

  // The spans ReadBlock plans and reads, the whole ones found first read.
  static cSpans GatherSpans(const std::vector<cSourceRead>& reads, const cRunner& run,
                            const std::function<kxTiffImageSource&(kxTiffImageSource&)>& use);

  cOpenFile& OpenFile(uint32_t file);
  // The layout of the page that `read` reads, with its file, page number and
  // sample within the page; null when the read cannot be located or the
  // page cannot be selected (reading then says why).
  const cPageLayout* LocatePage(const cRowRead& read, cOpenFile*& file, uint64_t& page, uint32_t& sample);
  void GoToPage(cOpenFile& file, uint64_t page);
  // The layout of `page`, checked against the image: `samples` per pixel
  // and its element type.
  const cPageLayout& SelectPage(cOpenFile& file, uint64_t page, uint32_t samples);
  const cPageLayout& ReadPageLayout(cOpenFile& file, uint64_t page);
  const kxTiffBandCache::cBand& GetBand(cOpenFile& file, uint64_t page, const cPageLayout& layout,
                                        uint32_t sample, uint64_t row);
  // Decode the band from its first row on through libtiff: through its RGBA
  // reader, tile by tile, or its strip; throw cUndecodable with `failure`.
  void ReadRgbaBand(cOpenFile& file, const cPageLayout& layout, kxTiffBandCache::cBand& band,
                    const std::string& failure) const;
  void ReadTiledBand(cOpenFile& file, const cPageLayout& layout, uint32_t samplePlane,
                     kxTiffBandCache::cBand& band, const std::string& failure) const;
  void ReadStripBand(cOpenFile& file, const cPageLayout& layout, uint32_t samplePlane, uint64_t bandIndex,
                     kxTiffBandCache::cBand& band, const std::string& failure) const;
  // The stored strip or tiles of band `bandIndex` into `job`, their bytes
  // added to `bytes`; none where one does not look like a block of the
  // job's size.
  static void FindPieces(TIFF* tiff, const cPageLayout& layout, uint32_t samplePlane, uint64_t bandIndex,
                         kxTiffDecodeBatch::cJob& job, uint64_t& bytes);
  // Where strip `strip` of `page` begins, its wrapped offset carried on.
  uint64_t GetStripOffset(TIFF* tiff, uint64_t page, uint32_t strip, int& error) const;
  // True when the uncompressed rows of `layout` are the target's elements as
  // stored, so that they are read straight into it.
  bool IsStoredInPlace(const cOpenFile& file, const cPageLayout& layout) const;
  void ReadStoredRows(cOpenFile& file, const cPageLayout& layout, uint32_t sample, uint64_t firstRow,
                      uint64_t rowCount, uint8_t* target);
  // Rows of `page` decoded through the band cache into `out`; throws
  // cUndecodable where libtiff cannot decode a band.
  void ReadBandRows(cOpenFile& file, uint64_t page, const cPageLayout& layout, uint32_t sample,
                    uint64_t firstRow, uint64_t rowCount, uint8_t* out);
  void ReadRawRows(uint64_t plane, uint32_t sample, uint64_t firstRow, uint64_t rowCount,
                   uint8_t* target);
  // Errors in the plane numbers of the placement: plane (z, c, t) of this
  // image is missing; the input ends at `plane` (in the model's order),
  // whose first channel is `c`.
  std::string MissingPlane(uint64_t z, uint64_t c, uint64_t t, const std::string& reason) const;
  std::runtime_error InputEnds(uint64_t plane, uint64_t z, uint64_t c, uint64_t t,
                               const std::string& path) const;

  kxTiffImageModel mModel;
  uint32_t mElementSize;
  cPlacement mPlacement;
  // Open files by index, at most kMaxOpenFiles.
  kxLruCache<uint32_t, std::unique_ptr<cOpenFile>> mFiles;
  std::shared_ptr<kxTiffBandCache> mCache;
  uint32_t mCacheReader = 0;
  // Stored rows of raw planes, before conversion.
  std::vector<uint8_t> mRawRows;
  // Uncompressed rows last read, before conversion: by file, page, sample
  // plane, first row and row count.
  using cStoredKey = std::tuple<uint32_t, uint64_t, uint32_t, uint64_t, uint64_t>;
  std::vector<uint8_t> mStoredRows;
  cStoredKey mStoredKey;
  bool mStoredValid = false;
};
