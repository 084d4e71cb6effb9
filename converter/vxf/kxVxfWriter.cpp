#include "kxVxfWriter.h"

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <utility>

#include <hdf5.h>

#include "kxArgumentException.h"
#include "kxFileException.h"
#include "kxFileIOException.h"
#include "kxVxfChunkCodec.h"
#include "kxVxfChunkPipeline.h"
#include "kxVxfReducePlane.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__,
              "chunks are stored as they lie in memory and the files are little-endian");

namespace
{
const H5Z_filter_t kFilterLZ4 = 32004;
const uint64_t kBandRows = 16;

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
    if (mId >= 0) {
      mClose(mId);
    }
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
  if (error->desc == nullptr) {
    return 0;
  }
  if (position == 0) {
    failure->mReason = error->desc;
  }
  // The file driver puts the errno into its message text, among byte counts.
  const char* number = std::strstr(error->desc, "errno = ");
  if (number != nullptr && failure->mSystemError == 0) {
    failure->mSystemError = std::atoi(number + 8);
  }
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
  if (failure.mSystemError > 0) {
    failure.mReason = std::strerror(failure.mSystemError);
    failure.mReason[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(failure.mReason[0])));
  } else if (failure.mReason.empty()) {
    failure.mReason = "HDF5 error";
  }
  return failure;
}

// A refused write is told by its cause alone; the caller knows the file.
hid_t Check(hid_t id, const std::string& what)
{
  if (id < 0) {
    const cHdf5Failure failure = TakeHdf5Failure();
    throw kxFileIOException("kxVxfWriter::Write: " +
                            (failure.mSystemError > 0 ? failure.mReason : what + ": " + failure.mReason));
  }
  return id;
}

// HDF5 keeps its error stack and its printing switch per thread: every
// thread that calls it turns printing off, failures are reported as
// exceptions only.
void SilenceHdf5OnThisThread()
{
  thread_local bool silenced = false;
  if (!silenced) {
    H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
    silenced = true;
  }
}

hid_t GetFileType(kxElementType type)
{
  switch (type) {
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
  if (__builtin_mul_overflow(a, b, &product)) {
    throw kxArgumentException("kxVxfWriter::kxVxfWriter: the image is too large");
  }
  return product;
}

// One level while the image streams in: its dataset and the slab of planes
// that its next row of chunks is cut from.
struct cLevelState
{
  kxVxfLevel mLevel;
  cHid mDataset;
  kxVxfBytes mSlab;
  uint64_t mPlaneBytes = 0;
  // Planes held in the slab and the Z of the first of them.
  uint64_t mSlabPlanes = 0;
  uint64_t mSlabFirstZ = 0;
};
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
        geometry.mSizeT == 0) {
      throw kxArgumentException("kxVxfWriter::kxVxfWriter: the image is empty");
    }
    // Every slab and band size below derives from these products.
    MultiplyChecked(MultiplyChecked(MultiplyChecked(geometry.mSizeX, geometry.mSizeY), 16 * mElementSize),
                    MultiplyChecked(geometry.mSizeZ, MultiplyChecked(geometry.mSizeC, geometry.mSizeT)));
    // A file whose close failed (a full disk) stays registered inside HDF5
    // with freed state, and the library's exit-time clean-up would close it
    // a second time and crash. Every file is closed here, so that clean-up
    // has nothing to do; it is declined before the library first starts.
    static const bool cleanUpOff = (H5dont_atexit(), true);
    (void)cleanUpOff;
    SilenceHdf5OnThisThread();
    cHid access(H5Pcreate(H5P_FILE_ACCESS), H5Pclose);
    H5Pset_fclose_degree(access.Get(), H5F_CLOSE_STRONG);
    mFile = cHid(H5Fcreate(path.c_str(), exclusive ? H5F_ACC_EXCL : H5F_ACC_TRUNC, H5P_DEFAULT, access.Get()),
                 H5Fclose);
    if (mFile.Get() < 0) {
      throw kxFileException("kxVxfWriter::kxVxfWriter: cannot create " + name + ": " + TakeHdf5Failure().mReason);
    }
  }

  void Write(kxImageSource& source, const cProgressCallback& progress)
  {
    CreateLayout();
    cProgress counts;
    counts.mBandsTotal = mGeometry.mSizeT * mGeometry.mSizeC * mGeometry.mSizeZ *
                         ((mGeometry.mSizeY + kBandRows - 1) / kBandRows);
    for (const cLevelState& state : mStates) {
      counts.mChunksTotal += state.mLevel.GetChunkCount();
    }
    std::vector<hid_t> datasets;
    for (const cLevelState& state : mStates) {
      datasets.push_back(state.mDataset.Get());
    }
    mPipeline = std::make_unique<kxVxfChunkPipeline>(
      mCodec, mSettings.mThreads, [this, datasets](const kxVxfChunkPipeline::cChunk& chunk) {
        SilenceHdf5OnThisThread();
        const kxVxfBytes& stored = chunk.GetStored(mCodec);
        const hsize_t offset[5] = {chunk.mOffset[0], chunk.mOffset[1], chunk.mOffset[2], chunk.mOffset[3],
                                   chunk.mOffset[4]};
        Check(H5Dwrite_chunk(datasets[chunk.mLevel], H5P_DEFAULT, 0, offset, stored.size(), stored.data()),
              "cannot write a chunk");
      });
    const auto report = [&] {
      counts.mChunksWritten = mPipeline->GetStoredCount();
      progress(counts);
    };
    report();

    cLevelState& first = mStates.front();
    for (uint64_t t = 0; t < mGeometry.mSizeT; ++t) {
      for (uint64_t c = 0; c < mGeometry.mSizeC; ++c) {
        for (uint64_t z = 0; z < mGeometry.mSizeZ; ++z) {
          uint8_t* plane = first.mSlab.data() + first.mSlabPlanes * first.mPlaneBytes;
          for (uint64_t row = 0; row < mGeometry.mSizeY; row += kBandRows) {
            const uint64_t rows = std::min(kBandRows, mGeometry.mSizeY - row);
            source.ReadRows(t, c, z, row, rows, plane + row * mGeometry.mSizeX * mElementSize);
            ++counts.mBandsRead;
            report();
          }
          AddPlane(0, t, c, report);
        }
      }
    }
    mPipeline->Finish(report);
    report();
    mPipeline.reset();

    WriteMetadata();
    for (cLevelState& state : mStates) {
      Check(H5Dclose(state.mDataset.Release()), "cannot close a level");
    }
    Check(H5Gclose(mLevelsGroup.Release()), "cannot close the levels");
    Check(H5Fclose(mFile.Release()), "cannot close the file");
  }

