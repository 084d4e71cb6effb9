/*
 * Reads byte ranges of one file and throws before touching any that would pass its end. Requests
 * of 4096 bytes or more go straight to the file, while smaller ones are copied from a window that
 * is refilled from the requested offset on a miss. ReadSegment fetches its header through that
 * window and leaves the checks to ParseSegment. Read changes the window, so threads must not call
 * it on one object at the same time.
 */
#include "kxCziFile.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"

namespace
{
// Bytes fetched into the window at once.
constexpr uint64_t kWindowBytes = 64ull << 10;
// Reads this large (pixels) go to the file directly: through the window,
// rows of tiles read in turn would each refill it.
constexpr uint64_t kDirectBytes = 4ull << 10;
} // namespace

kxCziFile::kxCziFile(const std::string& path) : mFile(path)
{
}

const std::string& kxCziFile::GetPath() const
{
  return mFile.GetPath();
}

uint64_t kxCziFile::GetSize() const
{
  return mFile.GetSize();
}

void kxCziFile::CheckRange(uint64_t offset, uint64_t size, const std::string& what) const
{
  // Subtracting instead of adding avoids overflow when a damaged offset or size is huge. In a file
  // of 100 bytes, 20 bytes at 90 fail because only 10 remain.
  if (offset > GetSize() || size > GetSize() - offset)
    throw std::runtime_error(GetPath() + " is cut short: " + what + " at byte " + std::to_string(offset) +
                             " ends beyond the file's " + std::to_string(GetSize()) + " bytes");
}

void kxCziFile::ReadShared(uint64_t offset, void* target, uint64_t size, const std::string& what) const
{
  CheckRange(offset, size, what);
  if (size == 0)
    return;
  mFile.Read(offset, target, size);
}

void kxCziFile::Prefetch(uint64_t offset, uint64_t size) const
{
  mFile.Prefetch(offset, size);
}

void kxCziFile::Read(uint64_t offset, void* target, uint64_t size, const std::string& what)
{
  if (size >= kDirectBytes)
  {
    ReadShared(offset, target, size, what);
    return;
  }
  CheckRange(offset, size, what);
  auto* bytes = static_cast<uint8_t*>(target);
  if (size == 0)
    return;
  // The whole request must lie in the window; a partial overlap refills it.
  if (offset < mWindowStart || offset + size > mWindowStart + mWindowLength)
  {
    mWindow.resize(kWindowBytes);
    // Marks the window empty first, so a read that throws cannot leave overwritten bytes counted
    // as valid.
    mWindowLength = 0;
    // Near the file's end the window is shorter, but still covers the request, which was checked
    // against the file and is below 4096 bytes.
    const uint64_t length = std::min(kWindowBytes, GetSize() - offset);
    mFile.Read(offset, mWindow.data(), length);
    mWindowStart = offset;
    mWindowLength = length;
  }
  std::memcpy(bytes, mWindow.data() + (offset - mWindowStart), size);
}

kxCziFile::cSegment kxCziFile::ReadSegment(uint64_t offset, const std::string& id,
                                           const std::string& what)
{
  uint8_t header[kSegmentHeaderBytes];
  Read(offset, header, sizeof(header), what);
  return ParseSegment(header, offset, id, what);
}

kxCziFile::cSegment kxCziFile::ParseSegment(const uint8_t* header, uint64_t offset, const std::string& id,
                                            const std::string& what) const
{
  cSegment segment;
  // An id that fills all 16 bytes has no terminating zero, so the length is bounded.
  segment.mId.assign(reinterpret_cast<const char*>(header),
                     strnlen(reinterpret_cast<const char*>(header), 16));
  if (segment.mId != id)
    throw std::runtime_error(GetPath() + " is damaged: " + what + " at byte " + std::to_string(offset) +
                             " is not a " + id + " segment");
  kxByteReader sizes(header, kSegmentHeaderBytes);
  const uint64_t allocated = sizes.Read<uint64_t>(16);
  const uint64_t used = sizes.Read<uint64_t>(24);
  sizes.Check(GetPath() + " is damaged: " + what + " at byte " + std::to_string(offset));
  segment.mDataOffset = offset + kSegmentHeaderBytes;
  segment.mDataSize = used != 0 ? used : allocated;
  if (segment.mDataOffset > GetSize() || segment.mDataSize > GetSize() - segment.mDataOffset)
    throw std::runtime_error(GetPath() + " is cut short: " + what + " at byte " + std::to_string(offset) +
                             " ends beyond the file's " + std::to_string(GetSize()) + " bytes");
  return segment;
}
