#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxCziDirectory.h"

class kxCziFile;

// Mends the place and size that a subblock's directory entry gives by the
// second copy of the entry that the subblock's own header holds. Where the
// two disagree, the copy that the file's other records bear out is used: its
// stored size matches the subblock's uncompressed pixel bytes, it is a whole
// tile or a pyramid level of one, the full-resolution subblocks with it fit
// the image size that the metadata declares, and it lies beside the other
// full-resolution subblocks. A tie keeps the directory's copy.
class kxCziEntryMender
{
public:
  using cEntry = kxCziDirectory::cEntry;

  struct cMend
  {
    uint32_t mEntry = 0;
    // The directory's copy, and the one to use instead: the directory's
    // with the place and size of the header's.
    cEntry mDamaged;
    cEntry mMended;
  };

  // `sizeX` and `sizeY`: the size the metadata declares, 0 where unknown.
  kxCziEntryMender(uint64_t sizeX, uint64_t sizeY);

  // Whether the entry is stored at its size (a full-resolution subblock) or
  // smaller by one factor along both axes (a pyramid level).
  static bool HasPlausibleShape(const cEntry& entry);
  // Whether the full-resolution subblocks together span more than the
  // declared size.
  bool ExceedsDeclaredSize(const std::vector<cEntry>& entries) const;
  // Reads the headers of `suspects` (of `entries`, ascending) and finds the
  // entries whose place and size are to be mended, in the entries' order;
  // an unreadable header leaves its entry as it is.
  std::vector<cMend> Mend(kxCziFile& file, const std::vector<cEntry>& entries,
                          const std::vector<uint32_t>& suspects) const;
  // The warning of `mend`: "damaged directory entry mended: subblock 2 lies
  // at x 0, y 0, 640 x 640 as its own header says, not at x 262144, y 0,
  // 640 x 640".
  static std::string Describe(const cMend& mend);

private:
  struct cExtent;
  // How many of the checks `candidate` passes, its header giving
  // `dataBytes` of pixels, beside the full-resolution subblocks `others`.
  int Score(const cEntry& candidate, uint64_t dataBytes, const cExtent& others) const;

  uint64_t mSizeX;
  uint64_t mSizeY;
};
