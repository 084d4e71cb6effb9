#include "kxNd2ImageSource.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <unordered_set>

#include "kxBlockDecoder.h"
#include "kxNd2File.h"

namespace
{
// Each frame begins with its acquisition time, a double.
constexpr uint64_t kStampBytes = 8;

std::string FrameName(uint64_t frame)
{
  return "ImageDataSeq|" + std::to_string(frame) + "!";
}

// zlib never grows data by more than this; a longer stream is damage.
uint64_t GetCompressedLimit(uint64_t frameBytes)
{
  return frameBytes + frameBytes / 8 + (1u << 20);
}

template <typename T>
void PickComponent(const uint8_t* row, uint32_t components, uint32_t component, uint64_t width,
                   uint8_t* target)
{
  const T* in = reinterpret_cast<const T*>(row) + component;
  T* out = reinterpret_cast<T*>(target);
  for (uint64_t x = 0; x < width; ++x)
    std::memcpy(out + x, in + x * components, sizeof(T));
}

// `frames` frames' bytes, at most `most`.
uint64_t GetFramesBytes(uint64_t frames, uint64_t frameBytes, uint64_t most)
{
  return frameBytes != 0 && frames > most / frameBytes ? most : frames * frameBytes;
}

// A time point's frames, within the bounds of the budget, and no more than
// the position's frames: a small file keeps no floor it cannot fill.
uint64_t GetFrameBudgetBytes(uint64_t planes, uint64_t frames, uint64_t frameBytes)
{
  const uint64_t most = kxNd2ImageSource::kMaxFrameBudgetBytes;
  const uint64_t timePoint = GetFramesBytes(planes, frameBytes, most);
  const uint64_t all = GetFramesBytes(frames, frameBytes, most);
  return std::min(std::clamp(timePoint, kxNd2ImageSource::kFrameBudgetBytes, most), all);
}
} // namespace

// One frame of a block: the reads it serves, and where its pixels come
// from: a kept frame (mKept), or its stored bytes inflated into a frame
// being kept (mInto) or else into the slot's buffer.
struct kxNd2ImageSource::cTask
{
  uint64_t mFrame = 0;
  std::vector<std::size_t> mReads;
  const uint8_t* mKept = nullptr;
  uint8_t* mInto = nullptr;
  uint64_t mStart = 0;
  uint64_t mStored = 0;
};

// A block of reads: a task for each frame they cross, in the order the
// workers take them, and the frames inflated that join the kept ones once
// every task has succeeded.
struct kxNd2ImageSource::cPlan
{
  std::vector<cTask> mTasks;
  std::vector<std::size_t> mOrder;
  std::vector<std::pair<uint64_t, cFrame>> mFresh;
  // The most stored bytes of a task, and whether a frame is inflated into
  // a slot's buffer instead of one kept.
  uint64_t mStoredBytes = 1;
  bool mUnkept = false;
};

kxNd2ImageSource::kxNd2ImageSource(std::unique_ptr<kxNd2File> file, const kxNd2Layout& layout,
                                   uint64_t position)
  : mFile(std::move(file)), mLayout(layout), mPosition(position),
    mGeometry(layout.mImages.at(position).mGeometry),
    mFrameBudgetBytes(GetFrameBudgetBytes(mGeometry.mSizeZ, GetFrameCount(), layout.GetFrameBytes())),
    mFrames(mFrameBudgetBytes, SIZE_MAX,
            [this](cFrame&& frame) { mSpareFrames.push_back(std::move(frame.mData)); })
{
}

kxNd2ImageSource::~kxNd2ImageSource() = default;

const kxImageGeometry& kxNd2ImageSource::GetGeometry() const
{
  return mGeometry;
}

uint64_t kxNd2ImageSource::LocatePixels(uint64_t frame)
{
  if (frame < mPixelOffsets.size() && mPixelOffsets[frame] != 0)
    return mPixelOffsets[frame];
  const kxNd2ChunkMap::cEntry* entry = mFile->GetMap().FindFrame(frame);
  if (!entry)
    throw std::runtime_error("the chunk map has no frame " + std::to_string(frame));
  const uint64_t start = mFile->LocateData(*entry, FrameName(frame));
  const uint64_t pixels = (mLayout.mHeight - 1) * mLayout.mRowBytes +
                          mLayout.mWidth * mLayout.mComponents * mLayout.mBytesPerComponent;
  if (entry->mSize < kStampBytes || (!mLayout.mCompressed && entry->mSize - kStampBytes < pixels))
    throw std::runtime_error("frame " + std::to_string(frame) + " is shorter than its pixels");
  if (mPixelOffsets.size() <= frame)
    mPixelOffsets.resize(frame + 1, 0);
  mPixelOffsets[frame] = start + kStampBytes;
  return start + kStampBytes;
}

uint64_t kxNd2ImageSource::GetStoredBytes(uint64_t frame) const
{
  const uint64_t stored = mFile->GetMap().FindFrame(frame)->mSize - kStampBytes;
  if (stored > GetCompressedLimit(mLayout.GetFrameBytes()))
    throw std::runtime_error("compressed frame " + std::to_string(frame) +
                             " is longer than zlib makes one");
  return stored;
}

