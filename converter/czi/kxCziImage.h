#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kxCziDirectory.h"
#include "kxCziEntryJudge.h"
#include "kxImageDescription.h"

class kxCziDocument;
class kxCziFile;

// One image of a CZI file: a scene, view, illumination, rotation or B index
// of its own, its tiles composed on the scene's bounding box and its raw
// detector phases as channels after their channel (C0H0, C0H1, ...).
struct kxCziImage
{
  kxImageDescription mDescription;
  // Why the image cannot be read, naming the compression or pixel type and
  // the image; "" when it can.
  std::string mRefusal;
  // The canvas position of the image's first row and column.
  int64_t mOriginX = 0;
  int64_t mOriginY = 0;
  int32_t mPixelType = 0;
  // Samples of a stored pixel: 3 for BGR, else 1.
  uint32_t mSamples = 1;
  // Bytes of one stored sample.
  uint32_t mSampleBytes = 1;
  // The image's (C, H) pairs; each holds mSamples output channels.
  uint64_t mChannelPairs = 1;
  // With planes only: the image's subblocks, in the file's order, as
  // judged, where each one's pixels lie, why those of a subblock cannot be
  // found (by its number among them, ascending), and the numbers among them
  // of each stored plane ((t * pairs + pair) * sizeZ + z).
  std::vector<kxCziDirectory::cEntry> mEntries;
  std::vector<kxCziEntryJudge::cLocation> mLocations;
  std::vector<std::pair<uint32_t, std::string>> mProblems;
  // How many of its subblocks the file ends before the end of.
  uint64_t mCutSubblocks = 0;
  std::vector<std::vector<uint32_t>> mPlanes;

  // The full-resolution images of `document`, read from `file`; with
  // `withPlanes`, each keeps its subblocks (for reading, not describing).
  // Pyramid subblocks (stored smaller than their extent) are left out.
  // Every subblock's header is read, and where its copy of the entry
  // disagrees with the directory the judge (kxCziEntryJudge) decides which
  // holds, the image warning of a restored record or of a disagreement
  // nothing decides; an image whose tiles spread wide (kxTileSpread) keeps
  // them all and warns. An image of no full-resolution subblock left, or
  // with a subblock whose record is lost, keeps its place, refused with the
  // reason.
  static std::vector<kxCziImage> Arrange(const kxCziDocument& document, kxCziFile& file, bool withPlanes);
  // Elements of a plane's row of `width` pixels.
  uint64_t GetRowBytes(uint64_t width) const;
};
