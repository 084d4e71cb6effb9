#pragma once

#include <array>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "kxImageSource.h"
#include "kxLruCache.h"

class kxTiffBandCache;
class kxTiffDecodeBatch;
class kxTiffImageSource;
struct kxTiffImageModel;

// A numbered file series read through its layout: each member file fills
// one block of the image at its position; positions without a member read
// as zeros.
class kxSeriesImageSource : public kxImageSource
{
public:
  // Throws std::runtime_error with the conversion's reason when the layout
  // is invalid or its files do not form one image. `input` gives the voxel
  // sizes; `warn` hears about empty and doubly filled positions.
  kxSeriesImageSource(const std::string& input, const std::string& layoutText,
                      const kxWarningCallback& warn);
  ~kxSeriesImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  // Bounded by one file's band cache, whatever the number of members.
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;
  // Those of all members, which share one band cache.
  cDecodeCounts GetDecodeCounts() const override;
  // Bytes of the decoded bands and row buffers held now, of all members.
  uint64_t GetHeldBytes() const;

private:
  // The members' sources at their block positions, sharing one band cache
  // that holds a row of `rowOfBlocks` blocks at least.
  void AddMembers(const std::map<std::array<uint64_t, 5>, const kxTiffImageModel*>& positions,
                  uint64_t rowOfBlocks);
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  // Decodes the compressed bands of the members that a batch of reads
  // crosses on `run`, then reads them.
  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  // Keeps the files and buffers of the most recently read members and
  // closes the others: a series may have more members than a process may
  // open files.
  kxTiffImageSource& Use(kxTiffImageSource& member);
  // Plans the members' bands that `read` crosses into `batch`; false when
  // they do not all fit.
  bool PlanDecode(const cRowRead& read, kxTiffDecodeBatch& batch);

  kxImageGeometry mGeometry;
  // Block sizes X, Y, Z, C, T.
  std::array<uint64_t, 5> mBlock{};
  // The decoded bands of all members, within one budget, and the member that
  // decodes the largest band.
  std::shared_ptr<kxTiffBandCache> mCache;
  const kxTiffImageSource* mWidestMember = nullptr;
  // Members whose files and buffers are kept at most.
  uint64_t mMaxOpenMembers = 1;
  // Block position to member.
  std::map<std::array<uint64_t, 5>, std::unique_ptr<kxTiffImageSource>> mMembers;
  // Members whose files and buffers may be held; the one given up closes.
  using cOpenMembers = kxLruCache<kxTiffImageSource*, kxTiffImageSource*>;
  cOpenMembers mOpenMembers;
  std::vector<uint8_t> mRowBuffer;
};
