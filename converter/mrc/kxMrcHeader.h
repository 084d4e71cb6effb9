#pragma once

#include <array>
#include <cstdint>
#include <string>

class kxRawFile;

// The 1024-byte header that MRC files start with and DV files inherit: the
// words both define alike, read in the file's byte order. The formats differ
// in the words after the extended header's length (the "MAP " tag and the
// machine stamp of MRC, the DV id and the wave table of DV), which each
// reads through the accessors.
class kxMrcHeader
{
public:
  static constexpr uint64_t kBytes = 1024;

  // Reads the header of `file`; throws std::runtime_error when the file is
  // shorter than a header or its sizes or extended header are out of range.
  kxMrcHeader(const kxRawFile& file, bool bigEndian);

  int32_t GetInt32(uint32_t offset) const;
  int16_t GetInt16(uint32_t offset) const;
  float GetFloat(uint32_t offset) const;

  // Columns, rows and sections as stored.
  std::array<uint64_t, 3> mSize = {0, 0, 0};
  int32_t mMode = 0;
  // Samples along the cell's X, Y and Z.
  std::array<int32_t, 3> mSampling = {0, 0, 0};
  // The cell's lengths along X, Y and Z (MRC: Å over the samples; DV: the
  // pixel spacing in µm).
  std::array<float, 3> mCell = {0, 0, 0};
  // The cell axis (1 X, 2 Y, 3 Z) of columns, rows and sections.
  std::array<int32_t, 3> mAxes = {0, 0, 0};
  // The first sample's byte, after the extended header.
  uint64_t mDataOffset = kBytes;
  bool mBigEndian = false;

  // True when the 16-bit word at `offset` of the first bytes `head` is `value`
  // in either byte order; `bigEndian` tells which.
  static bool HasInt16(const std::string& head, uint32_t offset, int16_t value, bool& bigEndian);
  // True when the first bytes `head` hold positive sizes and a known mode in
  // the byte order given: a sniff's tag alone may occur in any file.
  static bool HasPlausibleSizes(const std::string& head, bool bigEndian);

private:
  std::array<uint8_t, kBytes> mBytes{};
};
