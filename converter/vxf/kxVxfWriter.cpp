#include "kxVxfWriter.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <hdf5.h>

#include "kxArgumentException.h"
#include "kxFileException.h"
#include "kxMemoryLimits.h"
#include "kxNoSpaceException.h"
#include "kxStringTools.h"
#include "kxVxfChunkCodec.h"
#include "kxVxfChunkPipeline.h"
#include "kxVxfReducePlane.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "chunks are stored as they lie in memory and the files are little-endian");

namespace
{
const H5Z_filter_t kFilterLZ4 = 32004;
// Rows of the next level that one reduction task writes.
const uint64_t kReduceStripeRows = 64;
// Stored bytes after which the system is asked to start writing the file
// out, so that little is left for the caller's flush at the end.
const uint64_t kWritebackBytes = 32ull << 20;

// Owns one HDF5 identifier.
class cHid
{
public:
  cHid() = default;
  cHid(hid_t id, herr_t (*close)(hid_t)) : mId(id), mClose(close) {}
  cHid(const cHid&) = delete;
  cHid& operator=(const cHid&) = delete;
  cHid(cHid&& other) noexcept : mId(other.mId), mClose(other.mClose) { other.mId = H5I_INVALID_HID; }
  cHid& operator=(cHid&& other) noexcept
  {
    std::swap(mId, other.mId);
    std::swap(mClose, other.mClose);
    return *this;
  }
  ~cHid()
  {
    if (mId >= 0)
      mClose(mId);
  }

  hid_t Get() const { return mId; }
  hid_t Release()
  {
    const hid_t id = mId;
    mId = H5I_INVALID_HID;
    return id;
  }

private:
  hid_t mId = H5I_INVALID_HID;
  herr_t (*mClose)(hid_t) = nullptr;
};

struct cHdf5Failure
{
  std::string mReason;
  // The system's error number behind a failed open, read or write, 0 when none.
  int mSystemError = 0;
};

herr_t CollectFailure(unsigned position, const H5E_error2_t* error, void* data)
{
  auto* failure = static_cast<cHdf5Failure*>(data);
  if (error->desc == nullptr)
    return 0;
  if (position == 0)
    failure->mReason = error->desc;
  // The file driver puts the errno into its message text, among byte counts.
  const char* number = std::strstr(error->desc, "errno = ");
  if (number != nullptr && failure->mSystemError == 0)
    failure->mSystemError = std::atoi(number + 8);
  return 0;
}

// The failure on this thread's HDF5 error stack, which it clears: the
// system's own words when it refused ("no space left on device"), else the
// innermost HDF5 reason.
cHdf5Failure TakeHdf5Failure()
{
  cHdf5Failure failure;
  H5Ewalk2(H5E_DEFAULT, H5E_WALK_UPWARD, CollectFailure, &failure);
  H5Eclear2(H5E_DEFAULT);
  if (failure.mSystemError > 0)
    failure.mReason = kxGetSystemErrorText(failure.mSystemError);
  else if (failure.mReason.empty())
    failure.mReason = "HDF5 error";
  return failure;
}

// A refused write is told by its cause alone; the caller knows the file.
hid_t Check(hid_t id, const std::string& what)
{
  if (id < 0)
  {
    const cHdf5Failure failure = TakeHdf5Failure();
    kxNoSpaceException::Throw(failure.mSystemError,
                              "kxVxfWriter::Write: " + (failure.mSystemError > 0
                                                          ? failure.mReason
                                                          : what + ": " + failure.mReason));
  }
  return id;
}

// HDF5 keeps its error stack and its printing switch per thread: every
// thread that calls it turns printing off, failures are reported as
// exceptions only.
void SilenceHdf5OnThisThread()
{
  thread_local bool silenced = false;
  if (!silenced)
  {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    silenced = true;
  }
}

hid_t GetFileType(kxElementType type)
{
  switch (type)
  {
  case kxElementType::UInt8:
    return H5T_STD_U8LE;
  case kxElementType::UInt16:
    return H5T_STD_U16LE;
  case kxElementType::UInt32:
    return H5T_STD_U32LE;
  case kxElementType::Int8:
    return H5T_STD_I8LE;
  case kxElementType::Int16:
    return H5T_STD_I16LE;
  case kxElementType::Int32:
    return H5T_STD_I32LE;
  case kxElementType::Float32:
    return H5T_IEEE_F32LE;
  }
  return H5T_STD_U8LE;
}

cHid MakeUtf8StringType()
{
  cHid type(H5Tcopy(H5T_C_S1), H5Tclose);
  Check(type.Get(), "cannot make a string type");
  H5Tset_size(type.Get(), H5T_VARIABLE);
  H5Tset_cset(type.Get(), H5T_CSET_UTF8);
  return type;
}

void WriteStringAttribute(hid_t object, const char* name, const std::string& value)
{
  cHid type = MakeUtf8StringType();
  cHid space(Check(H5Screate(H5S_SCALAR), "cannot make a dataspace"), H5Sclose);
  cHid attribute(Check(H5Acreate2(object, name, type.Get(), space.Get(), H5P_DEFAULT, H5P_DEFAULT),
                       std::string("cannot create attribute ") + name),
                 H5Aclose);
  const char* text = value.c_str();
  Check(H5Awrite(attribute.Get(), type.Get(), &text), std::string("cannot write attribute ") + name);
}

// A single value is stored as a scalar, more as a list.
void WriteAttribute(hid_t object, const char* name, hid_t fileType, hid_t memoryType, hsize_t count,
                    const void* values)
{
  cHid space(Check(count == 1 ? H5Screate(H5S_SCALAR) : H5Screate_simple(1, &count, nullptr),
                   "cannot make a dataspace"),
             H5Sclose);
  cHid attribute(Check(H5Acreate2(object, name, fileType, space.Get(), H5P_DEFAULT, H5P_DEFAULT),
                       std::string("cannot create attribute ") + name),
                 H5Aclose);
  Check(H5Awrite(attribute.Get(), memoryType, values), std::string("cannot write attribute ") + name);
}

uint64_t MultiplyChecked(uint64_t a, uint64_t b)
{
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product))
    throw kxArgumentException("kxVxfWriter::kxVxfWriter: the image is too large");
  return product;
}

