#include "kxGzipStream.h"

#include <algorithm>
#include <stdexcept>

#include "kxRawFile.h"

namespace
{
constexpr uint64_t kChunkBytes = 1ull << 20;
} // namespace

kxGzipStream::kxGzipStream(std::shared_ptr<const kxRawFile> file, uint64_t start)
  : mFile(std::move(file)), mStart(start),
    // A small stream is read at once into a buffer of its size.
    mInput(std::min(kChunkBytes, mFile->GetSize() > start ? mFile->GetSize() - start : 1))
{
  Restart();
}

kxGzipStream::~kxGzipStream()
{
  if (mOpen)
    inflateEnd(&mStream);
}

void kxGzipStream::Restart()
{
  if (mOpen)
    inflateEnd(&mStream);
  mStream = z_stream{};
  // 16 + window bits: a gzip wrapper.
  if (inflateInit2(&mStream, 16 + MAX_WBITS) != Z_OK)
    throw std::runtime_error("cannot start decompressing");
  mOpen = true;
  mFileOffset = mStart;
  mPosition = 0;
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
      const uint64_t count = mFile->ReadSome(mFileOffset, mInput.size(), mInput.data());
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
    const uInt wanted = static_cast<uInt>(std::min(size, target ? uint64_t(1) << 30 : mDropped.size()));
    mStream.next_out = out;
    mStream.avail_out = wanted;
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
    size -= produced;
    if (target)
      target += produced;
  }
}

void kxGzipStream::Read(uint64_t offset, uint64_t size, uint8_t* target)
{
  if (offset < mPosition)
    Restart();
  Inflate(offset - mPosition, nullptr);
  Inflate(size, target);
}
