#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "kxImageSource.h"
#include "kxLruCache.h"
#include "kxNd2Layout.h"
#include "kxTaskSlots.h"

class kxNd2File;

// One XY position of an ND2 file. Uncompressed frames are read band by
// band, the rows of all channels in one read; compressed frames are
// inflated whole and kept within a budget, since every channel of a frame
// is asked for in turn.
//
// A block of reads inflates its frames on the runner's threads, a frame a
// task that reads its stored bytes, inflates them and places the rows of
// every read of the frame. The writer reads each channel of a time point
// over all its planes in turn: a block keeps the frames of its time points
// that fit in the budget, drops those of other time points, and inflates
// frames beyond the budget into the tasks' own buffers, so that the frames
// kept serve every channel instead of being pushed out by each pass.
// ReadRows alone inflates on the calling thread, the most recently used
// frames kept. Frames inflated on the runner's threads and alone count
// in the decode counts.
class kxNd2ImageSource : public kxImageSource
{
public:
  // What the inflated frames kept between reads take together: a time
  // point's frames, within these bounds, and never more than the
  // position's frames. A frame holds every channel, and the writer asks for
  // one channel of all the planes of a time point after another: a time
  // point kept whole inflates each frame once, where frames pushed out
  // would inflate again for every further channel.
  static constexpr uint64_t kFrameBudgetBytes = 64ull << 20;
  static constexpr uint64_t kMaxFrameBudgetBytes = 256ull << 20;
  // Buffers of a block's tasks (stored bytes, and a frame where it is not
  // kept): at most kMaxSlots, within kScratchBytes unless one alone needs
  // more.
  static constexpr uint64_t kMaxSlots = 16;
  static constexpr uint64_t kScratchBytes = 64ull << 20;

  kxNd2ImageSource(std::unique_ptr<kxNd2File> file, const kxNd2Layout& layout, uint64_t position);
  ~kxNd2ImageSource() override;

  const kxImageGeometry& GetGeometry() const override;
  uint64_t GetReadMemoryBound(uint64_t rowsPerRead) const override;
  cDecodeCounts GetDecodeCounts() const override;

private:
  void DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow, uint64_t rowCount,
                  void* target) override;
  void DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run) override;
  struct cFrame
  {
    uint64_t mT = 0;
    // GetFrameBytes() bytes, made without being filled.
    std::unique_ptr<uint8_t[]> mData;
  };
  struct cTask;
  struct cPlan;

  // Where the pixels of `frame` begin, after its time stamp.
  uint64_t LocatePixels(uint64_t frame);
  // The stored bytes of compressed `frame`, checked against what zlib makes.
  uint64_t GetStoredBytes(uint64_t frame) const;
  // Inflates `stored` bytes of `frame` into `target`, a frame's bytes.
  void InflateInto(uint64_t frame, const uint8_t* compressed, uint64_t stored, uint8_t* target) const;
  const uint8_t* Inflate(uint64_t frame, uint64_t t);
  // A frame's buffer: one a dropped frame left, else a new one.
  std::unique_ptr<uint8_t[]> TakeFrameBuffer();
  // Copies channel `c` of `rowCount` rows of a frame from `rows` on.
  void CopyRows(const uint8_t* rows, uint64_t c, uint64_t rowCount, void* target) const;
  void RunTask(const cTask& task, kxTaskSlots::cSlot& slot, const std::vector<cRowRead>& reads);
  // The steps of a block of reads on a runner: a task for each frame (the
  // kept frames of other time points dropped); where each task's pixels
  // come from.
  void PlanTasks(const std::vector<cRowRead>& reads, cPlan& plan);
  void PlanFrames(const std::vector<cRowRead>& reads, cPlan& plan);
  // The frames of this position (saturating).
  uint64_t GetFrameCount() const;
  // `failure` with the plane of `read` and the file named.
  std::runtime_error NameFailure(const cRowRead& read, const std::exception& failure) const;

  std::unique_ptr<kxNd2File> mFile;
  kxNd2Layout mLayout;
  uint64_t mPosition;
  kxImageGeometry mGeometry;
  uint64_t mFrameBudgetBytes;
  // Pixel offsets of the frames found so far, 0 for one not yet located.
  std::vector<uint64_t> mPixelOffsets;
  std::vector<uint8_t> mRows;
  std::vector<uint8_t> mCompressed;
  // The buffers of frames dropped, which the kept ones leave room for.
  std::vector<std::unique_ptr<uint8_t[]>> mSpareFrames;
  // By frame number, within mFrameBudgetBytes; frames given up leave their
  // buffers to mSpareFrames.
  kxLruCache<uint64_t, cFrame> mFrames;
  kxTaskSlots mSlots{kMaxSlots, kScratchBytes};
  cDecodeCounts mDecodeCounts{0, 0, "zlib frames"};
};