// One level while the image streams in: its dataset and the slab of planes
// and rows that its chunks are cut from. A slab holds one chunk's planes
// (a block of Z) and a band of rows, which for small planes is the whole
// plane; each band of level k + 1 is reduced from whole bands of level k.
struct cLevelState
{
  kxVxfLevel mLevel;
  cHid mDataset;
  kxVxfBytes mSlab;
  // Rows of a full band, and the bytes between the planes of the slab.
  uint64_t mBandRows = 0;
  uint64_t mPlaneBytes = 0;
  // The block in the slab: its first plane and row and its extent.
  uint64_t mFirstZ = 0;
  uint64_t mPlanes = 0;
  uint64_t mFirstRow = 0;
  uint64_t mRows = 0;
};

uint64_t DivideRoundedUp(uint64_t value, uint64_t divisor)
{
  return value / divisor + (value % divisor != 0 ? 1 : 0);
}

// Rows per band of each level when level 0 reads bands of `rows` rows:
// level k takes rows >> k, never less than its chunk height nor more than
// its height, so every band of a level is made of whole bands of the level
// before it.
std::vector<uint64_t> GetBandRows(const std::vector<kxVxfLevel>& levels, uint64_t rows)
{
  std::vector<uint64_t> bandRows;
  for (std::size_t k = 0; k < levels.size(); ++k)
  {
    const uint64_t shifted = k < 64 ? rows >> k : 0;
    bandRows.push_back(std::min(std::max(shifted, levels[k].mChunk[3]), levels[k].mShape[3]));
  }
  return bandRows;
}

uint64_t GetSlabBytes(const std::vector<kxVxfLevel>& levels, const std::vector<uint64_t>& bandRows,
                      uint32_t elementSize)
{
  uint64_t bytes = 0;
  for (std::size_t k = 0; k < levels.size(); ++k)
    bytes += levels[k].mChunk[2] * bandRows[k] * levels[k].mShape[4] * elementSize;
  return bytes;
}