void kxNd2ImageSource::InflateInto(uint64_t frame, const uint8_t* compressed, uint64_t stored,
                                   uint8_t* target) const
{
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  if (!kxBlockDecoder::DecodeZlib(compressed, stored, target, frameBytes))
    throw std::runtime_error("compressed frame " + std::to_string(frame) +
                             " is damaged: it does not inflate to " + std::to_string(frameBytes) +
                             " bytes");
}

const uint8_t* kxNd2ImageSource::Inflate(uint64_t frame, uint64_t t)
{
  if (const cFrame* kept = mFrames.Find(frame))
    return kept->mData.get();
  const uint64_t start = LocatePixels(frame);
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  const uint64_t stored = GetStoredBytes(frame);
  mCompressed.resize(stored);
  mFile->Read(start, mCompressed.data(), stored);
  // The least recently used frame leaves its memory when the budget is spent.
  mFrames.MakeRoom(frameBytes);
  cFrame decoded{t, TakeFrameBuffer()};
  InflateInto(frame, mCompressed.data(), stored, decoded.mData.get());
  ++mDecodeCounts.mOnReadingThread;
  return mFrames.Insert(frame, std::move(decoded), frameBytes).mData.get();
}

std::runtime_error kxNd2ImageSource::NameFailure(const cRowRead& read,
                                                 const std::exception& failure) const
{
  // Counted from 1, as pages and images are in every text a user reads.
  return std::runtime_error(mFile->GetPath() + ": plane z " + std::to_string(read.mZ + 1) + ", c " +
                            std::to_string(read.mC + 1) + ", t " + std::to_string(read.mT + 1) +
                            " cannot be read: " + failure.what());
}

void kxNd2ImageSource::CopyRows(const uint8_t* rows, uint64_t c, uint64_t rowCount, void* target) const
{
  const uint64_t rowBytes = mLayout.mRowBytes;
  const uint64_t width = mLayout.mWidth;
  const uint32_t components = mLayout.mComponents;
  const uint32_t component = static_cast<uint32_t>(c);
  const uint64_t outRow = width * mLayout.mBytesPerComponent;
  uint8_t* out = static_cast<uint8_t*>(target);
  for (uint64_t r = 0; r < rowCount; ++r)
  {
    const uint8_t* row = rows + r * rowBytes;
    if (components == 1)
      std::memcpy(out + r * outRow, row, outRow);
    else if (mLayout.mBytesPerComponent == 1)
      PickComponent<uint8_t>(row, components, component, width, out + r * outRow);
    else if (mLayout.mBytesPerComponent == 2)
      PickComponent<uint16_t>(row, components, component, width, out + r * outRow);
    else
      PickComponent<uint32_t>(row, components, component, width, out + r * outRow);
  }
}

void kxNd2ImageSource::DoReadRows(uint64_t t, uint64_t c, uint64_t z, uint64_t firstRow,
                                  uint64_t rowCount, void* target)
{
  const uint64_t frame = mLayout.GetFrame(mPosition, t, z);
  const uint64_t rowBytes = mLayout.mRowBytes;
  const uint8_t* rows = nullptr;
  try
  {
    if (mLayout.mCompressed)
      rows = Inflate(frame, t) + firstRow * rowBytes;
    else
    {
      // Every channel's rows of the band in one read; the last row without
      // its padding, which the frame may not hold.
      const uint64_t bytes =
        (rowCount - 1) * rowBytes + mLayout.mWidth * mLayout.mComponents * mLayout.mBytesPerComponent;
      mRows.resize(bytes);
      mFile->Read(LocatePixels(frame) + firstRow * rowBytes, mRows.data(), bytes);
      rows = mRows.data();
    }
  }
  catch (const std::runtime_error& error)
  {
    throw NameFailure({t, c, z, firstRow, rowCount, target}, error);
  }
  CopyRows(rows, c, rowCount, target);
}

void kxNd2ImageSource::RunTask(const cTask& task, kxTaskSlots::cSlot& slot,
                               const std::vector<cRowRead>& reads)
{
  const uint8_t* pixels = task.mKept;
  if (!pixels)
  {
    uint8_t* into = task.mInto ? task.mInto : slot.mDecoded.data();
    try
    {
      mFile->Read(task.mStart, slot.mStored.data(), task.mStored);
      InflateInto(task.mFrame, slot.mStored.data(), task.mStored, into);
    }
    catch (const std::runtime_error& error)
    {
      throw NameFailure(reads[task.mReads.front()], error);
    }
    pixels = into;
  }
  for (std::size_t index : task.mReads)
  {
    const cRowRead& read = reads[index];
    CopyRows(pixels + read.mFirstRow * mLayout.mRowBytes, read.mC, read.mRowCount, read.mTarget);
  }
}

