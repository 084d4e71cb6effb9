#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

typedef struct tiff TIFF;
class kxRawFile;

// One TIFF opened read-only through libtiff with every safeguard the
// converter needs against hostile files: diagnostics are recorded instead of
// printed, single allocations are capped, and only regular files are opened.
// A file is read through kxRawFile in a few windows of up to 1 MiB each that
// widen while reading goes on where it stopped, never through a memory map.
class kxTiffFile
{
public:
  // Largest single allocation libtiff may make while describing or reading.
  static constexpr uint64_t kMaxSingleAllocationBytes = 256ull * 1024 * 1024;

  // Opens `path` without blocking when the open file is a regular one
  // (kxRawFile); IsOpen() tells whether it worked. Every constructor throws
  // std::bad_alloc when an allocation inside libtiff fails while opening.
  explicit kxTiffFile(const std::string& path);
  // Bytes of a file that belong to a TIFF stored inside it (a stream of a
  // container), in the TIFF's order.
  struct cExtent
  {
    uint64_t mOffset = 0;
    uint64_t mLength = 0;
  };

  // Opens the TIFF made of `extents` of the regular file `path` (the whole
  // file when there are none); not open when an extent lies past the file's
  // end.
  kxTiffFile(const std::string& path, std::vector<cExtent> extents);
  // Opens a TIFF held in memory; the buffer must outlive the object.
  kxTiffFile(const uint8_t* data, uint64_t size);
  ~kxTiffFile();
  kxTiffFile(const kxTiffFile&) = delete;
  kxTiffFile& operator=(const kxTiffFile&) = delete;

  bool IsOpen() const;
  // The errno of the open of a file that could not be opened (EINVAL: no
  // regular file), 0 otherwise.
  int GetOpenError() const;
  TIFF* GetHandle() const;
  uint64_t GetFileSize() const;
  // Number of libtiff errors reported since the last ClearErrors.
  uint32_t GetErrorCount() const;
  void ClearErrors();
  // Throws std::bad_alloc when an allocation inside libtiff failed since the
  // last ClearErrors: the process is short of memory, the file is not
  // damaged. An allocation refused by the cap above is the file's claim.
  void ThrowIfOutOfMemory() const;
  // The first recorded error text that a user may read (without the
  // library's routines and settings), "" when none.
  const std::string& GetFirstError() const;
  // The same to follow a sentence of ours: " (the TIFF library reports:
  // TEXT)", "" when none.
  std::string GetFirstErrorDetail() const;

  // Reads up to `size` bytes at `offset` of the TIFF (of its extents) through the same windows
  // as libtiff; fewer only at the end of the file, -1 on an error or for a TIFF
  // in memory.
  int64_t Read(uint64_t offset, void* target, uint64_t size);

  // The TIFF's bytes, read by position alone, so that any thread may read
  // them at any time; held, it keeps the file open after the kxTiffFile is
  // closed.
  class cBytes
  {
  public:
    cBytes() = default;
    ~cBytes();
    cBytes(const cBytes&) = delete;
    cBytes& operator=(const cBytes&) = delete;

    const kxRawFile& GetFile() const { return *mFile; }
    const std::vector<cExtent>& GetExtents() const { return mExtents; }
    const std::vector<uint64_t>& GetExtentStarts() const { return mExtentStarts; }
    // As Read, without the windows.
    int64_t Read(uint64_t offset, void* target, uint64_t size) const;

  private:
    friend class kxTiffFile;
    std::unique_ptr<kxRawFile> mFile;
    // Empty: the whole file.
    std::vector<cExtent> mExtents;
    // Offset in the TIFF where each extent begins.
    std::vector<uint64_t> mExtentStarts;
  };
  // Null for a TIFF in memory and a file that did not open.
  std::shared_ptr<const cBytes> GetBytes() const;

  // True when the bytes of the open regular file begin with a TIFF or
  // BigTIFF header.
  static bool HasTiffMagic(int descriptor);

  struct cState;

private:
  // After an open: throws std::bad_alloc, closing the file, when an
  // allocation inside libtiff failed.
  void CloseIfOutOfMemory();

  std::unique_ptr<cState> mState;
};