// What a conversion holds at once: the slabs of every level in bands of
// `bandRows`, the chunk buffers in flight on `threads` threads (more when
// the codec `encodes`), and what reading the source holds (`sourceBytes`).
uint64_t EstimateMemory(const std::vector<kxVxfLevel>& levels, const std::vector<uint64_t>& bandRows,
                        uint32_t elementSize, uint32_t threads, bool encodes, uint64_t sourceBytes)
{
  const uint64_t chunkBytes = levels.front().GetChunkElementCount() * elementSize;
  // Elements and encoded bytes (at worst as large) of every chunk in flight,
  // and each worker's shuffle buffer.
  const uint64_t chunkBuffers = 2 * kxVxfChunkPipeline::GetMaxChunksInFlight(threads, encodes) + threads;
  uint64_t needed = 0;
  if (__builtin_add_overflow(GetSlabBytes(levels, bandRows, elementSize) + chunkBuffers * chunkBytes,
                             sourceBytes, &needed))
    return UINT64_MAX;
  return needed;
}

// What the process takes besides the slabs and the chunks in flight: the
// libraries' own heap, HDF5's metadata cache and free lists.
const uint64_t kProcessBytes = 64ull << 20;
// What each thread the writer starts takes besides its chunk buffers: its
// codec state, the pages of its stack in use, and the heap its malloc arena
// keeps after the buffers made there are freed. Measured under 1 MiB (peak
// RSS of a 2048 x 2048 x 16 stack at 1 to 8 threads, less the chunk buffers
// counted above); twice that leaves a margin.
const uint64_t kThreadBytes = 2ull << 20;
// Address space that the C library's malloc reserves for the arena of each
// thread that allocates (HEAP_MAX_SIZE on 64-bit systems), at most 8 per
// processor, and once more for the one being made, which is reserved at
// twice its size to align it.
const uint64_t kArenaBytes = 64ull << 20;
const uint64_t kArenasPerProcessor = 8;

// The size of the stack of each new thread.
uint64_t GetThreadStackBytes()
{
  pthread_attr_t attributes;
  std::size_t bytes = 0;
  if (pthread_getattr_default_np(&attributes) == 0)
  {
    pthread_attr_getstacksize(&attributes, &bytes);
    pthread_attr_destroy(&attributes);
  }
  return bytes > 0 ? bytes : 8ull << 20;
}

[[noreturn]] void ThrowNotEnoughMemory(uint64_t needed, const kxMemoryLimits::cLimit* limit)
{
  const uint64_t mebibyte = 1 << 20;
  std::string text = "kxVxfWriter::kxVxfWriter: not enough memory: the conversion needs " +
                     std::to_string(DivideRoundedUp(needed, mebibyte)) + " MiB";
  if (limit != nullptr)
  {
    text += ", " + std::to_string(limit->mLeft / mebibyte) + " MiB " +
            (limit->mName.empty() ? std::string("are available") : "are left under " + limit->mName);
  }
  throw kxArgumentException(text);
}

// Fails unless `slabBytes` for the slabs and chunks, and what the process
// and the `threads` it starts need besides, fit under every limit, each
// counted as that limit counts: a thread's whole stack is mapped, though
// few of its pages are used, and its arena's reserved address space fills
// only an address-space limit.
void CheckMemory(uint64_t slabBytes, uint64_t threads)
{
  const uint64_t stacks = threads * GetThreadStackBytes();
  const uint64_t processors = static_cast<uint64_t>(std::max(sysconf(_SC_NPROCESSORS_ONLN), 1L));
  const uint64_t arenas = std::min(threads, kArenasPerProcessor * processors) + 1;
  for (const kxMemoryLimits::cLimit& limit : kxMemoryLimits::Read())
  {
    uint64_t needed = slabBytes + kProcessBytes + threads * kThreadBytes;
    if (limit.mCounts != kxMemoryLimits::cCounts::Memory)
      needed += stacks;
    if (limit.mCounts == kxMemoryLimits::cCounts::AddressSpace)
      needed += arenas * kArenaBytes;
    if (needed > limit.mLeft)
      ThrowNotEnoughMemory(needed, &limit);
  }
}
} // namespace

