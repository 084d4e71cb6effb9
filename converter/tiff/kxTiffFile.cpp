#include "kxTiffFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

#include <tiffio.h>

#include "kxRawFile.h"

struct kxTiffFile::cState
{
  TIFF* mTiff = nullptr;
  // The name libtiff knows the file by.
  std::string mName;
  // The errno of a file that could not be opened.
  int mOpenError = 0;
  uint64_t mFileSize = 0;
  uint32_t mErrorCount = 0;
  std::string mFirstError;
  // An allocation inside libtiff failed since the errors were cleared.
  bool mOutOfMemory = false;
  // The last message refused an allocation (past the cap, or a size that
  // overflows): the allocation failures that follow only repeat it.
  bool mAllocationRefused = false;
  // Memory input.
  const uint8_t* mData = nullptr;
  uint64_t mSize = 0;
  uint64_t mPosition = 0;
  // File input, read through a few windows of the file, so that libtiff's
  // many small reads (directories, values they point to, strips chopped into
  // a few rows) cost one system call per window instead of a seek and a read
  // each.
  struct cWindow
  {
    // Grows to the widest the window has been.
    std::vector<uint8_t> mData;
    uint64_t mBytes = 0;
    uint64_t mStart = 0;
    uint64_t mLength = 0;
    uint64_t mLastUse = 0;
  };
  std::shared_ptr<kxTiffFile::cBytes> mBytes;
  std::array<cWindow, 4> mWindows;
  uint64_t mUseCount = 0;
};