private:
  void CreateLayout()
  {
    const int32_t version = 1;
    WriteStringAttribute(mFile.Get(), "vxf_format", "vxf");
    WriteAttribute(mFile.Get(), "vxf_version", H5T_STD_I32LE, H5T_NATIVE_INT32, 1, &version);
    mLevelsGroup = cHid(Check(H5Gcreate2(mFile.Get(), "levels", H5P_DEFAULT, H5P_DEFAULT, H5P_DEFAULT),
                              "cannot create the levels group"),
                        H5Gclose);
    for (std::size_t k = 0; k < mLevels.size(); ++k) {
      const kxVxfLevel& level = mLevels[k];
      hsize_t shape[5];
      hsize_t chunk[5];
      for (int axis = 0; axis < 5; ++axis) {
        shape[axis] = level.mShape[axis];
        chunk[axis] = level.mChunk[axis];
      }
      cHid space(Check(H5Screate_simple(5, shape, nullptr), "cannot make a dataspace"), H5Sclose);
      cHid creation(H5Pcreate(H5P_DATASET_CREATE), H5Pclose);
      Check(H5Pset_chunk(creation.Get(), 5, chunk), "cannot set the chunks");
      DeclareFilters(creation.Get());
      cLevelState state;
      state.mLevel = level;
      state.mDataset = cHid(Check(H5Dcreate2(mLevelsGroup.Get(), std::to_string(k).c_str(),
                                             GetFileType(mGeometry.mType), space.Get(), H5P_DEFAULT,
                                             creation.Get(), H5P_DEFAULT),
                                  "cannot create level " + std::to_string(k)),
                            H5Dclose);
      // NaN for an unknown axis: 0 would invite a division.
      const auto known = [](double size) { return size > 0 ? size : std::nan(""); };
      const double voxelSize[3] = {known(level.mVoxelSizeZ), known(level.mVoxelSizeY), known(level.mVoxelSizeX)};
      WriteAttribute(state.mDataset.Get(), "voxel_size_um", H5T_IEEE_F64LE, H5T_NATIVE_DOUBLE, 3, voxelSize);
      state.mPlaneBytes = level.mShape[3] * level.mShape[4] * mElementSize;
      state.mSlab.resize(level.mChunk[2] * state.mPlaneBytes);
      mStates.push_back(std::move(state));
    }
  }

  // The filters a reader applies in reverse; the writer applies them itself.
  void DeclareFilters(hid_t creation)
  {
    if (mCodec.UsesShuffle()) {
      Check(H5Pset_shuffle(creation), "cannot declare shuffle");
    }
    if (mCodec.GetDeflateLevel() > 0) {
      Check(H5Pset_deflate(creation, static_cast<unsigned>(mCodec.GetDeflateLevel())), "cannot declare deflate");
    }
    if (mCodec.UsesLZ4()) {
      // Optional: the LZ4 filter need not be installed where the file is written.
      Check(H5Pset_filter(creation, kFilterLZ4, H5Z_FLAG_OPTIONAL, 0, nullptr), "cannot declare LZ4");
    }
  }

  // The slab of level k gained a plane; a full slab (or the last planes of a
  // stack) becomes chunks and the planes of level k + 1.
  void AddPlane(std::size_t k, uint64_t t, uint64_t c, const std::function<void()>& report)
  {
    cLevelState& state = mStates[k];
    ++state.mSlabPlanes;
    const bool lastOfStack = state.mSlabFirstZ + state.mSlabPlanes == state.mLevel.mShape[2];
    if (state.mSlabPlanes < state.mLevel.mChunk[2] && !lastOfStack) {
      return;
    }
    EmitChunks(state, k, t, c, report);
    if (k + 1 < mStates.size()) {
      cLevelState& next = mStates[k + 1];
      const uint64_t step = next.mLevel.mHalvesZ ? 2 : 1;
      for (uint64_t p = 0; p < state.mSlabPlanes; p += step) {
        const uint8_t* a = state.mSlab.data() + p * state.mPlaneBytes;
        const uint8_t* b = step == 2 && p + 1 < state.mSlabPlanes ? a + state.mPlaneBytes : nullptr;
        kxReduceVxfPlane(mGeometry.mType, a, b, state.mLevel.mShape[4], state.mLevel.mShape[3],
                         next.mSlab.data() + next.mSlabPlanes * next.mPlaneBytes);
        AddPlane(k + 1, t, c, report);
      }
    }
    state.mSlabFirstZ = lastOfStack ? 0 : state.mSlabFirstZ + state.mSlabPlanes;
    state.mSlabPlanes = 0;
  }

  void EmitChunks(const cLevelState& state, std::size_t k, uint64_t t, uint64_t c,
                  const std::function<void()>& report)
  {
    const kxVxfLevel& level = state.mLevel;
    const uint64_t sizeY = level.mShape[3];
    const uint64_t sizeX = level.mShape[4];
    const uint64_t chunkZ = level.mChunk[2];
    const uint64_t chunkY = level.mChunk[3];
    const uint64_t chunkX = level.mChunk[4];
    const std::size_t chunkBytes = level.GetChunkElementCount() * mElementSize;
    for (uint64_t y0 = 0; y0 < sizeY; y0 += chunkY) {
      for (uint64_t x0 = 0; x0 < sizeX; x0 += chunkX) {
        const uint64_t rows = std::min(chunkY, sizeY - y0);
        const uint64_t columns = std::min(chunkX, sizeX - x0);
        kxVxfChunkPipeline::cChunkPtr chunk = mPipeline->Acquire();
        chunk->mLevel = k;
        chunk->mOffset = {t, c, state.mSlabFirstZ, y0, x0};
        chunk->mRaw.resize(chunkBytes);
        // Edge chunks are stored whole; the part outside the level is zero.
        if (rows < chunkY || columns < chunkX || state.mSlabPlanes < chunkZ) {
          std::memset(chunk->mRaw.data(), 0, chunkBytes);
        }
        for (uint64_t p = 0; p < state.mSlabPlanes; ++p) {
          for (uint64_t row = 0; row < rows; ++row) {
            std::memcpy(chunk->mRaw.data() + ((p * chunkY + row) * chunkX) * mElementSize,
                        state.mSlab.data() + p * state.mPlaneBytes + ((y0 + row) * sizeX + x0) * mElementSize,
                        columns * mElementSize);
          }
        }
        mPipeline->Submit(std::move(chunk));
        report();
      }
    }
  }

  void WriteMetadata()
  {
    kxVxfOrigin origin;
    origin.mSourcePath = mSettings.mSourcePath;
    origin.mImageIndex = mSettings.mImageIndex;
    origin.mCompression = mSettings.mCompression;
    const std::string json = kxMakeVxfMetadata(mGeometry, mLevels, origin);
    cHid type = MakeUtf8StringType();
    cHid space(Check(H5Screate(H5S_SCALAR), "cannot make a dataspace"), H5Sclose);
    cHid dataset(Check(H5Dcreate2(mFile.Get(), "metadata", type.Get(), space.Get(), H5P_DEFAULT, H5P_DEFAULT,
                                  H5P_DEFAULT),
                       "cannot create the metadata"),
                 H5Dclose);
    const char* text = json.c_str();
    Check(H5Dwrite(dataset.Get(), type.Get(), H5S_ALL, H5S_ALL, H5P_DEFAULT, &text), "cannot write the metadata");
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

kxVxfWriter::kxVxfWriter(const std::string& path, const kxImageGeometry& geometry, const cSettings& settings)
  : mImpl(std::make_unique<cImpl>(path, true, path, geometry, settings))
{
}

kxVxfWriter::kxVxfWriter(int file, const std::string& name, const kxImageGeometry& geometry,
                         const cSettings& settings)
  // HDF5 opens files by name only: this name reaches the open file itself,
  // whatever has become of the name it was created under.
  : mImpl(std::make_unique<cImpl>("/proc/self/fd/" + std::to_string(file), false, name, geometry, settings))
{
}

kxVxfWriter::~kxVxfWriter() = default;

void kxVxfWriter::Write(kxImageSource& source, const cProgressCallback& progress)
{
  mImpl->Write(source, progress);
}