class kxVxfWriter::cImpl
{
public:
  // Creates `path` exclusively, or fills the empty file it names;
  // `name` names the file in errors. (A flag argument would be an H5F_ACC_
  // macro, which starts the library before H5dont_atexit below.)
  cImpl(const std::string& path, bool exclusive, const std::string& name, const kxImageGeometry& geometry,
        const cSettings& settings)
    : mGeometry(geometry), mSettings(settings), mLevels(kxPlanVxfLevels(geometry)),
      mCodec(settings.mCompression, kxGetElementSize(geometry.mType)),
      mElementSize(kxGetElementSize(geometry.mType))
  {
    if (geometry.mSizeX == 0 || geometry.mSizeY == 0 || geometry.mSizeZ == 0 || geometry.mSizeC == 0 ||
        geometry.mSizeT == 0)
      throw kxArgumentException("kxVxfWriter::kxVxfWriter: the image is empty");
    // Every slab and band size below derives from these products: the
    // slabs of all levels together take less than 64 planes.
    MultiplyChecked(MultiplyChecked(MultiplyChecked(geometry.mSizeX, geometry.mSizeY), 64 * mElementSize),
                    MultiplyChecked(geometry.mSizeZ, MultiplyChecked(geometry.mSizeC, geometry.mSizeT)));
    PlanSlabs();
    // A file whose close failed (a full disk) stays registered inside HDF5
    // with freed state, and the library's exit-time clean-up would close it
    // a second time and crash. Every file is closed here, so that clean-up
    // has nothing to do; it is declined before the library first starts.
    static const bool cleanUpOff = (H5dont_atexit(), true);
    (void)cleanUpOff;
    SilenceHdf5OnThisThread();
    cHid access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    H5Pset_fclose_degree(access.Get(), H5F_CLOSE_STRONG);
    // The file is the converter's alone, under the lock of its temporary.
    // The library's own lock would be a second one on another open of the
    // file, which a network file system's server sees as a conflicting
    // owner.
    H5Pset_file_locking(access.Get(), false, true);
    mFile =
      cHid(H5Fcreate(path.c_str(), exclusive ? H5F_ACC_EXCL : H5F_ACC_TRUNC, H5P_DEFAULT, access.Get()),
           H5Fclose);
    if (mFile.Get() < 0)
    {
      const cHdf5Failure failure = TakeHdf5Failure();
      // A file the caller opened is reached through /proc, which a chroot
      // or a sandbox may lack: the cause is then not the file.
      if (!exclusive && ::access(path.c_str(), F_OK) != 0)
      {
        throw kxFileException(
          "kxVxfWriter::kxVxfWriter: /proc is not mounted: the output is written through " + path);
      }
      // The library reads the file's name back, which a file without one
      // (removed since it was made, alone or with its folder) has not.
      struct stat status
      {
      };
      if (!exclusive && ::stat(path.c_str(), &status) == 0 && status.st_nlink == 0)
      {
        throw kxFileException("kxVxfWriter::kxVxfWriter: output was removed, alone or with its folder, "
                              "before it was written: " +
                              name);
      }
      // The library writes as it creates: a full disk is want of room here too.
      kxNoSpaceException::Throw<kxFileException>(
        failure.mSystemError, "kxVxfWriter::kxVxfWriter: cannot create " + name + ": " + failure.mReason);
    }
  }

