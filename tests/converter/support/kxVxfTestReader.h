#pragma once

#include <array>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include <hdf5.h>

// Reads .vxf files back through the plain HDF5 C API, as any reader would.
struct kxVxfTestLevel
{
  std::array<hsize_t, 5> mShape{};
  std::array<hsize_t, 5> mChunk{};
  std::array<double, 3> mVoxelSize{};
  // Every voxel in (T, C, Z, Y, X) order, converted to double.
  std::vector<double> mValues;
  // Filter ids in pipeline order.
  std::vector<H5Z_filter_t> mFilters;
  bool mIsLittleEndian = false;

  double At(hsize_t t, hsize_t c, hsize_t z, hsize_t y, hsize_t x) const
  {
    return mValues[(((t * mShape[1] + c) * mShape[2] + z) * mShape[3] + y) * mShape[4] + x];
  }
};

// Throws std::runtime_error when the file or level cannot be read.
kxVxfTestLevel kxReadVxfTestLevel(const std::string& path, int level);
int kxCountVxfTestLevels(const std::string& path);
std::string kxReadVxfTestMetadata(const std::string& path);
std::string kxReadVxfTestStringAttribute(const std::string& path, const char* name);
// The scalar int32 "vxf_version" of the root, -1 when it is not one.
int kxReadVxfTestVersion(const std::string& path);
// The names in a folder, "." and ".." left out.
std::set<std::string> kxListTestFolder(const std::string& folder);
// The bytes of any file.
std::string kxReadWholeTestFile(const std::string& path);