namespace
{
// Bytes fetched at once from a file; reads at least as large as the window
// bypass it.
constexpr uint64_t kMinWindowBytes = 64ull << 10;
constexpr uint64_t kMaxWindowBytes = 1ull << 20;

bool Contains(const std::string& text, const char* part)
{
  return text.find(part) != std::string::npos;
}

// libtiff's texts for an allocation that failed, and for one it refused.
bool IsAllocationFailure(const std::string& text)
{
  for (const char* words : {"Failed to allocate", "Cannot allocate", "Unable to allocate",
                            "cannot allocate memory", "Out of memory", "Not enough memory", "malloc("})
    if (Contains(text, words))
      return true;
  return false;
}

// A refusal: past the cap, a size that overflows, or "(N elements of M
// bytes each)" with nothing to allocate (a directory of no entries).
bool IsAllocationRefusal(const std::string& text)
{
  long long count = 0;
  long long size = 0;
  const size_t open = text.rfind('(');
  return Contains(text, "byte limit defined in open options") || Contains(text, "Integer overflow") ||
         Contains(text, "Invalid argument to _TIFFMultiplySSize") ||
         (open != std::string::npos &&
          std::sscanf(text.c_str() + open, "(%lld elements of %lld bytes each)", &count, &size) == 2 &&
          (count <= 0 || size <= 0));
}

// Whether `sentence` names one of libtiff's routines, constants, settings
// or fields ("TIFFReadDirEntryArray", "TIFF_SETGET_UNDEFINED",
// "LIBTIFF_JPEG_MAX_ALLOWED_SCAN_NUMBER", "writecount"): a word with an
// underscore, one that goes on after "TIFF", or a field of its tag table.
bool NamesInternals(const std::string& sentence)
{
  for (const char* field : {"readcount", "writecount", "passcount"})
    if (Contains(sentence, field))
      return true;
  std::string word;
  for (size_t i = 0; i <= sentence.size(); ++i)
  {
    const char character = i < sentence.size() ? sentence[i] : ' ';
    if (std::isalnum(static_cast<unsigned char>(character)) || character == '_')
    {
      word += character;
      continue;
    }
    if (word.find('_') != std::string::npos || (word.size() > 4 && word.compare(0, 4, "TIFF") == 0))
      return true;
    word.clear();
  }
  return false;
}

// libtiff's text as a user may read it: the sentences before the first that
// names the library's internals; its size checks in our words; "" when
// nothing is left.
std::string ToUserText(const std::string& text)
{
  if (Contains(text, "Integer overflow"))
    return "a size in the file is too large";
  if (Contains(text, "Invalid argument to _TIFFMultiplySSize"))
    return "a size in the file is zero or negative";
  std::string kept;
  for (size_t start = 0; start < text.size();)
  {
    size_t end = text.find(". ", start);
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string sentence = text.substr(start, end - start);
    if (NamesInternals(sentence))
      break;
    kept += sentence;
    start = end;
  }
  while (!kept.empty() && (kept.back() == ' ' || kept.back() == '.'))
    kept.pop_back();
  return kept;
}

// The text of an error or warning, without the name the file was opened by
// that some start with: the input's path, which the answer names already.
// Notes an allocation that failed or was refused.
std::string NoteMessage(kxTiffFile::cState& state, const char* format, va_list arguments)
{
  char buffer[512];
  vsnprintf(buffer, sizeof(buffer), format, arguments);
  std::string text = buffer;
  const std::string name = state.mName + ": ";
  if (text.compare(0, name.size(), name) == 0)
    text.erase(0, name.size());
  if (IsAllocationRefusal(text))
    state.mAllocationRefused = true;
  else if (IsAllocationFailure(text))
    state.mOutOfMemory = state.mOutOfMemory || !state.mAllocationRefused;
  else
    state.mAllocationRefused = false;
  return text;
}

int RecordError(TIFF*, void* userData, const char*, const char* format, va_list arguments)
{
  auto* state = static_cast<kxTiffFile::cState*>(userData);
  const std::string text = NoteMessage(*state, format, arguments);
  // A tag of a type that libtiff does not read is skipped, as unknown tags
  // are: no damage.
  if (Contains(text, "TIFF_SETGET_UNDEFINED"))
    return 1;
  // The routine's name means nothing to a user; the text says what failed.
  if (state->mErrorCount++ == 0 || state->mFirstError.empty())
    state->mFirstError = ToUserText(text);
  return 1;
}

// Warnings are not shown; a tag left out for want of memory is one.
int RecordWarning(TIFF*, void* userData, const char*, const char* format, va_list arguments)
{
  NoteMessage(*static_cast<kxTiffFile::cState*>(userData), format, arguments);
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
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kxTiffFile::kMaxSingleAllocationBytes);
  TIFFOpenOptionsSetErrorHandlerExtR(options, RecordError, state);
  TIFFOpenOptionsSetWarningHandlerExtR(options, RecordWarning, state);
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

tmsize_t NoWrite(thandle_t, void*, tmsize_t)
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

int NoMap(thandle_t, void**, toff_t*)
{
  return 0;
}

void NoUnmap(thandle_t, void*, toff_t)
{
}

int64_t ReadThroughWindow(kxTiffFile::cState& state, uint64_t offset, uint8_t* target, uint64_t size)
{
  kxTiffFile::cState::cWindow* refill = &state.mWindows[0];
  bool onward = false;
  for (kxTiffFile::cState::cWindow& window : state.mWindows)
  {
    uint64_t end = window.mStart + window.mLength;
    if (offset >= window.mStart && offset < end && size <= end - offset)
    {
      std::memcpy(target, window.mData.data() + (offset - window.mStart), size);
      window.mLastUse = ++state.mUseCount;
      return static_cast<int64_t>(size);
    }
    if (onward)
      continue;
    // Reading on where a window ends widens it; other reads take the least
    // recently used window at the narrowest, so that scattered small reads
    // do not each copy a wide window.
    if (window.mLength > 0 && offset >= window.mStart && offset <= end)
    {
      refill = &window;
      onward = true;
    }
    else if (window.mLastUse < refill->mLastUse)
      refill = &window;
  }
  uint64_t bytes = onward ? std::min<uint64_t>(refill->mBytes * 4, kMaxWindowBytes) : kMinWindowBytes;
  if (size >= bytes)
    return state.mBytes->GetFile().ReadSomeOrFail(offset, target, size);
  if (refill->mData.size() < bytes)
    refill->mData.resize(bytes);
  refill->mBytes = bytes;
  refill->mLength = 0;
  int64_t count = state.mBytes->GetFile().ReadSomeOrFail(offset, refill->mData.data(), bytes);
  if (count < 0)
    return -1;
  refill->mStart = offset;
  refill->mLength = static_cast<uint64_t>(count);
  refill->mLastUse = ++state.mUseCount;
  uint64_t served = std::min(size, refill->mLength);
  std::memcpy(target, refill->mData.data(), served);
  return static_cast<int64_t>(served);
}

// Reads at `offset` of the TIFF, which is the file itself or its extents
// one after another, each piece with `readAt`.
template <typename tReadAt>
int64_t ReadExtents(const std::vector<kxTiffFile::cExtent>& extents,
                    const std::vector<uint64_t>& extentStarts, uint64_t offset, uint8_t* target,
                    uint64_t size, const tReadAt& readAt)
{
  if (extents.empty())
    return readAt(offset, target, size);
  uint64_t done = 0;
  auto next = std::upper_bound(extentStarts.begin(), extentStarts.end(), offset);
  size_t index = static_cast<size_t>(next - extentStarts.begin());
  while (done < size && index > 0 && index <= extents.size())
  {
    const kxTiffFile::cExtent& extent = extents[index - 1];
    uint64_t inside = offset + done - extentStarts[index - 1];
    if (inside >= extent.mLength)
      break;
    uint64_t count = std::min(size - done, extent.mLength - inside);
    int64_t read = readAt(extent.mOffset + inside, target + done, count);
    if (read < 0)
      return -1;
    done += static_cast<uint64_t>(read);
    if (static_cast<uint64_t>(read) < count)
      break;
    ++index;
  }
  return static_cast<int64_t>(done);
}

int64_t ReadMapped(kxTiffFile::cState& state, uint64_t offset, uint8_t* target, uint64_t size)
{
  return ReadExtents(
    state.mBytes->GetExtents(), state.mBytes->GetExtentStarts(), offset, target, size,
    [&state](uint64_t at, uint8_t* to, uint64_t count) {
      return ReadThroughWindow(state, at, to, count);
    });
}

tmsize_t FileRead(thandle_t handle, void* buffer, tmsize_t size)
{
  auto* state = static_cast<kxTiffFile::cState*>(handle);
  if (size <= 0)
    return 0;
  int64_t count =
    ReadMapped(*state, state->mPosition, static_cast<uint8_t*>(buffer), static_cast<uint64_t>(size));
  if (count > 0)
    state->mPosition += static_cast<uint64_t>(count);
  return static_cast<tmsize_t>(count);
}

toff_t FileSeek(thandle_t handle, toff_t offset, int whence)
{
  auto* state = static_cast<kxTiffFile::cState*>(handle);
  uint64_t base = 0;
  if (whence == SEEK_CUR)
    base = state->mPosition;
  else if (whence == SEEK_END)
    base = state->mFileSize;
  uint64_t target = base + offset;
  if (target < base || target > static_cast<uint64_t>(INT64_MAX))
    return static_cast<toff_t>(-1);
  state->mPosition = target;
  return target;
}

int FileClose(thandle_t)
{
  return 0;
}

// The size when opened: libtiff asks for it on every directory, and a file
// cut shorter since then fails on its short reads all the same.
toff_t FileSize(thandle_t handle)
{
  return static_cast<kxTiffFile::cState*>(handle)->mFileSize;
}
} // namespace

