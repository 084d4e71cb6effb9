#include "kxGzipStream.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "kxRawFile.h"

namespace
{
constexpr uint64_t kChunkBytes = 1ull << 20;
} // namespace

kxGzipStream::kxGzipStream(std::shared_ptr<const kxRawFile> file, uint64_t start, uint64_t size)
  : mFile(std::move(file)), mStart(start),
    mStep(std::max(kMinStepBytes, (size + kMaxCheckpoints - 1) / kMaxCheckpoints)),
    // A small stream is read at once into a buffer of its size.
    mInput(std::min(kChunkBytes, mFile->GetSize() > start ? mFile->GetSize() - start : 1))
{
  Restart();
}

kxGzipStream::~kxGzipStream()
{
  if (mOpen)
    inflateEnd(&mStream);
  for (std::unique_ptr<cCheckpoint>& checkpoint : mCheckpoints)
    inflateEnd(&checkpoint->mState);
}

void kxGzipStream::Restart()
{
  if (mOpen)
    inflateEnd(&mStream);
  mOpen = false;
  mStream = z_stream{};
  // 16 + window bits: a gzip wrapper.
  if (inflateInit2(&mStream, 16 + MAX_WBITS) != Z_OK)
    throw std::runtime_error("cannot start decompressing");
  mOpen = true;
  mFileOffset = mStart;
  mPosition = 0;
  mEnded = false;
}

void kxGzipStream::Resume(const cCheckpoint& checkpoint)
{
  if (mOpen)
    inflateEnd(&mStream);
  mOpen = false;
  if (inflateCopy(&mStream, const_cast<z_stream*>(&checkpoint.mState)) != Z_OK)
    throw std::runtime_error("cannot resume decompressing");
  mOpen = true;
  // The input at the checkpoint was consumed up to mFileOffset.
  mStream.next_in = nullptr;
  mStream.avail_in = 0;
  mFileOffset = checkpoint.mFileOffset;
  mPosition = checkpoint.mPosition;
  mEnded = false;
}

void kxGzipStream::Inflate(uint64_t size, uint8_t* target)
{
  while (size > 0)
  {
    if (mEnded)
      throw std::runtime_error(mFile->GetPath() + ": the compressed data ends after " +
                               std::to_string(mPosition) + " bytes");
    if (mStream.avail_in == 0)
    {
      const uint64_t count = mFile->ReadSome(mFileOffset, mInput.data(), mInput.size());
      mFileOffset += count;
      mStream.next_in = mInput.data();
      mStream.avail_in = static_cast<uInt>(count);
    }
    const bool feedEnded = mStream.avail_in == 0;
    uint8_t* out = target;
    if (!target)
    {
      mDropped.resize(std::min(size, kChunkBytes));
      out = mDropped.data();
    }
    // Stops at the next checkpoint not yet kept.
    const bool keeps = mCheckpoints.size() < kMaxCheckpoints;
    const uint64_t checkpoint = (mCheckpoints.size() + 1) * mStep;
    uint64_t wanted = std::min(size, target ? uint64_t(1) << 30 : mDropped.size());
    if (keeps && mPosition < checkpoint)
      wanted = std::min(wanted, checkpoint - mPosition);
    mStream.next_out = out;
    mStream.avail_out = static_cast<uInt>(wanted);
    const int result = inflate(&mStream, Z_NO_FLUSH);
    const uint64_t produced = wanted - mStream.avail_out;
    if (result == Z_STREAM_END)
      mEnded = true;
    else if (result != Z_OK && !(result == Z_BUF_ERROR && produced > 0))
      throw std::runtime_error(mFile->GetPath() + ": damaged compressed data after " +
                               std::to_string(mPosition) + " bytes");
    else if (produced == 0 && feedEnded)
      mEnded = true;
    mPosition += produced;
    mInflated += produced;
    size -= produced;
    if (target)
      target += produced;
    if (keeps && mPosition == checkpoint && !mEnded)
    {
      auto kept = std::make_unique<cCheckpoint>();
      if (inflateCopy(&kept->mState, &mStream) != Z_OK)
        throw std::bad_alloc();
      kept->mPosition = mPosition;
      kept->mFileOffset = mFileOffset - mStream.avail_in;
      mCheckpoints.push_back(std::move(kept));
    }
  }
}

void kxGzipStream::Read(uint64_t offset, uint64_t size, uint8_t* target)
{
  // The last checkpoint at or before `offset`, if it lies ahead of where
  // the stream is or the read goes back.
  const uint64_t below = std::min<uint64_t>(offset / mStep, mCheckpoints.size());
  if (below > 0 && (offset < mPosition || mCheckpoints[below - 1]->mPosition > mPosition))
    Resume(*mCheckpoints[below - 1]);
  else if (offset < mPosition)
    Restart();
  Inflate(offset - mPosition, nullptr);
  Inflate(size, target);
}

uint64_t kxGzipStream::GetInflatedBytes() const
{
  return mInflated;
}
