#include "kxCziFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxReadFileAt.h"
#include "kxRegularFile.h"

namespace
{
// Bytes fetched into the window at once.
constexpr uint64_t kWindowBytes = 64ull << 10;
// Reads this large (pixels) go to the file directly: through the window,
// rows of tiles read in turn would each refill it.
constexpr uint64_t kDirectBytes = 4ull << 10;
} // namespace

kxCziFile::kxCziFile(const std::string& path) : mPath(path)
{
  mDescriptor = kxRegularFile::Open(path, &mSize);
  if (mDescriptor < 0)
    throw std::runtime_error(errno == EINVAL ? path + " is not a regular file"
                                             : path + " cannot be opened: " + std::strerror(errno));
}

kxCziFile::kxCziFile(const uint8_t* data, uint64_t size) : mPath("memory"), mData(data), mSize(size)
{
}

kxCziFile::~kxCziFile()
{
  if (mDescriptor >= 0)
    close(mDescriptor);
}

const std::string& kxCziFile::GetPath() const
{
  return mPath;
}

uint64_t kxCziFile::GetSize() const
{
  return mSize;
}

void kxCziFile::CheckRange(uint64_t offset, uint64_t size, const std::string& what) const
{
  if (offset > mSize || size > mSize - offset)
    throw std::runtime_error(mPath + " is cut short: " + what + " at byte " + std::to_string(offset) +
                             " ends beyond the file's " + std::to_string(mSize) + " bytes");
}

void kxCziFile::ReadShared(uint64_t offset, void* target, uint64_t size, const std::string& what) const
{
  CheckRange(offset, size, what);
  if (size == 0)
    return;
  if (mData)
    std::memcpy(target, mData + offset, size);
  else
    ReadDirect(offset, static_cast<uint8_t*>(target), size, what);
}

void kxCziFile::Read(uint64_t offset, void* target, uint64_t size, const std::string& what)
{
  if (mData || size >= kDirectBytes)
  {
    ReadShared(offset, target, size, what);
    return;
  }
  CheckRange(offset, size, what);
  auto* bytes = static_cast<uint8_t*>(target);
  if (size == 0)
    return;
  if (offset < mWindowStart || offset + size > mWindowStart + mWindowLength)
  {
    mWindow.resize(kWindowBytes);
    mWindowLength = 0;
    const uint64_t length = std::min(kWindowBytes, mSize - offset);
    ReadDirect(offset, mWindow.data(), length, what);
    mWindowStart = offset;
    mWindowLength = length;
  }
  std::memcpy(bytes, mWindow.data() + (offset - mWindowStart), size);
}

void kxCziFile::ReadDirect(uint64_t offset, uint8_t* target, uint64_t size, const std::string& what) const
{
  const int64_t count = kxReadFileAt(mDescriptor, offset, target, size);
  if (count < 0)
    throw std::runtime_error(mPath + " cannot be read: " + what + ": " + std::strerror(errno));
  // Shorter than when it was opened.
  if (static_cast<uint64_t>(count) < size)
    throw std::runtime_error(mPath + " is cut short: " + what + " at byte " + std::to_string(offset));
}

kxCziFile::cSegment kxCziFile::ReadSegment(uint64_t offset, const std::string& id,
                                           const std::string& what)
{
  uint8_t header[kSegmentHeaderBytes];
  Read(offset, header, sizeof(header), what);
  cSegment segment;
  segment.mId.assign(reinterpret_cast<const char*>(header),
                     strnlen(reinterpret_cast<const char*>(header), 16));
  if (segment.mId != id)
    throw std::runtime_error(mPath + " is damaged: " + what + " at byte " + std::to_string(offset) +
                             " is not a " + id + " segment");
  const uint64_t allocated = kxByteReader::Load<uint64_t>(header + 16);
  const uint64_t used = kxByteReader::Load<uint64_t>(header + 24);
  segment.mDataOffset = offset + kSegmentHeaderBytes;
  segment.mDataSize = used != 0 ? used : allocated;
  if (segment.mDataOffset > mSize || segment.mDataSize > mSize - segment.mDataOffset)
    throw std::runtime_error(mPath + " is cut short: " + what + " at byte " + std::to_string(offset) +
                             " ends beyond the file's " + std::to_string(mSize) + " bytes");
  return segment;
}
