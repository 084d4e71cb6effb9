/*
 * Serves reads from a file descriptor through one buffer and keeps state bits beside it. Read
 * takes what ReadBuffered can give, then lets ReadFromFile refill the buffer or bypass it; Get and
 * the line readers are built on Read. While the buffer holds unread bytes, the descriptor stands
 * ahead of the logical position by mBuffered, so Tell and relative seeks correct for that
 * difference. Fail and bad stay set until Clear or Close, and Seek and Tell refuse to work while
 * either is set.
 */
#include "kxInputFileStream64.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "kxFileTools.h"

namespace
{
// Reads until at least `wanted` bytes arrived, the file ended or an error
// came; a single system read delivers less than asked for from pipes and
// never more than about 2 GiB. Returns the bytes read, -1 on an error.
int64_t ReadAtLeast(int descriptor, char* memory, int64_t capacity, int64_t wanted)
{
  int64_t total = 0;
  while (total < wanted)
  {
    // Each call offers the whole remaining capacity, not just what is wanted: with 1 byte wanted
    // and 1 MiB offered, a read that yields 300 bytes ends the loop with 300.
    const ssize_t got = ::read(descriptor, memory + total, static_cast<size_t>(capacity - total));
    if (got < 0)
    {
      if (errno == EINTR)
        continue;
      return -1;
    }
    if (got == 0)
      break;
    total += got;
  }
  return total;
}
} // namespace

kxInputFileStream64::kxInputFileStream64() : mBuffer(new char[kBufferSize])
{
}

kxInputFileStream64::kxInputFileStream64(const kxString& path, std::ios_base::openmode mode)
  : kxInputFileStream64()
{
  Open(path, mode);
}

kxInputFileStream64::~kxInputFileStream64()
{
  if (IsOpen())
    ::close(mDescriptor);
}

void kxInputFileStream64::Open(const kxString& path, std::ios_base::openmode mode)
{
  if (IsOpen())
  {
    SetState(StateFail);
    return;
  }
  int descriptor = ::open(kxFileTools::ToFilesystemPath(path).c_str(), O_RDONLY | O_CLOEXEC);
  struct stat status;
  // A folder can be opened read-only on POSIX systems, so fstat on the opened descriptor has to
  // tell it apart.
  if (descriptor >= 0 && (::fstat(descriptor, &status) != 0 || S_ISDIR(status.st_mode)))
  {
    ::close(descriptor);
    descriptor = -1;
  }
  mDescriptor = descriptor;
  EmptyBuffer();
  if (descriptor < 0)
    SetState(StateFail);
}

void kxInputFileStream64::Close()
{
  if (!IsOpen())
  {
    SetState(StateFail);
    return;
  }
  ::close(mDescriptor);
  mDescriptor = -1;
  mState = 0;
  EmptyBuffer();
}

bool kxInputFileStream64::IsOpen() const
{
  return mDescriptor >= 0;
}

void kxInputFileStream64::Read(char* destination, int64_t n)
{
  if (!IsOpen())
  {
    SetState(StateBad);
    return;
  }
  mLastCount = 0;
  int64_t delivered = ReadBuffered(destination, n);
  const int64_t missing = n - delivered;
  if (missing > 0)
  {
    // The buffer is used up here, so a descriptor at the end means that nothing is left; bytes
    // already delivered still count.
    if (IsAtEndOfFile())
    {
      SetState(StateEndOfFile | StateFail);
    }
    else
    {
      const int64_t got = ReadFromFile(destination + delivered, missing);
      if (got < 0)
        return;
      delivered += got;
    }
  }
  mLastCount = delivered;
}

int64_t kxInputFileStream64::ReadFromFile(char* destination, int64_t missing)
{
  int64_t got = 0;
  if (missing <= kBufferSize)
  {
    EmptyBuffer();
    // Asks for a full buffer though `missing` bytes suffice: if 10 are missing and 4096 arrive, 10
    // are copied out, mReadPosition becomes 10 and mBuffered 4086.
    got = ReadAtLeast(mDescriptor, mBuffer.get(), kBufferSize, missing);
    if (got >= 0)
    {
      mBufferFilled = got;
      const int64_t taken = std::min(got, missing);
      std::memcpy(destination, mBuffer.get(), static_cast<size_t>(taken));
      mReadPosition = taken;
      mBuffered = got - taken;
      got = taken;
    }
  }
  else
  {
    // The buffer was used up before; a direct read leaves it invalid.
    EmptyBuffer();
    got = ReadAtLeast(mDescriptor, destination, missing, missing);
  }
  if (got < 0)
  {
    SetState(StateBad);
    return -1;
  }
  if (got < missing)
  {
    SetState(StateFail);
    if (got == 0 || IsAtEndOfFile())
      SetState(StateEndOfFile);
  }
  return got;
}

int64_t kxInputFileStream64::ReadBuffered(char* destination, int64_t n)
{
  // The lower bound 0 keeps a negative n from becoming a huge size in memcpy.
  const int64_t count = std::max<int64_t>(0, std::min(mBuffered, n));
  std::memcpy(destination, mBuffer.get() + mReadPosition, static_cast<size_t>(count));
  mReadPosition += count;
  mBuffered -= count;
  return count;
}

int64_t kxInputFileStream64::ReadRaw(char* memory, int64_t size)
{
  const int64_t got = IsOpen() ? ReadAtLeast(mDescriptor, memory, size, size) : -1;
  if (got < 0)
  {
    SetState(StateBad);
    return -1;
  }
  mLastCount = got;
  return got;
}

