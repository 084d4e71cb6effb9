#pragma once

#include <cstdint>
#include <string>

#include "kxImageSource.h"

// Whether a .vxf file fits in the free space of its folder, decided before
// the conversion writes anything: one that cannot fit fails at once rather
// than when the disk is full, which for a large image comes after a long
// while. Space that runs out later all the same (other writers, a quota)
// still fails the write cleanly.
class kxOutputSpace
{
public:
  kxOutputSpace() = delete;

  // The least the file of `geometry` at compression `code` takes: the
  // chunks of every level, edge chunks whole as they are stored; for a
  // compressing code what its greatest ratio leaves of them (deflate
  // 1032:1, LZ4 255:1). A bound and no estimate: images compress very
  // differently, and a check against an estimate would refuse conversions
  // that fit. 0 for an empty image.
  static uint64_t GetLeastBytes(const kxImageGeometry& geometry, int32_t code);

  // The least that chunks holding `rawBytes` take at compression `code`:
  // what its greatest ratio leaves of them, all of them for the raw code.
  static uint64_t GetLeastStoredBytes(uint64_t rawBytes, int32_t code);

  // The bytes this process may still write on the file system of `folder`
  // (an open handle, O_PATH will do): the superuser may use the blocks
  // reserved for it too. The largest value when the system does not tell.
  static uint64_t GetFreeBytes(int folder);

  // Throws kxNoSpaceException "not enough free space in FOLDER: the output
  // needs at least N, M are free" when `needed` exceeds `free`.
  static void Check(uint64_t needed, uint64_t free, const std::string& folder);

  // "512 bytes", "1.5 KiB", ... "16.0 EiB": one decimal, rounded up or down.
  static std::string FormatBytes(uint64_t bytes, bool roundUp);
};