kxTiffFile::kxTiffFile(const std::string& path) : kxTiffFile(path, {})
{
}

kxTiffFile::kxTiffFile(const std::string& path, std::vector<cExtent> extents)
  : mState(std::make_unique<cState>())
{
  SilenceGlobalHandlers();
  auto bytes = std::make_shared<cBytes>();
  try
  {
    bytes->mFile = std::make_unique<kxRawFile>(path);
  }
  catch (const kxRawFile::cOpenFailure& failure)
  {
    mState->mOpenError = failure.mError;
    return;
  }
  mState->mFileSize = bytes->mFile->GetSize();
  if (!extents.empty())
  {
    uint64_t size = 0;
    extents.erase(std::remove_if(extents.begin(), extents.end(),
                                 [](const cExtent& extent) { return extent.mLength == 0; }),
                  extents.end());
    // A TIFF of no bytes is not the whole file.
    if (extents.empty())
      return;
    for (const cExtent& extent : extents)
    {
      if (extent.mOffset > mState->mFileSize || extent.mLength > mState->mFileSize - extent.mOffset ||
          __builtin_add_overflow(size, extent.mLength, &size))
        return;
      bytes->mExtentStarts.push_back(size - extent.mLength);
    }
    bytes->mExtents = std::move(extents);
    mState->mFileSize = size;
  }
  mState->mBytes = std::move(bytes);
  TIFFOpenOptions* options = MakeOptions(mState.get());
  // "m": no memory mapping, so a file truncated behind our back cannot fault;
  // a read past its new end comes back short and fails the strip.
  mState->mName = path;
  mState->mTiff = TIFFClientOpenExt(path.c_str(), "rm", mState.get(), FileRead, NoWrite, FileSeek,
                                    FileClose, FileSize, NoMap, NoUnmap, options);
  TIFFOpenOptionsFree(options);
  CloseIfOutOfMemory();
}

