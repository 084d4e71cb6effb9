#pragma once

#include <cstdint>
#include <ios>
#include <memory>

#include "kxString.h"

// Buffered read-only file stream with 64-bit positions, working on a file
// descriptor of its own. Small reads are served from one 1 MiB buffer; a read
// that still needs more than the buffer holds goes straight to the file.
//
// The state bits follow the standard streams: end of file, fail and bad. One
// object is used by one thread at a time.
class kxInputFileStream64
{
public:
  enum cState : int32_t
  {
    StateEndOfFile = 1,
    StateFail = 2,
    StateBad = 4
  };
  static constexpr int64_t kBufferSize = 1048576;

  kxInputFileStream64();
  kxInputFileStream64(const kxString& path, std::ios_base::openmode mode);
  kxInputFileStream64(const kxInputFileStream64&) = delete;
  kxInputFileStream64& operator=(const kxInputFileStream64&) = delete;
  virtual ~kxInputFileStream64();

  // Opens the file read-only. Text and binary mode read the same bytes here.
  // Sets fail when a file is open already or the path cannot be opened as a
  // file (a folder cannot).
  void Open(const kxString& path, std::ios_base::openmode mode);
  // Sets fail when no file is open; otherwise the state becomes good.
  void Close();
  bool IsOpen() const;

  // Reads n bytes. Fewer set fail, and also end of file when the file ended;
  // GetCount tells how many arrived. Without an open file it sets bad.
  void Read(char* destination, int64_t n);
  // Copies what the buffer holds, at most n bytes, and returns the count;
  // neither the state nor GetCount change.
  int64_t ReadBuffered(char* destination, int64_t n);
  // Reads from the descriptor's position, which lies after the buffered
  // bytes, until `size` bytes arrived or the file ended; the buffer is left
  // alone. Returns the count (GetCount) or -1 with bad set.
  int64_t ReadRaw(char* memory, int64_t size);
  // The next byte as 0..255; -1 when none could be read.
  int32_t Get();
  // Reads a line into `array` of n characters: at most n - 1 of them and a
  // terminating NUL. The line end is consumed but not stored. A line too long
  // for the array leaves its rest unread and sets fail.
  void GetLine(char* array, int64_t n);
  // Reads a whole line of any length, without its line end.
  void GetLineString(kxString& text);

  // Origin 0 the start, 1 the current position, 2 the end (others count as 0).
  // Without an open file, or with fail or bad set, only fail is set.
  void Seek(int64_t offset, int32_t origin);
  void SeekTo(int64_t position);
  void SeekBy(int64_t offset);
  // The position of the next byte to read; -1 with fail set when no file is
  // open or fail or bad is set.
  int64_t Tell();
  // Bytes delivered by the last read operation.
  int64_t GetCount() const;
  // Whether the descriptor stands at (or after) the end of the file.
  bool IsAtEndOfFile() const;

  bool IsGood() const;
  // Fail or bad is set.
  bool IsFailed() const;
  explicit operator bool() const { return !IsFailed(); }
  bool IsEof() const;
  // The bad bit alone.
  bool IsBad() const;
  void Clear(int32_t bits = 0);
  void SetState(int32_t bits);

private:
  void EmptyBuffer();
  // Seeks the descriptor; empties the buffer and sets fail when that fails.
  void SeekDescriptor(int64_t offset, int whence);
  // Fills `destination` with up to `missing` bytes read from the file, either
  // through the buffer or directly; sets the state for a short read. Returns
  // the bytes delivered, or -1 after a failed system read.
  int64_t ReadFromFile(char* destination, int64_t missing);

  static constexpr int32_t kStateMask = 7;

  int mDescriptor = -1;
  int32_t mState = 0;
  int64_t mLastCount = 0;
  // Bytes of the file read into the buffer by its last fill, of which
  // mBuffered are still unread starting at mReadPosition. The descriptor
  // stands right after them.
  int64_t mBufferFilled = 0;
  int64_t mBuffered = 0;
  int64_t mReadPosition = 0;
  std::unique_ptr<char[]> mBuffer;
};
