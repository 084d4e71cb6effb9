#pragma once

#include <cstdint>
#include <memory>
#include <string>

typedef struct tiff TIFF;

// One TIFF opened read-only through libtiff with every safeguard the
// converter needs against hostile files: diagnostics are recorded instead of
// printed, single allocations are capped, and only regular files are opened.
class kxTiffFile
{
public:
  // Largest single allocation libtiff may make while describing or reading.
  static constexpr uint64_t mMaxSingleAllocationBytes = 256ull * 1024 * 1024;

  // Opens `path` when stat (following links) says regular file; IsOpen()
  // tells whether it worked.
  explicit kxTiffFile(const std::string& path);
  // Opens a TIFF held in memory; the buffer must outlive the object.
  kxTiffFile(const uint8_t* data, uint64_t size);
  ~kxTiffFile();
  kxTiffFile(const kxTiffFile&) = delete;
  kxTiffFile& operator=(const kxTiffFile&) = delete;

  bool IsOpen() const;
  TIFF* GetHandle() const;
  uint64_t GetFileSize() const;
  // Number of libtiff errors reported since the last ClearErrors.
  uint32_t GetErrorCount() const;
  void ClearErrors();
  // The first recorded error text, "" when none.
  const std::string& GetFirstError() const;

  // True when the bytes begin with a TIFF or BigTIFF header.
  static bool HasTiffMagic(const std::string& path);

  struct cState;

private:
  std::unique_ptr<cState> mState;
};
