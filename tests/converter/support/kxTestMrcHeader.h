#pragma once

#include <cstdint>
#include <string>

// Builds the 1024-byte header of a small MRC or DV file in either byte order.
struct kxTestMrcHeader
{
  explicit kxTestMrcHeader(bool bigEndian);

  void Put32(uint32_t offset, int32_t value);
  void Put16(uint32_t offset, int16_t value);
  void PutFloat(uint32_t offset, float value);
  // Appends a sample of `bytes` bytes (from `value`'s first bytes in the
  // machine's order) in the header's byte order to `data`.
  void Append(std::string& data, const void* value, uint32_t bytes) const;

  bool mBigEndian;
  std::string mBytes;
};