int32_t kxInputFileStream64::Get()
{
  unsigned char byte = 0;
  // Read returns without touching mLastCount when no file is open; an old 1 would then pass for a
  // delivered byte.
  mLastCount = 0;
  Read(reinterpret_cast<char*>(&byte), 1);
  // As unsigned, so that a byte 0xFF is not mistaken for the end of file.
  return mLastCount == 1 ? byte : -1;
}

void kxInputFileStream64::GetLine(char* array, int64_t n)
{
  const int32_t saved = mState;
  // Cleared so that IsFailed below reports this call's reads alone; the old bits are added back at
  // the end.
  mState = 0;
  if (n < 1)
  {
    mLastCount = 0;
    mState = saved | StateFail;
    return;
  }
  int64_t stored = 0;
  int64_t bytesRead = 0;
  bool lineEnd = false;
  while (bytesRead < n)
  {
    char character = 0;
    Read(&character, 1);
    if (IsFailed())
      break;
    ++bytesRead;
    if (character == '\n')
    {
      lineEnd = true;
      break;
    }
    array[stored++] = character;
  }
  // The end of the file after some characters is a normal last line, so fail is dropped; with
  // nothing read, both bits stay.
  if ((mState & StateEndOfFile) != 0 && bytesRead > 0)
    mState = StateEndOfFile;
  // With n = 4 and "abcdef" the loop stores "abcd"; the "d" is given back, `stored` becomes 3 and
  // the NUL overwrites it, so the next read starts at "d".
  if (stored == n)
  {
    // The array is full without a line end: the last byte stays unread. A
    // single byte always comes through the buffer, so it is still there.
    --mReadPosition;
    ++mBuffered;
    --stored;
    SetState(StateFail);
  }
  array[stored] = '\0';
  mLastCount = stored + (lineEnd ? 1 : 0);
  mState |= saved;
}

void kxInputFileStream64::GetLineString(kxString& text)
{
  constexpr int64_t pieceSize = 1024;
  char piece[pieceSize];
  const int32_t saved = mState;
  int64_t sum = 0;
  text.clear();
  for (;;)
  {
    Clear();
    GetLine(piece, pieceSize);
    text.append(piece);
    sum += mLastCount;
    // Fail without end of file means that the piece was filled, so the loop goes on: a line of
    // 2000 characters comes as 1023 and 977, and the count is 2001 with the line end.
    const bool fullArray = (mState & StateFail) != 0 && !IsBad();
    if (!fullArray || IsEof())
      break;
  }
  mState |= saved;
  mLastCount = sum;
}

void kxInputFileStream64::Seek(int64_t offset, int32_t origin)
{
  // End of file alone does not block a seek, but a short Read sets fail too, so Clear has to come
  // first.
  if (!IsOpen() || IsFailed())
  {
    SetState(StateFail);
    return;
  }
  if (origin == 1)
  {
    if (offset == 0)
      return;
    // Within the buffer only the counters move: with 100 bytes filled and 40 consumed, an offset
    // of -30 gives position 10 and 90 unread.
    const int64_t target = mReadPosition + offset;
    if (mBufferFilled > 0 && target >= 0 && target <= mBufferFilled)
    {
      mReadPosition = target;
      mBuffered = mBufferFilled - target;
      return;
    }
    // The descriptor stands after the buffered bytes.
    SeekDescriptor(offset - mBuffered, SEEK_CUR);
  }
  else
  {
    SeekDescriptor(offset, origin == 2 ? SEEK_END : SEEK_SET);
  }
}

void kxInputFileStream64::SeekTo(int64_t position)
{
  Seek(position, 0);
}

void kxInputFileStream64::SeekBy(int64_t offset)
{
  Seek(offset, 1);
}

int64_t kxInputFileStream64::Tell()
{
  const off_t position = (!IsOpen() || IsFailed()) ? -1 : ::lseek(mDescriptor, 0, SEEK_CUR);
  if (position < 0)
  {
    SetState(StateFail);
    return -1;
  }
  return position - mBuffered;
}

int64_t kxInputFileStream64::GetCount() const
{
  return mLastCount;
}

bool kxInputFileStream64::IsAtEndOfFile() const
{
  struct stat status;
  if (!IsOpen() || ::fstat(mDescriptor, &status) != 0 || !S_ISREG(status.st_mode))
    return false;
  const off_t position = ::lseek(mDescriptor, 0, SEEK_CUR);
  // Not an equality test, since a seek may go past the end and the file may shrink.
  return position >= status.st_size;
}

bool kxInputFileStream64::IsGood() const
{
  return mState == 0;
}

bool kxInputFileStream64::IsFailed() const
{
  return (mState & (StateFail | StateBad)) != 0;
}

bool kxInputFileStream64::IsEof() const
{
  return (mState & StateEndOfFile) != 0;
}

bool kxInputFileStream64::IsBad() const
{
  return mState == StateBad;
}

void kxInputFileStream64::Clear(int32_t bits)
{
  mState = bits & kStateMask;
}

void kxInputFileStream64::SetState(int32_t bits)
{
  mState |= bits;
}

void kxInputFileStream64::EmptyBuffer()
{
  mBufferFilled = 0;
  mBuffered = 0;
  mReadPosition = 0;
}

void kxInputFileStream64::SeekDescriptor(int64_t offset, int whence)
{
  EmptyBuffer();
  if (::lseek(mDescriptor, offset, whence) < 0)
    SetState(StateFail);
}
