#pragma once

#include <cstdint>
#include <string>
#include <vector>

// The text header of an ICS file: its first two bytes are the field and the
// line separator, then lines of a category, keys and values. Only what
// places and types the samples is kept; the rest is ignored.
class kxIcsHeader
{
public:
  // Parses `text`, the file's first bytes (at most the whole header). Throws
  // std::runtime_error with a one-line reason when a line that places the
  // samples is malformed.
  explicit kxIcsHeader(const std::string& text);

  std::string mVersion;
  // "layout order": "bits" then the axes, fastest first.
  std::vector<std::string> mOrder;
  // "layout sizes", one per order entry (bits first).
  std::vector<uint64_t> mSizes;
  uint32_t mSignificantBits = 0;
  // "integer", "real" or "complex".
  std::string mFormat = "integer";
  bool mSigned = false;
  // "uncompressed", "gzip" or "compress".
  std::string mCompression = "uncompressed";
  // "representation byte_order": 1 marks the least significant byte; empty
  // when the header does not say.
  std::vector<int32_t> mByteOrder;
  // "parameter scale" and "parameter units", one per order entry; empty when
  // the header has none.
  std::vector<double> mScale;
  std::vector<std::string> mUnits;
  // "source file" and "source offset" of the single-file form.
  std::string mSourceFile;
  uint64_t mSourceOffset = 0;
  bool mHasSourceOffset = false;
  // The byte after the "end" line, where the single-file form's samples
  // start; 0 without one.
  uint64_t mEnd = 0;
};