  void Write(kxImageSource& source, const cProgressCallback& progress)
  {
    CreateLayout();
    cProgress counts;
    counts.mBandsTotal = mGeometry.mSizeT * mGeometry.mSizeC * mGeometry.mSizeZ *
                         DivideRoundedUp(mGeometry.mSizeY, kRowsPerRead);
    for (const cLevelState& state : mStates)
      counts.mChunksTotal += state.mLevel.GetChunkCount();
    mPipeline = std::make_unique<kxVxfChunkPipeline>(mCodec, mSettings.mThreads, MakeStore());
    const auto report = [&] {
      counts.mChunksWritten = mPipeline->GetStoredCount();
      progress(counts);
    };
    report();
    WriteSlabs(source, counts, report);
    mPipeline->Finish(report);
    report();
    mPipeline.reset();
    WriteMetadata();
    for (cLevelState& state : mStates)
      Check(H5Dclose(state.mDataset.Release()), "cannot close a level");
    Check(H5Gclose(mLevelsGroup.Release()), "cannot close the levels");
    Check(H5Fclose(mFile.Release()), "cannot close the file");
  }

private:
  // What the pipeline stores each chunk with, on the storing thread:
  // mOnStoring told what the chunks take with it, the chunk written as it
  // is, and the system asked now and then to write the file out.
  kxVxfChunkPipeline::cStoreFunction MakeStore() const
  {
    std::vector<hid_t> datasets;
    for (const cLevelState& state : mStates)
      datasets.push_back(state.mDataset.Get());
    void* handle = nullptr;
    const int descriptor = H5Fget_vfd_handle(mFile.Get(), H5P_DEFAULT, &handle) >= 0 && handle != nullptr
                             ? *static_cast<const int*>(handle)
                             : -1;
    // The raw bytes of a chunk of each level.
    std::vector<uint64_t> chunkBytes;
    cStoring storing;
    for (const cLevelState& state : mStates)
    {
      chunkBytes.push_back(state.mLevel.GetChunkElementCount() * mElementSize);
      storing.mRawBytesTotal += state.mLevel.GetChunkCount() * chunkBytes.back();
    }
    uint64_t unflushed = 0;
    return [this, datasets, descriptor, chunkBytes, storing,
            unflushed](const kxVxfChunkPipeline::cChunk& chunk) mutable {
      SilenceHdf5OnThisThread();
      const std::size_t size = chunk.GetStoredSize(mCodec);
      storing.mChunkBytes = size;
      storing.mBytes += size;
      storing.mRawBytes += chunkBytes[chunk.mLevel];
      if (mSettings.mOnStoring)
        mSettings.mOnStoring(storing);
      const hsize_t offset[5] = {chunk.mOffset[0], chunk.mOffset[1], chunk.mOffset[2], chunk.mOffset[3],
                                 chunk.mOffset[4]};
      Check(
        H5Dwrite_chunk(datasets[chunk.mLevel], H5P_DEFAULT, 0, offset, size, chunk.GetStoredData(mCodec)),
        "cannot write a chunk");
      unflushed += size;
      if (descriptor >= 0 && unflushed >= kWritebackBytes)
      {
        // Advice only: a failed write-out shows in the caller's flush.
        sync_file_range(descriptor, 0, 0, SYNC_FILE_RANGE_WRITE);
        unflushed = 0;
      }
    };
  }

  // Every slab of every level, in T, C order: blocks are taken in the Z
  // blocks and bands of the last level, each made of whole blocks of the
  // level before it, so every level needs one slab.
  void WriteSlabs(kxImageSource& source, cProgress& counts, const std::function<void()>& report)
  {
    const std::size_t top = mStates.size() - 1;
    const kxVxfLevel& last = mStates[top].mLevel;
    for (uint64_t t = 0; t < mGeometry.mSizeT; ++t)
    {
      for (uint64_t c = 0; c < mGeometry.mSizeC; ++c)
      {
        for (uint64_t z = 0; z < last.mShape[2]; z += last.mChunk[2])
        {
          for (uint64_t row = 0; row < last.mShape[3]; row += mStates[top].mBandRows)
          {
            FillSlab(top, t, c, z, row, source, counts, report);
            EmitSlab(top, t, c);
            report();
          }
        }
      }
    }
  }

  // Chooses the band height and takes the slabs before the file exists:
  // planes as tall as fit in the slab budget, bands of a chunk's height
  // where they do not; an input whose smallest bands and source do not fit
  // in the memory left fails here, before anything is written.
  void PlanSlabs()
  {
    uint64_t rows = mLevels.front().mChunk[3];
    while (rows < mGeometry.mSizeY &&
           GetSlabBytes(mLevels, GetBandRows(mLevels, 2 * rows), mElementSize) <= mSettings.mSlabBytes)
      rows *= 2;
    const std::vector<uint64_t> bandRows = GetBandRows(mLevels, rows);
    const uint64_t needed = EstimateMemory(mLevels, bandRows, mElementSize, mSettings.mThreads,
                                           !mCodec.IsIdentity(), mSettings.mSourceBytes);
    // The pipeline's workers, which encode, store and run the slab tasks;
    // the writing thread is this one.
    CheckMemory(needed, kxVxfChunkPipeline::GetStartedThreadCount(mSettings.mThreads));
    try
    {
      for (std::size_t k = 0; k < mLevels.size(); ++k)
      {
        cLevelState state;
        state.mLevel = mLevels[k];
        state.mBandRows = bandRows[k];
        state.mPlaneBytes = bandRows[k] * mLevels[k].mShape[4] * mElementSize;
        state.mSlab.resize(mLevels[k].mChunk[2] * state.mPlaneBytes);
        mStates.push_back(std::move(state));
      }
    }
    catch (const std::bad_alloc&)
    {
      ThrowNotEnoughMemory(needed, nullptr);
    }
  }

