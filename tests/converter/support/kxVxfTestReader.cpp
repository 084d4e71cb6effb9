/*
 * Reads back parts of a .vxf file through HDF5, plus plain files and folder listings. Each HDF5
 * reader opens the file anew through OpenFile, fetches one thing and closes its handles before it
 * returns, so no state passes between calls except the library's own settings. A file that cannot
 * be opened throws, while a string or version of the wrong type comes back as an empty string or
 * -1.
 */
#include "kxVxfTestReader.h"

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <stdexcept>

namespace
{
hid_t OpenFile(const std::string& path)
{
  // Turns off HDF5's automatic error printing, so failures show only in return values. The static
  // below is initialised once, so the plug-in folder is added a single time however many files are
  // opened.
  H5Eset_auto2(H5E_DEFAULT, nullptr, nullptr);
  // The LZ4 filter of the system's plug-in package, as stock readers use it.
  static const bool pluginFolderAdded = H5PLappend(KX_HDF5_PLUGIN_FOLDER) >= 0;
  (void)pluginFolderAdded;
  const hid_t file = H5Fopen(path.c_str(), H5F_ACC_RDONLY, H5P_DEFAULT);
  if (file < 0)
    throw std::runtime_error("cannot open " + path);
  return file;
}
} // namespace

kxVxfTestLevel kxReadVxfTestLevel(const std::string& path, int level)
{
  const hid_t file = OpenFile(path);
  kxVxfTestLevel result;
  const hid_t dataset = H5Dopen2(file, ("levels/" + std::to_string(level)).c_str(), H5P_DEFAULT);
  if (dataset < 0)
  {
    // The file handle is closed by hand before throwing, since nothing else would release it.
    H5Fclose(file);
    throw std::runtime_error("no level " + std::to_string(level));
  }
  const hid_t space = H5Dget_space(dataset);
  // HDF5 writes one size per dimension, so the dataset may have at most the five dimensions that
  // mShape holds.
  H5Sget_simple_extent_dims(space, result.mShape.data(), nullptr);
  const hid_t creation = H5Dget_create_plist(dataset);
  H5Pget_chunk(creation, 5, result.mChunk.data());
  for (int i = 0; i < H5Pget_nfilters(creation); ++i)
  {
    unsigned flags = 0;
    size_t count = 0;
    unsigned config = 0;
    // Only the filter's id is kept; the null pointers and zero length skip its parameters and
    // name.
    result.mFilters.push_back(
      H5Pget_filter2(creation, static_cast<unsigned>(i), &flags, &count, nullptr, 0, nullptr, &config));
  }
  const hid_t type = H5Dget_type(dataset);
  // Taken from the stored type, as the values below are converted to the machine's double and no
  // longer show the file's byte order.
  result.mIsLittleEndian = H5Tget_order(type) == H5T_ORDER_LE;
  const hid_t attribute = H5Aopen(dataset, "voxel_size_um", H5P_DEFAULT);
  // Fills three doubles, so the attribute must hold exactly three values.
  H5Aread(attribute, H5T_NATIVE_DOUBLE, result.mVoxelSize.data());
  H5Aclose(attribute);
  hsize_t count = 1;
  for (const hsize_t size : result.mShape)
    count *= size;
  result.mValues.resize(count);
  // The outcome is checked only after all handles are closed, so a failed read leaves none open.
  const herr_t read =
    H5Dread(dataset, H5T_NATIVE_DOUBLE, H5S_ALL, H5S_ALL, H5P_DEFAULT, result.mValues.data());
  H5Tclose(type);
  H5Pclose(creation);
  H5Sclose(space);
  H5Dclose(dataset);
  H5Fclose(file);
  if (read < 0)
    throw std::runtime_error("cannot read level " + std::to_string(level));
  return result;
}

int kxCountVxfTestLevels(const std::string& path)
{
  const hid_t file = OpenFile(path);
  const hid_t group = H5Gopen2(file, "levels", H5P_DEFAULT);
  H5G_info_t info{};
  H5Gget_info(group, &info);
  H5Gclose(group);
  H5Fclose(file);
  // Counts every link in the group, so any other object placed in "levels" would count as a level
  // too.
  return static_cast<int>(info.nlinks);
}

// A variable-length UTF-8 string of the dataset or attribute `name`.
static std::string ReadString(const std::string& path, const char* name, bool isAttribute)
{
  const hid_t file = OpenFile(path);
  const hid_t object = isAttribute ? H5Aopen(file, name, H5P_DEFAULT) : H5Dopen2(file, name, H5P_DEFAULT);
  const hid_t type = isAttribute ? H5Aget_type(object) : H5Dget_type(object);
  char* text = nullptr;
  std::string result;
  // The type is checked before reading: a variable-length string arrives as a pointer to memory
  // HDF5 allocates, while a fixed-length one would be written over the pointer itself. Any other
  // type or character set leaves the result empty.
  if (H5Tis_variable_str(type) > 0 && H5Tget_cset(type) == H5T_CSET_UTF8 &&
      (isAttribute ? H5Aread(object, type, &text)
                   : H5Dread(object, type, H5S_ALL, H5S_ALL, H5P_DEFAULT, &text)) >= 0 &&
      text != nullptr)
  {
    result = text;
    // HDF5 allocated the text, so HDF5 must free it, after the copy is made.
    H5free_memory(text);
  }
  H5Tclose(type);
  isAttribute ? H5Aclose(object) : H5Dclose(object);
  H5Fclose(file);
  return result;
}

std::string kxReadVxfTestMetadata(const std::string& path)
{
  return ReadString(path, "metadata", false);
}

std::string kxReadVxfTestStringAttribute(const std::string& path, const char* name)
{
  return ReadString(path, name, true);
}

int kxReadVxfTestVersion(const std::string& path)
{
  const hid_t file = OpenFile(path);
  const hid_t attribute = H5Aopen(file, "vxf_version", H5P_DEFAULT);
  const hid_t space = H5Aget_space(attribute);
  const hid_t type = H5Aget_type(attribute);
  int32_t version = -1;
  // The checks run left to right, so the value is read only when it is a scalar 4-byte integer.
  // Setting -1 again covers a read that fails.
  if (H5Sget_simple_extent_type(space) != H5S_SCALAR || H5Tget_class(type) != H5T_INTEGER ||
      H5Tget_size(type) != 4 || H5Aread(attribute, H5T_NATIVE_INT32, &version) < 0)
    version = -1;
  H5Tclose(type);
  H5Sclose(space);
  H5Aclose(attribute);
  H5Fclose(file);
  return version;
}

std::string kxReadWholeTestFile(const std::string& path)
{
  // Binary mode keeps every byte as stored. A file that cannot be opened gives an empty string,
  // the same as an empty file.
  std::ifstream file(path, std::ios::binary);
  std::ostringstream text;
  text << file.rdbuf();
  return text.str();
}

std::set<std::string> kxListTestFolder(const std::string& folder)
{
  std::set<std::string> names;
  // A folder that cannot be opened gives an empty set. The set sorts the names, so the result does
  // not depend on the order readdir returns them in.
  if (DIR* dir = opendir(folder.c_str()))
  {
    while (dirent* entry = readdir(dir))
    {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.insert(name);
    }
    closedir(dir);
  }
  return names;
}
