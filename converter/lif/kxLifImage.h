#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kxImageSource.h"
#include "kxLifMetadata.h"

// How one image element of a LIF file maps onto the converter's axes, and
// where each of its samples lies in its memory block. Spatial axes stay
// spatial (a scan without Y has one row; an XZY scan is a volume), the
// wavelength sweeps become channels after the file's own, and the tiles of a
// tile scan are placed in one mosaic by their stage positions, checked
// against their places in the scan's grid (kxCheckLifTileAxis).
class kxLifImage
{
public:
  // Where a tile lies in the mosaic, in pixels from its top left.
  struct cPlacement
  {
    uint64_t mX = 0;
    uint64_t mY = 0;
    // The tile's index in the file.
    uint64_t mTile = 0;
  };

  // Throws std::runtime_error naming what the element holds that cannot be
  // read (a pixel type, an axis, sizes its memory does not hold). `label`
  // names the image in warnings ("image \"scan\"").
  kxLifImage(const kxLifMetadata::cElement& element, const std::string& label);

  const kxImageGeometry& GetGeometry() const;
  // Metadata type name of the samples ("UInt8", "UInt16", "Float").
  const std::string& GetTypeName() const;
  // What the image's description warns of.
  const std::vector<std::string>& GetWarnings() const;
  // Bytes of the memory block that the image's samples reach.
  uint64_t GetStoredBytes() const;

  // Of one tile (the whole image when it has no tiles).
  uint64_t GetTileWidth() const;
  uint64_t GetTileHeight() const;
  // In the file's order, the later covering the earlier where they overlap;
  // every tile, however far from the others (kxTileSpread warns of those).
  const std::vector<cPlacement>& GetPlacements() const;
  bool IsMosaic() const;

  // Offset in the memory block of the first sample of row `row` of tile
  // `tile` in plane (t, c, z).
  uint64_t GetRowOffset(uint64_t t, uint64_t c, uint64_t z, uint64_t row, uint64_t tile) const;
  // Bytes from one sample of a row to the next, and from a row to the next.
  uint64_t GetSampleStride() const;
  uint64_t GetRowStride() const;

private:
  // The pixel type of every channel, which must be one; returns the bytes
  // of a sample.
  uint32_t ReadSampleType(const kxLifMetadata::cElement& element);
  // The channels with their offsets and names: a colour image's samples in
  // red, green, blue order, and one channel per wavelength of a sweep.
  // Returns the largest offset of a channel.
  uint64_t ListChannels(const kxLifMetadata::cElement& element);
  void PlaceTiles(const kxLifMetadata::cElement& element, const std::string& label);
  // Each tile's stage position in pixels, unrounded.
  std::vector<std::pair<double, double>> GetStagePixels(const kxLifMetadata::cElement& element) const;
  // Mends `pixels` where a tile's stage position and grid place disagree;
  // returns the warnings that say so.
  std::vector<std::string> CheckTileRecords(const kxLifMetadata::cElement& element,
                                            std::vector<std::pair<double, double>>& pixels,
                                            const std::string& label) const;
  // False, placing nothing, when a position is not finite or too far out.
  bool PlaceByPositions(const kxLifMetadata::cElement& element, const std::string& label);

  kxImageGeometry mGeometry;
  std::string mTypeName;
  std::vector<std::string> mWarnings;
  uint64_t mStoredBytes = 0;
  uint64_t mTileWidth = 0;
  uint64_t mTileHeight = 1;
  std::vector<cPlacement> mPlacements;
  // Offset of each output channel: its file channel and wavelengths.
  std::vector<uint64_t> mChannelOffsets;
  uint64_t mStrideX = 0;
  uint64_t mStrideY = 0;
  uint64_t mStrideZ = 0;
  uint64_t mStrideT = 0;
  uint64_t mStrideTile = 0;
};