kxTiffFile::kxTiffFile(const uint8_t* data, uint64_t size) : mState(std::make_unique<cState>())
{
  SilenceGlobalHandlers();
  mState->mData = data;
  mState->mSize = size;
  mState->mFileSize = size;
  TIFFOpenOptions* options = MakeOptions(mState.get());
  mState->mName = "memory";
  mState->mTiff = TIFFClientOpenExt(mState->mName.c_str(), "rm", mState.get(), MemoryRead, NoWrite,
                                    MemorySeek, MemoryClose, MemorySize, NoMap, NoUnmap, options);
  TIFFOpenOptionsFree(options);
  CloseIfOutOfMemory();
}

void kxTiffFile::CloseIfOutOfMemory()
{
  if (!mState->mOutOfMemory)
    return;
  if (mState->mTiff)
    TIFFClose(mState->mTiff);
  mState->mTiff = nullptr;
  throw std::bad_alloc();
}

kxTiffFile::~kxTiffFile()
{
  if (mState->mTiff)
    TIFFClose(mState->mTiff);
}

int64_t kxTiffFile::Read(uint64_t offset, void* target, uint64_t size)
{
  if (!mState->mBytes)
    return -1;
  return ReadMapped(*mState, offset, static_cast<uint8_t*>(target), size);
}

std::shared_ptr<const kxTiffFile::cBytes> kxTiffFile::GetBytes() const
{
  return mState->mBytes;
}

kxTiffFile::cBytes::~cBytes() = default;

int64_t kxTiffFile::cBytes::Read(uint64_t offset, void* target, uint64_t size) const
{
  return ReadExtents(
    mExtents, mExtentStarts, offset, static_cast<uint8_t*>(target), size,
    [this](uint64_t at, uint8_t* to, uint64_t count) { return mFile->ReadSomeOrFail(at, to, count); });
}

bool kxTiffFile::IsOpen() const
{
  return mState->mTiff != nullptr;
}

int kxTiffFile::GetOpenError() const
{
  return mState->mOpenError;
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
  mState->mOutOfMemory = false;
  mState->mAllocationRefused = false;
}

void kxTiffFile::ThrowIfOutOfMemory() const
{
  if (mState->mOutOfMemory)
    throw std::bad_alloc();
}

const std::string& kxTiffFile::GetFirstError() const
{
  return mState->mFirstError;
}

std::string kxTiffFile::GetFirstErrorDetail() const
{
  if (mState->mFirstError.empty())
    return "";
  return " (the TIFF library reports: " + mState->mFirstError + ")";
}

bool kxTiffFile::HasTiffMagic(int descriptor)
{
  unsigned char header[4] = {0, 0, 0, 0};
  if (pread(descriptor, header, sizeof(header), 0) != 4)
    return false;
  bool little =
    header[0] == 'I' && header[1] == 'I' && header[3] == 0 && (header[2] == 42 || header[2] == 43);
  bool big =
    header[0] == 'M' && header[1] == 'M' && header[2] == 0 && (header[3] == 42 || header[3] == 43);
  return little || big;
}
