#include "kxGzipStream.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "kxRawFile.h"

namespace
{
constexpr uint64_t kChunkBytes = 1ull << 20;
// Input and dropped bytes of a read behind, on a worker among several.
constexpr uint64_t kBehindChunkBytes = 64ull << 10;
} // namespace

kxGzipStream::cCursor::~cCursor()
{
  Close();
}

void kxGzipStream::cCursor::Close()
{
  if (mOpen)
    inflateEnd(&mStream);
  mOpen = false;
}

kxGzipStream::kxGzipStream(std::shared_ptr<const kxRawFile> file, uint64_t start, uint64_t size)
  : mFile(std::move(file)), mStart(start), mSize(size),
    mStep(std::max(kMinStepBytes, (size + kMaxCheckpoints - 1) / kMaxCheckpoints)),
    // A small stream is read at once into a buffer of its size, and its
    // bytes passed over go at most its size at a time.
    mCursor(std::min(kChunkBytes, mFile->GetSize() > start ? mFile->GetSize() - start : 1),
            std::min(kChunkBytes, std::max<uint64_t>(1, size)))
{
  Restart(mCursor);
}

kxGzipStream::~kxGzipStream()
{
  for (std::unique_ptr<cCheckpoint>& checkpoint : mCheckpoints)
    inflateEnd(&checkpoint->mState);
}

void kxGzipStream::Restart(cCursor& cursor) const
{
  cursor.Close();
  cursor.mStream = z_stream{};
  // 16 + window bits: a gzip wrapper.
  if (inflateInit2(&cursor.mStream, 16 + MAX_WBITS) != Z_OK)
    throw std::runtime_error("cannot start decompressing");
  cursor.mOpen = true;
  cursor.mFileOffset = mStart;
  cursor.mPosition = 0;
  cursor.mEnded = false;
}

void kxGzipStream::Resume(cCursor& cursor, const cCheckpoint& checkpoint) const
{
  cursor.Close();
  // Copying reads the checkpoint only, so threads may copy one at once.
  if (inflateCopy(&cursor.mStream, const_cast<z_stream*>(&checkpoint.mState)) != Z_OK)
    throw std::runtime_error("cannot resume decompressing");
  cursor.mOpen = true;
  // The input at the checkpoint was consumed up to mFileOffset.
  cursor.mStream.next_in = nullptr;
  cursor.mStream.avail_in = 0;
  cursor.mFileOffset = checkpoint.mFileOffset;
  cursor.mPosition = checkpoint.mPosition;
  cursor.mEnded = false;
}

const kxGzipStream::cCheckpoint* kxGzipStream::FindCheckpoint(uint64_t offset) const
{
  const uint64_t below = std::min<uint64_t>(offset / mStep, mCheckpoints.size());
  return below > 0 ? mCheckpoints[below - 1].get() : nullptr;
}

void kxGzipStream::Inflate(cCursor& cursor, uint64_t size, uint8_t* target,
                           std::vector<std::unique_ptr<cCheckpoint>>* kept) const
{
  z_stream& stream = cursor.mStream;
  while (size > 0)
  {
    if (cursor.mEnded)
      throw std::runtime_error(mFile->GetPath() + ": the compressed data ends after " +
                               std::to_string(cursor.mPosition) + " bytes");
    if (stream.avail_in == 0)
    {
      const uint64_t count =
        mFile->ReadSome(cursor.mFileOffset, cursor.mInput.data(), cursor.mInput.size());
      cursor.mFileOffset += count;
      stream.next_in = cursor.mInput.data();
      stream.avail_in = static_cast<uInt>(count);
    }
    const bool feedEnded = stream.avail_in == 0;
    uint8_t* out = target;
    if (!target)
    {
      cursor.mDropped.resize(std::min(size, cursor.mDropBytes));
      out = cursor.mDropped.data();
    }
    // Stops at the next checkpoint not yet kept.
    const bool keeps = kept && kept->size() < kMaxCheckpoints;
    const uint64_t checkpoint = keeps ? (kept->size() + 1) * mStep : 0;
    uint64_t wanted = std::min(size, target ? uint64_t(1) << 30 : cursor.mDropped.size());
    if (keeps && cursor.mPosition < checkpoint)
      wanted = std::min(wanted, checkpoint - cursor.mPosition);
    stream.next_out = out;
    stream.avail_out = static_cast<uInt>(wanted);
    const int result = inflate(&stream, Z_NO_FLUSH);
    const uint64_t produced = wanted - stream.avail_out;
    if (result == Z_STREAM_END)
      cursor.mEnded = true;
    else if (result != Z_OK && !(result == Z_BUF_ERROR && produced > 0))
      throw std::runtime_error(mFile->GetPath() + ": damaged compressed data after " +
                               std::to_string(cursor.mPosition) + " bytes");
    else if (produced == 0 && feedEnded)
      cursor.mEnded = true;
    cursor.mPosition += produced;
    size -= produced;
    if (target)
      target += produced;
    if (keeps && cursor.mPosition == checkpoint && !cursor.mEnded)
    {
      auto point = std::make_unique<cCheckpoint>();
      if (inflateCopy(&point->mState, &stream) != Z_OK)
        throw std::bad_alloc();
      point->mPosition = cursor.mPosition;
      point->mFileOffset = cursor.mFileOffset - stream.avail_in;
      kept->push_back(std::move(point));
    }
  }
}

uint64_t kxGzipStream::InflateAt(cCursor& cursor, uint64_t offset, uint64_t size, uint8_t* target,
                                 std::vector<std::unique_ptr<cCheckpoint>>* kept) const
{
  const uint64_t from = cursor.mPosition;
  Inflate(cursor, offset - cursor.mPosition, nullptr, kept);
  Inflate(cursor, size, target, kept);
  return cursor.mPosition - from;
}

void kxGzipStream::Read(uint64_t offset, uint64_t size, uint8_t* target)
{
  // The last checkpoint at or before `offset`, if it lies ahead of where
  // the stream is or the read goes back.
  const cCheckpoint* checkpoint = FindCheckpoint(offset);
  if (checkpoint && (offset < mCursor.mPosition || checkpoint->mPosition > mCursor.mPosition))
    Resume(mCursor, *checkpoint);
  else if (offset < mCursor.mPosition)
    Restart(mCursor);
  mInflated += InflateAt(mCursor, offset, size, target, &mCheckpoints);
}

bool kxGzipStream::ReadBehind(uint64_t offset, uint64_t size, uint8_t* target) const
{
  if (mCheckpoints.empty() || offset + size > mCheckpoints.back()->mPosition)
    return false;
  cCursor cursor(kBehindChunkBytes, kBehindChunkBytes);
  if (const cCheckpoint* checkpoint = FindCheckpoint(offset))
    Resume(cursor, *checkpoint);
  else
    Restart(cursor);
  mInflatedBehind += InflateAt(cursor, offset, size, target, nullptr);
  return true;
}

uint64_t kxGzipStream::GetHeldBytes() const
{
  // zlib's state and window besides the buffers: 256 KiB at most. A
  // checkpoint is kept at each whole step the stream reaches.
  constexpr uint64_t kStateBytes = 256ull << 10;
  return mCursor.mInput.size() + mCursor.mDropBytes + kStateBytes +
         std::min(kMaxCheckpoints, mSize / mStep) * kCheckpointBytes;
}

uint64_t kxGzipStream::GetInflatedBytes() const
{
  return mInflated;
}

uint64_t kxGzipStream::GetInflatedBehindBytes() const
{
  return mInflatedBehind.load();
}
