#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "kxCziDirectory.h"

class kxCziFile;
struct kxCziMetadata;

// Decides which of the two records of a subblock to believe: its entry in
// the subblock directory and the copy of that entry in the subblock's own
// header. One bit damaged in either makes them disagree, and neither copy
// can tell which of them is right. Witnesses that are neither copy decide,
// in this order:
// - the directory's other entries: a record that gives its tile the plane
//   and tile of another entry, or an index beyond every other entry and
//   the metadata's sizes, is damaged; one that fills the one hole of its
//   plane (a tile every other plane has) is right;
// - the tile's other subblocks (its M index): its other planes and its
//   pyramid levels lie where it lies;
// - the bytes of its pixels: an uncompressed subblock holds exactly its
//   stored size's pixels;
// - the plane's other tiles: tiles of a mosaic share rows and columns and
//   size;
// - the image size the metadata declares;
// - the pyramid type both copies give: a subblock stored smaller than its
//   size is a pyramid level only where the writer says so.
// Where a witness decides for the header, its copy restores the record and
// the image warns naming the witness; where one decides for the directory,
// nothing is said. Where none decides, the directory's record stands and
// the image warns that the two records disagree, naming both.
class kxCziEntryJudge
{
public:
  using cEntry = kxCziDirectory::cEntry;

  // Where a subblock's pixels lie in the file.
  struct cLocation
  {
    uint64_t mOffset = 0;
    uint64_t mSize = 0;
  };

  // The subblocks' headers, each read once: where each one's pixels lie,
  // and, kept only where they differ from the directory, their copies of
  // the entry.
  struct cHeads
  {
    // By entry; empty where the header cannot be read.
    std::vector<cLocation> mLocations;
    // The entries whose header cannot be read, ascending, with the reason
    // ("… is damaged: …", "… is cut short: …").
    std::vector<std::pair<uint32_t, std::string>> mProblems;
    // Of those, the entries whose subblock the end of the file cuts through
    // or comes before, ascending.
    std::vector<uint32_t> mCut;
    // The entries whose header's copy differs from them, ascending.
    std::vector<std::pair<uint32_t, cEntry>> mCopies;
  };

  enum class cWitness
  {
    kNone,
    kDirectory,
    kTilePlanes,
    kPixelBytes,
    kPlaneTiles,
    kDeclaredSize,
    kPyramidType
  };

  enum class cOutcome
  {
    // The header's copy is used, borne out by the witness.
    kRestored,
    // No witness decides: the directory's record is used, told.
    kDisagree,
    // The entry leads to a subblock that holds another entry's record: which
    // subblock holds this one's pixels is unknown.
    kUnknownTile
  };

  struct cVerdict
  {
    uint32_t mEntry = 0;
    cOutcome mOutcome = cOutcome::kDisagree;
    cWitness mWitness = cWitness::kNone;
    cEntry mDirectory;
    cEntry mHeader;
  };

  // Reads the header of every entry's subblock, in the file's order, each
  // in one read of its own.
  static cHeads ReadHeads(kxCziFile& file, const std::vector<cEntry>& entries);
  // Judges the entries whose headers' copies differ by the witnesses:
  // applies the verdicts to `entries` and returns them, of the entries
  // whose copies differ in what reading uses, ascending.
  static std::vector<cVerdict> Judge(std::vector<cEntry>& entries, const cHeads& heads,
                                     const kxCziMetadata& metadata);
  // The warning or the refusal of `verdict`: "a tile's recorded position
  // was damaged and is restored from the file's second record: subblock 2
  // lies at x 0, y 0, 640 x 640 as its own header says and its tile's
  // other planes bear out, not at x 262144, y 0, 640 x 640".
  static std::string Describe(const cVerdict& verdict);
  // "x 0, y 0, 546 x 440 stored 544 x 440" (the stored size only where it
  // differs).
  static std::string DescribePlace(const cEntry& entry);
  // Whether the entry is stored at its size (a full-resolution subblock) or
  // smaller by one pyramid step (a power of 2 or of 3) along both axes.
  static bool HasPlausibleShape(const cEntry& entry);
};
