/*
 * Builds an image's geometry from a main file's sections and binds plane TIFFs to it. Parse
 * gathers the axes by their code, checks them and fills in sizes, calibration and channel names.
 * MakeModel then uses LocatePlane to turn each file name into indices, orders the files by plane
 * number and opens the first of them for the pixel type. Files whose indices lie outside the
 * parsed sizes are ignored, so the main file decides how large the image is.
 */
#include "kxOifDocument.h"

#include <cctype>
#include <cmath>
#include <map>
#include <stdexcept>

#include "kxLengthUnit.h"
#include "kxMetadataNumbers.h"
#include "kxTiffPage.h"

namespace
{
constexpr uint64_t kMaxAxisSize = 1u << 24;
constexpr uint64_t kMaxPlanes = 1u << 24;
constexpr uint64_t kMaxChannels = 1u << 16;

struct cAxis
{
  uint64_t mSize = 1;
  // The file's step, in its PixUnit; 0 when it gives none.
  double mStep = 0;
  std::string mUnit;
};

// Seconds per unit of a T axis.
double GetSecondFactor(const std::string& unit)
{
  if (unit == "ms")
    return 1e-3;
  if (unit == "s" || unit == "sec")
    return 1;
  if (unit == "us" || unit == "\xC2\xB5s")
    return 1e-6;
  // Marks an unknown unit; Parse then stores a time increment of 0.
  return 0;
}

// The acquisition software writes "None" where no dye was chosen (a
// transmitted-light channel): that is no name for the channel.
bool IsDyePlaceholder(const std::string& dye)
{
  std::string word;
  // Blanks are dropped and case is folded before the comparison, so " NONE " is a placeholder as
  // well.
  for (char c : dye)
    if (c != ' ' && c != '\t')
      word += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return word.empty() || word == "none";
}
} // namespace

kxOifDocument kxOifDocument::Parse(const kxOifIni& main)
{
  std::map<std::string, cAxis> axes;
  // A gap in the numbering does not end the scan. If two sections share an axis code, the later
  // one replaces the earlier.
  for (int n = 0; n < 64; ++n)
  {
    const std::string section = "Axis " + std::to_string(n) + " Parameters Common";
    if (!main.HasSection(section))
      continue;
    const std::string code = main.Get(section, "AxisCode");
    uint64_t size = 0;
    // An axis without a code or a readable size is passed over; when that is X or Y, the check
    // after the loop throws.
    if (code.empty() || !kxParseCount(main.Get(section, "MaxSize"), size))
      continue;
    if (size > kMaxAxisSize)
      throw std::runtime_error("OIF axis " + code + " has " + std::to_string(size) + " steps");
    cAxis axis;
    // An axis listed with 0 steps counts as one, so it does not turn the plane count into 0. Its
    // step stays 0, as the raw size is tested below.
    axis.mSize = std::max<uint64_t>(size, 1);
    axis.mUnit = main.Get(section, "PixUnit");
    double start = kxParseMeasure(main.Get(section, "StartPosition"));
    double end = kxParseMeasure(main.Get(section, "EndPosition"));
    // Start and end are the centres of the first and last steps.
    if (size > 1)
      axis.mStep = std::fabs(end - start) / static_cast<double>(size - 1);
    axes[code] = axis;
  }
  if (!axes.count("X") || !axes.count("Y") || axes["X"].mSize < 1 || axes["Y"].mSize < 1)
    throw std::runtime_error("OIF main file has no X and Y axes");
  // An axis with another code is tolerated as long as it has a single step, since it then adds no
  // planes.
  for (const auto& [code, axis] : axes)
    if (code != "X" && code != "Y" && code != "Z" && code != "C" && code != "T" && axis.mSize > 1)
      throw std::runtime_error("OIF axis " + code + " of " + std::to_string(axis.mSize) +
                               " steps is not supported");
  kxOifDocument document;
  kxImageGeometry& geometry = document.mGeometry;
  geometry.mSizeX = axes["X"].mSize;
  geometry.mSizeY = axes["Y"].mSize;
  geometry.mSizeZ = axes.count("Z") ? axes["Z"].mSize : 1;
  geometry.mSizeC = axes.count("C") ? axes["C"].mSize : 1;
  geometry.mSizeT = axes.count("T") ? axes["T"].mSize : 1;
  if (geometry.mSizeZ * geometry.mSizeC * geometry.mSizeT > kMaxPlanes || geometry.mSizeC > kMaxChannels)
    throw std::runtime_error("OIF main file counts too many planes");
  auto micrometres = [](const cAxis& axis) { return axis.mStep * kxGetMicrometreFactor(axis.mUnit); };
  geometry.mVoxelSizeX = micrometres(axes["X"]);
  geometry.mVoxelSizeY = micrometres(axes["Y"]);
  if (axes.count("Z"))
    geometry.mVoxelSizeZ = micrometres(axes["Z"]);
  if (axes.count("T"))
  {
    double seconds = axes["T"].mStep * GetSecondFactor(axes["T"].mUnit);
    // A step or product that is not finite is stored as 0 too, the same value as for no time axis
    // step.
    geometry.mTimeIncrementSeconds = std::isfinite(seconds) && seconds > 0 ? seconds : 0;
  }
  // Sections count channels from 1. A channel whose section is missing still gets an entry, with
  // an empty name, so that entries stay aligned with channel indices.
  for (uint64_t c = 0; c < geometry.mSizeC; ++c)
  {
    const std::string section = "Channel " + std::to_string(c + 1) + " Parameters";
    const std::string dye = main.Get(section, "DyeName");
    geometry.mChannels.push_back({IsDyePlaceholder(dye) ? main.Get(section, "CH Name") : dye, ""});
  }
  return document;
}

