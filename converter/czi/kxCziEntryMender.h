#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxCziDirectory.h"

class kxCziFile;

// Mends the place and size that a subblock's directory entry gives by the
// second copy of the entry that the subblock's own header holds. Where the
// two disagree and the header's is a copy of the same record, the copy that
// the file's other records bear out is used: its stored size matches the
// subblock's uncompressed pixel bytes, it is a whole tile or a pyramid level
// of one, the full-resolution subblocks with it fit the image size that the
// metadata declares, and it lies beside the other full-resolution subblocks
// of its image. A copy stored smaller than its size never beats a whole one
// that would be its plane's only full-resolution subblock; else a tie keeps
// the directory's copy.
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

  // How a subblock header's copy of an entry stands to the directory's.
  enum class cAgreement
  {
    // The same place and size.
    kSame,
    // The same record (pixel type, compression and every other dimension)
    // at another place or size: one copy is damaged, either may mend it.
    kOtherPlace,
    // Not a copy of the entry: it can bear out neither place.
    kOtherRecord
  };

  // The bounding box of full-resolution subblocks.
  struct cExtent
  {
    bool mEmpty = true;
    int64_t mLeft = 0;
    int64_t mTop = 0;
    int64_t mRight = 0;
    int64_t mBottom = 0;

    void Add(const cEntry& entry);
    // Whether the empty box, or `entry` within a tile's side of it (the
    // tile being the entry).
    bool IsBeside(const cEntry& entry) const;
  };

  // Which image and which plane of it (every dimension but the mosaic
  // index) each entry belongs to, numbered from 0.
  struct cMembers
  {
    std::vector<uint32_t> mImages;
    std::vector<uint32_t> mPlanes;
    uint32_t mImageCount = 0;
    uint32_t mPlaneCount = 0;
  };

  // `sizeX` and `sizeY`: the size the metadata declares, 0 where unknown.
  kxCziEntryMender(uint64_t sizeX, uint64_t sizeY);

  static cAgreement Compare(const cEntry& entry, const cEntry& head);
  // `entry` with the place and size (stored size too) of `head`.
  static cEntry WithPlaceOf(const cEntry& entry, const cEntry& head);
  // The members of `entries` taken as one image: each entry's plane from
  // its indices but the mosaic index.
  static cMembers GetPlanes(const std::vector<cEntry>& entries);
  // Whether the entry is stored at its size (a full-resolution subblock) or
  // smaller by one pyramid step (a power of 2 or of 3) along both axes.
  static bool HasPlausibleShape(const cEntry& entry);
  // Whether the full-resolution subblocks together span more than the
  // declared size.
  bool ExceedsDeclaredSize(const std::vector<cEntry>& entries) const;
  // Reads the headers of `suspects` (of `entries`, ascending) and finds the
  // entries whose place and size are to be mended, in the entries' order;
  // an unreadable header leaves its entry as it is.
  std::vector<cMend> Mend(kxCziFile& file, const std::vector<cEntry>& entries, const cMembers& members,
                          const std::vector<uint32_t>& suspects) const;
  // The warning of `mend`: "a tile's recorded position was damaged and is
  // restored from the file's second record: subblock 2 lies at x 0, y 0,
  // 640 x 640 as its own header says, not at x 262144, y 0, 640 x 640".
  static std::string Describe(const cMend& mend);
  // "x 0, y 0, 546 x 440 stored 544 x 440" (the stored size only where it
  // differs).
  static std::string DescribePlace(const cEntry& entry);

private:
  // How many of the checks `candidate` passes, its header giving
  // `dataBytes` of pixels, beside the full-resolution subblocks `all` of
  // the file and `image` of its image.
  int Score(const cEntry& candidate, uint64_t dataBytes, const cExtent& all, const cExtent& image) const;

  uint64_t mSizeX;
  uint64_t mSizeY;
};
