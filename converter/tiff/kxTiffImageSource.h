#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "kxImageSource.h"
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
  explicit kxTiffImageSource(kxTiffImageModel model);
  ~kxTiffImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  void ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount, void* target) override;
  // Closes the open files; they are opened again when read.
  void CloseFiles();

private:
  struct cPageLayout;
  struct cBand;
  struct cOpenFile;

  cOpenFile& OpenFile(uint32_t file);
  void GoToPage(cOpenFile& file, uint64_t page);
  // The layout of `page`, checked against the image: `samples` per pixel
  // and its element type.
  const cPageLayout& SelectPage(cOpenFile& file, uint64_t page, uint32_t samples);
  const cPageLayout& ReadPageLayout(cOpenFile& file, uint64_t page);
  const cBand& GetBand(cOpenFile& file, uint64_t page, const cPageLayout& layout, uint32_t sample, uint64_t row);
  void ReadStoredRows(cOpenFile& file, const cPageLayout& layout, uint32_t sample, uint64_t firstRow,
                      uint64_t rowCount, uint8_t* target);
  void ReadRawRows(uint64_t plane, uint32_t sample, uint64_t firstRow, uint64_t rowCount, uint8_t* target);

  kxTiffImageModel mModel;
  uint32_t mElementSize;
  std::map<uint32_t, std::unique_ptr<cOpenFile>> mFiles;
  std::list<uint32_t> mFileUse;
  // Most recently used first; the index finds a band by file, page, sample
  // plane and first row.
  using cBandKey = std::tuple<uint32_t, uint64_t, uint32_t, uint64_t>;
  std::list<std::unique_ptr<cBand>> mBands;
  std::map<cBandKey, std::list<std::unique_ptr<cBand>>::iterator> mBandIndex;
  uint64_t mBandBytes = 0;
  // The last band evicted, reused for the next one: a fresh buffer per strip
  // costs an allocation and page faults on every band.
  std::unique_ptr<cBand> mSpareBand;
  // Stored rows of raw planes, before conversion.
  std::vector<uint8_t> mRawRows;
  // Uncompressed rows last read, before conversion: by file, page, sample
  // plane, first row and row count.
  using cStoredKey = std::tuple<uint32_t, uint64_t, uint32_t, uint64_t, uint64_t>;
  std::vector<uint8_t> mStoredRows;
  cStoredKey mStoredKey;
  bool mStoredValid = false;
};
