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

  enum class cType
  {
    Int16,
    Int32,
    Float32
  };
  // A word of the header (or the first of an array of them): its byte
  // offset and how it is stored.
  struct cField
  {
    uint32_t mOffset;
    cType mType;
  };

  // The words MRC and DV define alike; each format's own are in its source.
  // Columns, rows and sections.
  static constexpr cField kSize = {0, cType::Int32};
  static constexpr cField kMode = {12, cType::Int32};
  // Samples along X, Y and Z.
  static constexpr cField kSampling = {28, cType::Int32};
  // The cell's lengths along X, Y and Z.
  static constexpr cField kCell = {40, cType::Float32};
  // The cell axes of columns, rows and sections.
  static constexpr cField kAxes = {64, cType::Int32};
  // Bytes of the extended header after this one.
  static constexpr cField kExtendedBytes = {92, cType::Int32};

  // Reads the header of `file`; throws std::runtime_error when the file is
  // shorter than a header or its sizes or extended header are out of range.
  kxMrcHeader(const kxRawFile& file, bool bigEndian);

  // Element `index` of an Int16 or Int32 field.
  int32_t GetInt(const cField& field, uint32_t index = 0) const;
  // Element `index` of a Float32 field.
  float GetFloat(const cField& field, uint32_t index = 0) const;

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

  // True when the Int16 `field` of the first bytes `head` is `value` in
  // either byte order; `bigEndian` tells which.
  static bool HasInt16(const std::string& head, const cField& field, int16_t value, bool& bigEndian);
  // True when the first bytes `head` hold positive sizes and a known mode in
  // the byte order given: a sniff's tag alone may occur in any file.
  static bool HasPlausibleSizes(const std::string& head, bool bigEndian);

private:
  std::array<uint8_t, kBytes> mBytes{};
};