bool kxOifDocument::LocatePlane(const std::string& name, uint64_t& c, uint64_t& z, uint64_t& t)
{
  const std::string suffix = ".tif";
  // The name must be longer than prefix and suffix together, so the two cannot overlap and at
  // least one character is left between them.
  if (name.size() <= 2 + suffix.size() || name.compare(0, 2, "s_") != 0 ||
      name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0)
    return false;
  // Indices in the name start at 1, and an axis the name omits stays at 1. "s_C001Z002T003.tif"
  // gives c 0, z 1, t 2, and "s_C002.tif" gives c 1, z 0, t 0.
  uint64_t index[3] = {1, 1, 1};
  size_t at = 2;
  const size_t end = name.size() - suffix.size();
  if (at == end)
    return false;
  while (at < end)
  {
    char axis = name[at++];
    size_t digits = at;
    while (digits < end && name[digits] >= '0' && name[digits] <= '9')
      ++digits;
    uint64_t value = 0;
    // At most nine digits keeps the value well inside 64 bits. Zero is refused because the
    // subtraction at the end would wrap to a huge index.
    if (digits == at || digits - at > 9 || !kxParseCount(name.substr(at, digits - at), value) ||
        value == 0)
      return false;
    at = digits;
    // The letters may come in any order; a repeated letter overrides its earlier value.
    if (axis == 'C')
      index[0] = value;
    else if (axis == 'Z')
      index[1] = value;
    else if (axis == 'T')
      index[2] = value;
    else
      return false;
  }
  // The outputs are written only here, so a refused name leaves the caller's values untouched.
  c = index[0] - 1;
  z = index[1] - 1;
  t = index[2] - 1;
  return true;
}

kxTiffImageModel kxOifDocument::MakeModel(const std::vector<cPlaneFile>& files,
                                          const std::string& format) const
{
  kxTiffImageModel image;
  image.mGeometry = mGeometry;
  kxImageGeometry& geometry = image.mGeometry;
  geometry.mFormat = format;
  image.mChannelSamples.assign(geometry.mSizeC, 1);
  // Plane numbers in the model's order (Z fastest, then C, then T) and the
  // index of their file in `files`.
  std::map<uint64_t, size_t> planes;
  // emplace keeps the first file that claims a plane number, so the order of `files` settles
  // duplicates.
  for (size_t i = 0; i < files.size(); ++i)
  {
    uint64_t c = 0, z = 0, t = 0;
    if (LocatePlane(files[i].mName, c, z, t) && c < geometry.mSizeC && z < geometry.mSizeZ &&
        t < geometry.mSizeT)
      planes.emplace(image.GetPlaneNumber(z, c, t), i);
  }
  if (planes.empty())
    throw std::runtime_error("no plane file of the image is there");
  // The map yields ascending plane numbers, so the runs come out sorted whatever the order of
  // `files`.
  for (const auto& [plane, index] : planes)
  {
    // The run stores the list's size before the path is appended, which is the index the path is
    // about to get. Paths and extents must be appended together to share that index.
    image.mRuns.push_back({plane, 1, static_cast<uint32_t>(image.mPlaneFiles.size()), 0});
    image.mPlaneFiles.push_back(files[index].mPath);
    image.mPlaneFileExtents.push_back(files[index].mExtents);
  }
  uint64_t expected = geometry.mSizeZ * geometry.mSizeC * geometry.mSizeT;
  if (planes.size() < expected)
    image.mWarnings.push_back(std::to_string(expected - planes.size()) + " of " +
                              std::to_string(expected) + " planes have no file and cannot be converted");
  // Files of their own need no extents.
  bool inContainer = false;
  for (const std::vector<kxTiffFile::cExtent>& extents : image.mPlaneFileExtents)
    inContainer = inContainer || !extents.empty();
  // The extents are cleared only when every list is empty; otherwise the empty ones stay, to keep
  // the indices matched with the paths.
  if (!inContainer)
    image.mPlaneFileExtents.clear();

  // This is the lowest-numbered plane that has a file, which need not be plane 0.
  const cPlaneFile& first = files[planes.begin()->second];
  kxTiffFile tiff(first.mPath, first.mExtents);
  std::vector<kxTiffPage> pages = kxReadTiffPages(tiff);
  if (pages.empty())
    throw std::runtime_error("plane file " + first.mName + " is not a readable TIFF");
  // Only the first page of this one file is compared with the axes.
  const kxTiffPage& page = pages[0];
  if (page.mWidth != geometry.mSizeX || page.mHeight != geometry.mSizeY || page.mOutputSamples != 1)
    throw std::runtime_error("plane files of " + std::to_string(page.mWidth) + " x " +
                             std::to_string(page.mHeight) + " do not fit the image of " +
                             std::to_string(geometry.mSizeX) + " x " + std::to_string(geometry.mSizeY));
  if (!page.mConvertible)
    throw std::runtime_error("plane files cannot be read: " + page.mReason);
  // The geometry from Parse carries no pixel type, so it is taken from the TIFF.
  geometry.mType = page.mType;
  image.mTypeName = page.mTypeName;
  return image;
}