  void CreateLayout()
  {
    const int32_t version = 1;
    WriteStringAttribute(mFile.Get(), "vxf_format", "vxf");
    WriteAttribute(mFile.Get(), "vxf_version", H5T_STD_I32LE, H5T_NATIVE_INT32, 1, &version);
    mLevelsGroup = cHid(Check(H5Gcreate2(mFile.Get(), "levels", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                              "cannot create the levels group"),
                        H5Gclose);
    for (std::size_t k = 0; k < mLevels.size(); ++k)
    {
      const kxVxfLevel& level = mLevels[k];
      hsize_t shape[5];
      hsize_t chunk[5];
      for (int axis = 0; axis < 5; ++axis)
      {
        shape[axis] = level.mShape[axis];
        chunk[axis] = level.mChunk[axis];
      }
      cHid space(Check(H5Screate_simple(5, shape, nullptr), "cannot make a dataspace"), H5Sclose);
      cHid creation(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
      Check(H5Pset_chunk(creation.Get(), 5, chunk), "cannot set the chunks");
      DeclareFilters(creation.Get());
      cLevelState& state = mStates[k];
      state.mDataset =
        cHid(Check(H5Dcreate2(mLevelsGroup.Get(), std::to_string(k).c_str(), GetFileType(mGeometry.mType),
                              space.Get(), H5P_DEFAULT, creation.Get(), H5P_DEFAULT),
                   "cannot create level " + std::to_string(k)),
             H5Dclose);
      // NaN for an unknown axis: 0 would invite a division.
      const auto known = [](double size) { return size > 0 ? size : std::nan(""); };
      const double voxelSize[3] = {known(level.mVoxelSizeZ), known(level.mVoxelSizeY),
                                   known(level.mVoxelSizeX)};
      WriteAttribute(state.mDataset.Get(), "voxel_size_um", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 3,
                     voxelSize);
    }
  }

  // The filters a reader applies in reverse; the writer applies them itself.
  void DeclareFilters(hid_t creation)
  {
    if (mCodec.UsesShuffle())
      Check(H5Pset_shuffle(creation), "cannot declare shuffle");
    if (mCodec.GetDeflateLevel() > 0)
    {
      Check(H5Pset_deflate(creation, static_cast<unsigned>(mCodec.GetDeflateLevel())),
            "cannot declare deflate");
    }
    if (mCodec.UsesLZ4())
    {
      // Optional: the LZ4 filter need not be installed where the file is written.
      Check(H5Pset_filter(creation, kFilterLZ4, H5Z_FLAG_OPTIONAL, 0, nullptr), "cannot declare LZ4");
    }
  }

  // Fills the slab of level k with the block of planes from `firstZ` and
  // the band of rows from `firstRow`: read from the source at level 0,
  // else reduced from the blocks of level k - 1 that cover it, each of
  // those emitted once complete.
  void FillSlab(std::size_t k, uint64_t t, uint64_t c, uint64_t firstZ, uint64_t firstRow,
                kxImageSource& source, cProgress& counts, const std::function<void()>& report)
  {
    cLevelState& state = mStates[k];
    const kxVxfLevel& level = state.mLevel;
    state.mFirstZ = firstZ;
    state.mPlanes = std::min(level.mChunk[2], level.mShape[2] - firstZ);
    state.mFirstRow = firstRow;
    state.mRows = std::min(state.mBandRows, level.mShape[3] - firstRow);
    if (k == 0)
    {
      // One block for the slab, so that a source that decodes can spread
      // the decoding of its many strips or tiles over the workers.
      const uint64_t rowBytes = level.mShape[4] * mElementSize;
      std::vector<kxImageSource::cRowRead> reads;
      for (uint64_t p = 0; p < state.mPlanes; ++p)
      {
        uint8_t* plane = state.mSlab.data() + p * state.mPlaneBytes;
        for (uint64_t row = 0; row < state.mRows; row += kRowsPerRead)
        {
          reads.push_back({t, c, firstZ + p, firstRow + row, std::min(kRowsPerRead, state.mRows - row),
                           plane + row * rowBytes});
        }
      }
      source.ReadBlock(reads, [this](std::size_t count, const std::function<void(std::size_t)>& task) {
        mPipeline->Run(count, task);
      });
      counts.mBandsRead += reads.size();
      report();
      return;
    }
    const cLevelState& previous = mStates[k - 1];
    const uint64_t zStep = level.mHalvesZ ? 2 : 1;
    const uint64_t zEnd = std::min(zStep * (firstZ + state.mPlanes), previous.mLevel.mShape[2]);
    const uint64_t rowEnd = std::min(2 * (firstRow + state.mRows), previous.mLevel.mShape[3]);
    for (uint64_t z = zStep * firstZ; z < zEnd; z += previous.mLevel.mChunk[2])
    {
      for (uint64_t row = 2 * firstRow; row < rowEnd; row += previous.mBandRows)
      {
        FillSlab(k - 1, t, c, z, row, source, counts, report);
        EmitSlab(k - 1, t, c);
        report();
      }
    }
  }

  // Cuts the slab of level k into chunks for the pipeline and reduces it
  // into the slab of level k + 1, spread over the pipeline's workers.
  void EmitSlab(std::size_t k, uint64_t t, uint64_t c)
  {
    const cLevelState& state = mStates[k];
    const kxVxfLevel& level = state.mLevel;
    const uint64_t chunkColumns = DivideRoundedUp(level.mShape[4], level.mChunk[4]);
    const uint64_t chunks = DivideRoundedUp(state.mRows, level.mChunk[3]) * chunkColumns;
    // Stripes of the next level's rows, for each of its planes.
    uint64_t planes = 0;
    uint64_t stripes = 0;
    if (k + 1 < mStates.size())
    {
      planes = mStates[k + 1].mLevel.mHalvesZ ? DivideRoundedUp(state.mPlanes, 2) : state.mPlanes;
      stripes = DivideRoundedUp(state.mRows, 2 * kReduceStripeRows);
    }
    mPipeline->Run(chunks + planes * stripes, [&](std::size_t index) {
      if (index < chunks)
        CutChunk(state, k, t, c, index / chunkColumns * level.mChunk[3],
                 index % chunkColumns * level.mChunk[4]);
      else
        Reduce(k, (index - chunks) / stripes, (index - chunks) % stripes);
    });
  }

  // The chunk at row `y0` of the slab's band and at column `x0`.
  void CutChunk(const cLevelState& state, std::size_t k, uint64_t t, uint64_t c, uint64_t y0, uint64_t x0)
  {
    const kxVxfLevel& level = state.mLevel;
    const uint64_t sizeX = level.mShape[4];
    const uint64_t chunkZ = level.mChunk[2];
    const uint64_t chunkY = level.mChunk[3];
    const uint64_t chunkX = level.mChunk[4];
    const uint64_t rows = std::min(chunkY, state.mRows - y0);
    const uint64_t columns = std::min(chunkX, sizeX - x0);
    const std::size_t chunkBytes = level.GetChunkElementCount() * mElementSize;
    kxVxfChunkPipeline::cChunkPtr chunk = mPipeline->Acquire();
    chunk->mLevel = k;
    chunk->mOffset = {t, c, state.mFirstZ, state.mFirstRow + y0, x0};
    chunk->mRaw.resize(chunkBytes);
    // Edge chunks are stored whole; the part outside the level is zero.
    if (rows < chunkY || columns < chunkX || state.mPlanes < chunkZ)
      std::memset(chunk->mRaw.data(), 0, chunkBytes);
    for (uint64_t p = 0; p < state.mPlanes; ++p)
    {
      for (uint64_t row = 0; row < rows; ++row)
      {
        std::memcpy(chunk->mRaw.data() + ((p * chunkY + row) * chunkX) * mElementSize,
                    state.mSlab.data() + p * state.mPlaneBytes + ((y0 + row) * sizeX + x0) * mElementSize,
                    columns * mElementSize);
      }
    }
    mPipeline->Submit(std::move(chunk));
  }

  // One stripe of rows of one plane of level k + 1, from the slab of level
  // k: its block starts at an even plane and row inside the next one's.
  void Reduce(std::size_t k, uint64_t plane, uint64_t stripe)
  {
    const cLevelState& state = mStates[k];
    cLevelState& next = mStates[k + 1];
    const uint64_t sizeX = state.mLevel.mShape[4];
    const uint64_t zStep = next.mLevel.mHalvesZ ? 2 : 1;
    const uint64_t p = zStep * plane;
    const uint8_t* a = state.mSlab.data() + p * state.mPlaneBytes;
    const uint8_t* b = zStep == 2 && p + 1 < state.mPlanes ? a + state.mPlaneBytes : nullptr;
    const uint64_t firstRow = 2 * kReduceStripeRows * stripe;
    const uint64_t rows = std::min(2 * kReduceStripeRows, state.mRows - firstRow);
    const uint64_t rowBytes = sizeX * mElementSize;
    const uint64_t targetPlane = state.mFirstZ / zStep + plane - next.mFirstZ;
    const uint64_t targetRow = (state.mFirstRow + firstRow) / 2 - next.mFirstRow;
    kxReduceVxfPlane(mGeometry.mType, a + firstRow * rowBytes,
                     b != nullptr ? b + firstRow * rowBytes : nullptr, sizeX, rows,
                     next.mSlab.data() + targetPlane * next.mPlaneBytes +
                       targetRow * next.mLevel.mShape[4] * mElementSize);
  }

  void WriteMetadata()
  {
    kxVxfOrigin origin;
    origin.mSourcePath = mSettings.mSourcePath;
    origin.mImageIndex = mSettings.mImageIndex;
    origin.mCompression = mSettings.mCompression;
    origin.mWarnings = mSettings.mWarnings;
    const std::string json = kxMakeVxfMetadata(mGeometry, mLevels, origin);
    cHid type = MakeUtf8StringType();
    cHid space(Check(H5Screate(H5S_SCALAR), "cannot make a dataspace"), H5Sclose);
    cHid dataset(Check(H5Dcreate2(mFile.Get(), "metadata", type.Get(), space.Get(), H5P_DEFAULT,
                                  H5P_DEFAULT, H5P_DEFAULT),
                       "cannot create the metadata"),
                 H5Dclose);
    const char* text = json.c_str();
    Check(H5Dwrite(dataset.Get(), type.Get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &text),
          "cannot write the metadata");
    Check(H5Dclose(dataset.Release()), "cannot close the metadata");
  }

  kxImageGeometry mGeometry;
  cSettings mSettings;
  std::vector<kxVxfLevel> mLevels;
  kxVxfChunkCodec mCodec;
  uint32_t mElementSize;
  // In closing order from the bottom: the pipeline stops before the handles
  // it writes through close.
  cHid mFile;
  cHid mLevelsGroup;
  std::vector<cLevelState> mStates;
  std::unique_ptr<kxVxfChunkPipeline> mPipeline;
};

kxVxfWriter::kxVxfWriter(const std::string& path, const kxImageGeometry& geometry,
                         const cSettings& settings)
  : mImpl(std::make_unique<cImpl>(path, true, path, geometry, settings))
{
}

kxVxfWriter::kxVxfWriter(int file, const std::string& name, const kxImageGeometry& geometry,
                         const cSettings& settings)
  // HDF5 opens files by name only: this name reaches the open file itself,
  // whatever has become of the name it was created under.
  : mImpl(
      std::make_unique<cImpl>("/proc/self/fd/" + std::to_string(file), false, name, geometry, settings))
{
}

kxVxfWriter::~kxVxfWriter() = default;

void kxVxfWriter::Write(kxImageSource& source, const cProgressCallback& progress)
{
  mImpl->Write(source, progress);
}
