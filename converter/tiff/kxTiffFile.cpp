#include "kxTiffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <mutex>

#include <tiffio.h>

struct kxTiffFile::cState
{
  TIFF* mTiff = nullptr;
  uint64_t mFileSize = 0;
  uint32_t mErrorCount = 0;
  std::string mFirstError;
  // Memory input.
  const uint8_t* mData = nullptr;
  uint64_t mSize = 0;
  uint64_t mPosition = 0;
};

namespace
{
int RecordError(TIFF*, void* userData, const char* module, const char* format, va_list arguments)
{
  auto* state = static_cast<kxTiffFile::cState*>(userData);
  if (state->mErrorCount++ == 0)
  {
    char text[512];
    vsnprintf(text, sizeof(text), format, arguments);
    state->mFirstError = std::string(module ? module : "") + ": " + text;
  }
  return 1;
}

int IgnoreWarning(TIFF*, void*, const char*, const char*, va_list)
{
  return 1;
}

// Messages that libtiff reports outside an open file go nowhere.
void SilenceGlobalHandlers()
{
  static std::once_flag once;
  std::call_once(once, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
}

TIFFOpenOptions* MakeOptions(kxTiffFile::cState* state)
{
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kxTiffFile::mMaxSingleAllocationBytes);
  TIFFOpenOptionsSetErrorHandlerExtR(options, RecordError, state);
  TIFFOpenOptionsSetWarningHandlerExtR(options, IgnoreWarning, state);
  return options;
}

tmsize_t MemoryRead(thandle_t handle, void* buffer, tmsize_t size)
{
  auto* state = static_cast<kxTiffFile::cState*>(handle);
  if (size <= 0 || state->mPosition >= state->mSize)
    return 0;
  uint64_t count = std::min<uint64_t>(static_cast<uint64_t>(size), state->mSize - state->mPosition);
  std::memcpy(buffer, state->mData + state->mPosition, count);
  state->mPosition += count;
  return static_cast<tmsize_t>(count);
}

tmsize_t MemoryWrite(thandle_t, void*, tmsize_t)
{
  return 0;
}

toff_t MemorySeek(thandle_t handle, toff_t offset, int whence)
{
  auto* state = static_cast<kxTiffFile::cState*>(handle);
  uint64_t base = whence == SEEK_CUR ? state->mPosition : whence == SEEK_END ? state->mSize : 0;
  uint64_t target = base + offset;
  if (target < base)
    return static_cast<toff_t>(-1);
  state->mPosition = target;
  return target;
}

int MemoryClose(thandle_t)
{
  return 0;
}

toff_t MemorySize(thandle_t handle)
{
  return static_cast<kxTiffFile::cState*>(handle)->mSize;
}

int MemoryMap(thandle_t, void**, toff_t*)
{
  return 0;
}

void MemoryUnmap(thandle_t, void*, toff_t)
{
}
} // namespace

kxTiffFile::kxTiffFile(const std::string& path) : mState(std::make_unique<cState>())
{
  SilenceGlobalHandlers();
  struct stat info;
  if (path.empty() || stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    return;
  mState->mFileSize = static_cast<uint64_t>(info.st_size);
  TIFFOpenOptions* options = MakeOptions(mState.get());
  // "m": no memory mapping, so a file truncated behind our back cannot fault.
  mState->mTiff = TIFFOpenExt(path.c_str(), "rm", options);
  TIFFOpenOptionsFree(options);
}

kxTiffFile::kxTiffFile(const uint8_t* data, uint64_t size) : mState(std::make_unique<cState>())
{
  SilenceGlobalHandlers();
  mState->mData = data;
  mState->mSize = size;
  mState->mFileSize = size;
  TIFFOpenOptions* options = MakeOptions(mState.get());
  mState->mTiff = TIFFClientOpenExt("memory", "rm", mState.get(), MemoryRead, MemoryWrite, MemorySeek,
                                    MemoryClose, MemorySize, MemoryMap, MemoryUnmap, options);
  TIFFOpenOptionsFree(options);
}

kxTiffFile::~kxTiffFile()
{
  if (mState->mTiff)
    TIFFClose(mState->mTiff);
}

bool kxTiffFile::IsOpen() const
{
  return mState->mTiff != nullptr;
}

TIFF* kxTiffFile::GetHandle() const
{
  return mState->mTiff;
}

uint64_t kxTiffFile::GetFileSize() const
{
  return mState->mFileSize;
}

uint32_t kxTiffFile::GetErrorCount() const
{
  return mState->mErrorCount;
}

void kxTiffFile::ClearErrors()
{
  mState->mErrorCount = 0;
  mState->mFirstError.clear();
}

const std::string& kxTiffFile::GetFirstError() const
{
  return mState->mFirstError;
}

bool kxTiffFile::HasTiffMagic(const std::string& path)
{
  int descriptor = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (descriptor < 0)
    return false;
  unsigned char header[4] = {0, 0, 0, 0};
  ssize_t count = read(descriptor, header, sizeof(header));
  close(descriptor);
  if (count != 4)
    return false;
  bool little = header[0] == 'I' && header[1] == 'I' && header[3] == 0 && (header[2] == 42 || header[2] == 43);
  bool big = header[0] == 'M' && header[1] == 'M' && header[2] == 0 && (header[3] == 42 || header[3] == 43);
  return little || big;
}
