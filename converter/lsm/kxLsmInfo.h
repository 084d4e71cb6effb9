#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kxImageSource.h"

// What the converter takes from an LSM file's CZ_LSMINFO record (TIFF tag
// 34412): the scan's sizes, its calibration and the channels' names and
// colours, which the record points to elsewhere in the file.
struct kxLsmInfo
{
  // Reads up to `size` bytes at absolute `offset` of the file into
  // `target`; returns the count read (fewer at the end of the file).
  using cRead = std::function<uint64_t(uint64_t offset, void* target, uint64_t size)>;

  uint64_t mSizeX = 0;
  uint64_t mSizeY = 0;
  uint64_t mSizeZ = 0;
  uint64_t mSizeC = 0;
  uint64_t mSizeT = 0;
  // Metres as stored; the Z size of a single plane is a placeholder.
  double mVoxelSizeX = 0;
  double mVoxelSizeY = 0;
  double mVoxelSizeZ = 0;
  uint16_t mScanType = 0;
  // Seconds; 0 when the record gives none.
  double mTimeInterval = 0;
  // Seconds since the scan began, one per time point when stored.
  std::vector<double> mTimeStamps;
  // mSizeC entries when the record names the channels, else empty; a
  // channel without a name or colour keeps "".
  std::vector<kxImageChannel> mChannels;
  // The answer's warnings for parts of the record that point outside the
  // file or hold nonsense: what is left out, then why.
  std::vector<std::string> mLost;

  // The record in `record` (the tag's bytes). Throws std::runtime_error when
  // it is no LSM record or its sizes are unusable.
  static kxLsmInfo Parse(const uint8_t* record, uint64_t size, const cRead& read);
};
