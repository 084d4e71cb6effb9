#pragma once

#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "kxImageSource.h"
#include "kxNd2Layout.h"

class kxNd2File;

// One XY position of an ND2 file. Uncompressed frames are read band by
// band, the rows of all channels in one read; compressed frames are
// inflated whole and the most recent kept within a budget, since every
// channel of a frame is asked for in turn.
class kxNd2ImageSource : public kxImageSource
{
public:
  // What the inflated frames kept between reads take together.
  static constexpr uint64_t kFrameBudgetBytes = 64ull << 20;

  kxNd2ImageSource(std::unique_ptr<kxNd2File> file, const kxNd2Layout& layout, uint64_t position);
  ~kxNd2ImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  void ReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                void* target) override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;

private:
  struct cFrame
  {
    uint64_t mIndex = 0;
    std::vector<uint8_t> mData;
  };

  // Where the pixels of `frame` begin, after its time stamp.
  uint64_t LocatePixels(uint64_t frame);
  const std::vector<uint8_t>& Inflate(uint64_t frame);

  std::unique_ptr<kxNd2File> mFile;
  kxNd2Layout mLayout;
  uint64_t mPosition;
  kxImageGeometry mGeometry;
  // Pixel offsets of the frames found so far, 0 for one not yet located.
  std::vector<uint64_t> mPixelOffsets;
  std::vector<uint8_t> mRows;
  std::vector<uint8_t> mCompressed;
  // Most recently used first.
  std::list<cFrame> mFrames;
};