void kxNd2ImageSource::PlanTasks(const std::vector<cRowRead>& reads, cPlan& plan)
{
  std::unordered_map<uint64_t, std::size_t> taskOf;
  std::unordered_set<uint64_t> times;
  for (std::size_t k = 0; k < reads.size(); ++k)
  {
    const cRowRead& read = reads[k];
    if (read.mRowCount == 0)
      continue;
    const uint64_t frame = mLayout.GetFrame(mPosition, read.mT, read.mZ);
    times.insert(read.mT);
    auto inserted = taskOf.emplace(frame, plan.mTasks.size());
    if (inserted.second)
    {
      plan.mTasks.emplace_back();
      plan.mTasks.back().mFrame = frame;
    }
    plan.mTasks[inserted.first->second].mReads.push_back(k);
  }
  mFrames.EraseIf([&times](uint64_t, const cFrame& frame) { return times.count(frame.mT) == 0; });
}

void kxNd2ImageSource::PlanFrames(const std::vector<cRowRead>& reads, cPlan& plan)
{
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  uint64_t keptBytes = mFrames.GetBytes();
  for (std::size_t i = 0; i < plan.mTasks.size(); ++i)
  {
    cTask& task = plan.mTasks[i];
    const cRowRead& first = reads[task.mReads.front()];
    if (const cFrame* kept = mFrames.Find(task.mFrame))
    {
      task.mKept = kept->mData.get();
      plan.mOrder.push_back(i);
      continue;
    }
    try
    {
      task.mStart = LocatePixels(task.mFrame);
      task.mStored = GetStoredBytes(task.mFrame);
    }
    catch (const std::runtime_error& error)
    {
      throw NameFailure(first, error);
    }
    plan.mStoredBytes = std::max(plan.mStoredBytes, task.mStored);
    if (keptBytes + frameBytes <= std::max(mFrameBudgetBytes, frameBytes))
    {
      plan.mFresh.emplace_back(task.mFrame, cFrame{first.mT, TakeFrameBuffer()});
      task.mInto = plan.mFresh.back().second.mData.get();
      keptBytes += frameBytes;
    }
    else
      plan.mUnkept = true;
    // Frames to inflate before the kept ones, so that no worker is left
    // with one at the end.
    plan.mOrder.insert(plan.mOrder.begin(), i);
  }
}

void kxNd2ImageSource::DoReadBlock(const std::vector<cRowRead>& reads, const cRunner& run)
{
  if (!run || !mLayout.mCompressed)
  {
    kxImageSource::DoReadBlock(reads, run);
    return;
  }
  cPlan plan;
  PlanTasks(reads, plan);
  PlanFrames(reads, plan);
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  mSlots.Reserve(plan.mOrder.size(), plan.mStoredBytes, plan.mUnkept ? frameBytes : 0);
  mDecodeCounts.mOnWorkers +=
    mSlots.Run(run, plan.mOrder.size(), [&](std::size_t i, kxTaskSlots::cSlot& slot) {
      const cTask& task = plan.mTasks[plan.mOrder[i]];
      RunTask(task, slot, reads);
      return task.mKept == nullptr;
    });
  // The first inflated the most recently used, as the tasks were planned.
  for (auto frame = plan.mFresh.rbegin(); frame != plan.mFresh.rend(); ++frame)
    mFrames.Insert(frame->first, std::move(frame->second), frameBytes);
}

std::unique_ptr<uint8_t[]> kxNd2ImageSource::TakeFrameBuffer()
{
  if (mSpareFrames.empty())
    return std::unique_ptr<uint8_t[]>(new uint8_t[mLayout.GetFrameBytes()]);
  std::unique_ptr<uint8_t[]> buffer = std::move(mSpareFrames.back());
  mSpareFrames.pop_back();
  return buffer;
}

kxImageSource::cDecodeCounts kxNd2ImageSource::GetDecodeCounts() const
{
  return mDecodeCounts;
}

uint64_t kxNd2ImageSource::GetFrameCount() const
{
  uint64_t frames = 0;
  return __builtin_mul_overflow(mGeometry.mSizeZ, mGeometry.mSizeT, &frames) ? UINT64_MAX : frames;
}

uint64_t kxNd2ImageSource::GetReadMemoryBound(uint64_t rowsPerRead) const
{
  if (!mLayout.mCompressed)
    return rowsPerRead * mLayout.mRowBytes;
  // The frames kept; the stored bytes and the frame ReadRows inflates
  // alone; a block's slots, a frame each, of the position's frames at most,
  // with a frame of their own only where the budget cannot keep them all.
  const uint64_t frameBytes = mLayout.GetFrameBytes();
  const uint64_t frames = GetFrameCount();
  const uint64_t stored = std::min(mFile->GetMap().GetLargestFrame(), GetCompressedLimit(frameBytes));
  const bool keepsAll = GetFramesBytes(frames, frameBytes, UINT64_MAX) <= mFrameBudgetBytes;
  return std::max(mFrameBudgetBytes, frameBytes) + frameBytes + stored +
         kxTaskSlots::GetBound(kMaxSlots, kScratchBytes, stored + (keepsAll ? 0 : frameBytes), frames);
}
