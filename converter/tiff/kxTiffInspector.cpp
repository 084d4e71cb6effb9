#include "kxTiffInspector.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <set>

#include <tiffio.h>

#include "kxConverterProtocol.h"
#include "kxImageJDescription.h"
#include "kxLengthUnit.h"
#include "kxOmeXml.h"
#include "kxRegularFile.h"
#include "kxTiffFile.h"
#include "kxTiffFormat.h"

namespace
{
// Planes and channels beyond these are absurd claims of a description.
constexpr uint64_t kMaxPlanes = 1ull << 40;
constexpr uint64_t kMaxChannels = 1u << 16;
// Metadata files read as text are capped.
constexpr uint64_t kMaxMetadataBytes = 64ull << 20;

// X and Y voxel sizes from the resolution tags (pixels per unit).
void ResolutionVoxel(const kxTiffPage& page, double& x, double& y)
{
  x = 0;
  y = 0;
  double factor = page.mResolutionUnit == RESUNIT_CENTIMETER ? 10000
                  : page.mResolutionUnit == RESUNIT_INCH     ? 25400
                                                             : 0;
  if (factor == 0 || page.mXResolution <= 0 || page.mYResolution <= 0)
    return;
  auto isDefault = [](double value) { return value == 72 || value == 96; };
  // Writer defaults, not calibrations.
  if (factor == 25400 && isDefault(page.mXResolution) && isDefault(page.mYResolution))
    return;
  x = kxCheckVoxelSize(factor / page.mXResolution);
  y = kxCheckVoxelSize(factor / page.mYResolution);
}

void AppendRun(kxTiffImageModel& image, uint64_t plane, uint32_t file, uint64_t page)
{
  if (!image.mRuns.empty())
  {
    kxTiffImageModel::cRun& last = image.mRuns.back();
    if (last.mFile == file && last.mFirstPlane + last.mCount == plane &&
        last.mFirstPage + last.mCount == page)
    {
      ++last.mCount;
      return;
    }
  }
  image.mRuns.push_back({plane, 1, file, page});
}

bool IsRegularFile(const std::string& path)
{
  struct stat info;
  return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

void FillChannels(kxTiffImageModel& image)
{
  image.mGeometry.mChannels.assign(image.mGeometry.mSizeC, kxImageChannel());
}

bool MultiplyChecked(uint64_t a, uint64_t b, uint64_t& product)
{
  return !__builtin_mul_overflow(a, b, &product);
}

// One page followed by raw planes: usable when page 0's strips are back to
// back and the file holds every plane.
void UseRawPlanes(const std::string& input, const kxTiffPage& first, uint64_t planes,
                  kxTiffImageModel& image)
{
  kxTiffFile file(input);
  TIFF* tiff = file.GetHandle();
  if (tiff)
  {
    uint32_t strips = TIFFNumberOfStrips(tiff);
    uint64_t offset = TIFFGetStrileOffset(tiff, 0);
    uint64_t next = offset;
    bool contiguous = strips > 0;
    for (uint32_t i = 0; i < strips && contiguous; ++i)
    {
      contiguous = TIFFGetStrileOffset(tiff, i) == next;
      next += TIFFGetStrileByteCount(tiff, i);
    }
    uint64_t planeBytes = 0;
    uint64_t total = 0;
    if (contiguous && MultiplyChecked(first.mWidth, first.mHeight, planeBytes) &&
        MultiplyChecked(planeBytes, uint64_t(first.mSamplesPerPixel) * (first.mBitsPerSample / 8),
                        planeBytes) &&
        MultiplyChecked(planeBytes, planes, total) && offset <= file.GetFileSize() &&
        total <= file.GetFileSize() - offset)
    {
      image.mRawPlanes = true;
      image.mRawOffset = offset;
      image.mRawPlaneBytes = planeBytes;
      image.mRuns.clear();
      image.mRuns.push_back({0, planes, 0, 0});
    }
  }
}

// The description's unit and spacing with page 0's resolution; without a
// unit, the resolution's own.
void ImageJVoxel(const kxImageJDescription& description, const kxTiffPage& first,
                 kxImageGeometry& geometry)
{
  if (description.mHasUnit)
  {
    double factor = kxGetMicrometreFactor(description.mUnit);
    if (factor > 0 && first.mXResolution > 0 && first.mYResolution > 0)
    {
      geometry.mVoxelSizeX = kxCheckVoxelSize(factor / first.mXResolution);
      geometry.mVoxelSizeY = kxCheckVoxelSize(factor / first.mYResolution);
    }
    geometry.mVoxelSizeZ = kxCheckVoxelSize(factor * description.mSpacing);
  }
  else
    ResolutionVoxel(first, geometry.mVoxelSizeX, geometry.mVoxelSizeY);
}

// An image's planes by channel plane, Z and T, false when the sizes do not
// make a readable stack.
bool CountOmePlanes(const kxOmeXml::cImage& ome, uint64_t& channelPlanes, uint64_t& planes)
{
  static const std::set<std::string> orders = {"XYZCT", "XYZTC", "XYCZT", "XYCTZ", "XYTZC", "XYTCZ"};
  channelPlanes = ome.mChannels.empty() ? ome.mSizeC : ome.mChannels.size();
  uint64_t sampleSum = 0;
  for (const kxOmeXml::cChannel& channel : ome.mChannels)
    sampleSum += channel.mSamplesPerPixel;
  return orders.count(ome.mDimensionOrder) && ome.mSizeX != 0 && ome.mSizeY != 0 &&
         ome.mSizeX <= UINT32_MAX && ome.mSizeY <= UINT32_MAX && ome.mSizeZ != 0 && ome.mSizeC != 0 &&
         ome.mSizeT != 0 && ome.mSizeC <= kMaxChannels &&
         (ome.mChannels.empty() || sampleSum == ome.mSizeC) &&
         MultiplyChecked(ome.mSizeZ, channelPlanes, planes) &&
         MultiplyChecked(planes, ome.mSizeT, planes) && planes <= kMaxPlanes;
}

// Whether `plane` (in the image's order) lies on a page that was read of
// its file; `filePages` counts them for each plane file.
bool IsHeld(const kxTiffImageModel& image, const std::vector<uint64_t>& filePages, uint64_t plane)
{
  const kxTiffImageModel::cRun* run = image.FindRun(plane);
  return run && run->mFirstPage + (plane - run->mFirstPlane) < filePages[run->mFile];
}

// The first plane of `image` that is not held, its plane count when all are:
// found run by run, so that a stack of many planes costs no more than its
// runs.
uint64_t FindFirstMissingPlane(const kxTiffImageModel& image, const std::vector<uint64_t>& filePages)
{
  const uint64_t planes = image.GetPlaneCount();
  if (image.mRawPlanes)
    return planes;
  const kxTiffImageModel::cRun* const runsEnd = image.mRuns.data() + image.mRuns.size();
  uint64_t plane = 0;
  while (plane < planes)
  {
    const kxTiffImageModel::cRun* run = image.FindRun(plane);
    if (!run)
      return plane;
    const uint64_t pages = filePages[run->mFile];
    const uint64_t held = pages > run->mFirstPage ? std::min(run->mCount, pages - run->mFirstPage) : 0;
    uint64_t end = run->mFirstPlane + held;
    if (plane >= end)
      return plane;
    // A later run takes over the planes from its first.
    if (run + 1 != runsEnd)
      end = std::min(end, run[1].mFirstPlane);
    plane = end;
  }
  return planes;
}

// Cuts `image` to the planes it holds: its whole time points from the
// first, else the whole Z slices of its first time point; every channel is
// kept. False, leaving it as it is, when it holds no whole slice.
bool KeepHeldPlanes(kxTiffImageModel& image, const std::vector<uint64_t>& filePages)
{
  const kxImageGeometry& geometry = image.mGeometry;
  const auto holdsSlice = [&](uint64_t z, uint64_t t) {
    for (uint64_t channelPlane = 0; channelPlane < image.GetChannelPlaneCount(); ++channelPlane)
      if (!IsHeld(image, filePages, image.GetPlaneNumber(z, channelPlane, t)))
        return false;
    return true;
  };
  const auto holdsTimePoint = [&](uint64_t t) {
    for (uint64_t z = 0; z < geometry.mSizeZ; ++z)
      if (!holdsSlice(z, t))
        return false;
    return true;
  };
  uint64_t sizeT = 0;
  while (sizeT < geometry.mSizeT && holdsTimePoint(sizeT))
    ++sizeT;
  uint64_t sizeZ = geometry.mSizeZ;
  if (sizeT == 0)
  {
    sizeZ = 0;
    while (sizeZ < geometry.mSizeZ && holdsSlice(sizeZ, 0))
      ++sizeZ;
    sizeT = 1;
  }
  if (sizeZ == 0)
    return false;
  // Planes renumbered for the smaller sizes, in their order, so that the
  // runs stay sorted.
  kxTiffImageModel held = image;
  held.mGeometry.mSizeZ = sizeZ;
  held.mGeometry.mSizeT = sizeT;
  held.mRuns.clear();
  for (uint64_t plane = 0; plane < held.GetPlaneCount(); ++plane)
  {
    uint64_t z = 0, channelPlane = 0, t = 0;
    held.LocatePlane(plane, z, channelPlane, t);
    const uint64_t stored = image.GetPlaneNumber(z, channelPlane, t);
    const kxTiffImageModel::cRun& run = *image.FindRun(stored);
    AppendRun(held, plane, run.mFile, run.mFirstPage + (stored - run.mFirstPlane));
  }
  image = std::move(held);
  return true;
}

// "plane z=…, c=…, t=… is missing (REASON)" of a plane of `image` that is
// not held; `cut` says where the input ends ("" when it does not end early).
std::string DescribeMissingPlane(const kxTiffImageModel& image, const std::vector<uint64_t>& filePages,
                                 uint64_t plane, const std::string& input, const std::string& cut)
{
  uint64_t z = 0, channelPlane = 0, t = 0;
  image.LocatePlane(plane, z, channelPlane, t);
  uint64_t channel = 0;
  for (uint64_t k = 0; k < channelPlane; ++k)
    channel += image.mChannelSamples[k];
  const kxTiffImageModel::cRun* run = image.FindRun(plane);
  std::string reason = "no page holds it";
  if (!cut.empty() && (!run || image.mPlaneFiles[run->mFile] == input))
    reason = cut;
  else if (run && filePages[run->mFile] == 0)
    reason = image.mPlaneFiles[run->mFile] + " cannot be read";
  else if (run)
    reason = image.mPlaneFiles[run->mFile] + ": page " +
             std::to_string(run->mFirstPage + (plane - run->mFirstPlane) + 1) + " is not in the file";
  return kxTiffImageModel::FormatMissingPlane(z, channel, t, reason);
}

// The warning of an image whose description is not used for `reason`.
std::string ReadAsPlainStack(const std::string& reason)
{
  return kxConverterProtocol::FormatPlainStackText("channels and time points cannot be told apart: " +
                                                   reason);
}

// Whether the file's name is an OME-TIFF's: its first page's description is
// then the OME metadata.
bool HasOmeName(const std::string& path)
{
  std::string name = path.substr(path.rfind('/') + 1);
  for (char& character : name)
    character = static_cast<char>(std::tolower(static_cast<unsigned char>(character)));
  for (const std::string& extension : kxTiffFormat::GetOmeExtensions())
  {
    const std::string ending = "." + extension;
    if (name.size() > ending.size() &&
        name.compare(name.size() - ending.size(), ending.size(), ending) == 0)
      return true;
  }
  return false;
}

// The model of an OME image from its description alone: no planes yet.
kxTiffImageModel MakeOmeModel(const kxOmeXml::cImage& ome, size_t imageIndex, uint64_t channelPlanes)
{
  kxTiffImageModel image;
  image.mImageIndex = static_cast<int64_t>(imageIndex);
  image.mName = ome.mName;
  image.mPlaneOrder = ome.mDimensionOrder.substr(2);
  if (ome.mChannels.empty())
    image.mChannelSamples.assign(channelPlanes, 1);
  else
    for (const kxOmeXml::cChannel& channel : ome.mChannels)
      image.mChannelSamples.push_back(channel.mSamplesPerPixel);
  kxImageGeometry& geometry = image.mGeometry;
  geometry.mSizeX = ome.mSizeX;
  geometry.mSizeY = ome.mSizeY;
  geometry.mSizeZ = ome.mSizeZ;
  geometry.mSizeC = ome.mSizeC;
  geometry.mSizeT = ome.mSizeT;
  geometry.mVoxelSizeX = ome.mVoxelX;
  geometry.mVoxelSizeY = ome.mVoxelY;
  geometry.mVoxelSizeZ = ome.mVoxelZ;
  geometry.mTimeIncrementSeconds = ome.mTimeIncrement;
  geometry.mFormat = "OME-TIFF";
  return image;
}
} // namespace

kxTiffInspector::kxTiffInspector(const std::string& formatId) : mFormatId(formatId)
{
}

std::string kxTiffInspector::GetFolderPart(const std::string& path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string kxTiffInspector::GetStem(const std::string& path)
{
  size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? name : name.substr(0, dot);
}

const std::vector<kxTiffPage>& kxTiffInspector::GetPages(const std::string& path,
                                                         std::string* description)
{
  auto found = mPages.find(path);
  if (found != mPages.end())
  {
    if (description)
      *description = ReadDescription(path);
    return found->second;
  }
  std::vector<kxTiffPage> pages;
  kxTiffFile file(path);
  if (file.IsOpen())
    pages = kxReadTiffPages(file);
  else if (std::string reason = kxExplainUnopenedTiff(file); !reason.empty())
    mUnopened[path] = std::move(reason);
  // Descriptions can be large (OME-XML); a run over many inputs keeps only
  // the tags and reads a description again when it is needed.
  if (!pages.empty())
  {
    if (description)
      *description = std::move(pages[0].mDescription);
    pages[0].mDescription.clear();
  }
  else if (description)
    description->clear();
  return mPages.emplace(path, std::move(pages)).first->second;
}

std::string kxTiffInspector::ReadDescription(const std::string& path)
{
  const std::vector<kxTiffPage>& pages = GetPages(path);
  if (pages.empty())
    return "";
  if (!pages[0].mDescription.empty())
    return pages[0].mDescription;
  kxTiffFile file(path);
  std::string description;
  if (file.IsOpen())
    kxReadTiffDescription(file.GetHandle(), description);
  return description;
}

void kxTiffInspector::SetPages(const std::string& path, std::vector<kxTiffPage> pages)
{
  mPages[path] = std::move(pages);
  mImages.erase(path);
}

const std::vector<kxTiffImageModel>& kxTiffInspector::Describe(const std::string& input)
{
  auto found = mImages.find(input);
  if (found != mImages.end())
    return found->second;
  std::vector<kxTiffImageModel> images;
  bool byContent = mFormatId.empty();
  bool ome = byContent || mFormatId == "OmeTiff";
  bool imageJ = byContent || mFormatId == "ImageJTiff";
  bool plain = byContent || mFormatId == "Tiff";
  // An unknown format id describes nothing, so its file is not read.
  if (!ome && !imageJ && !plain)
    return mImages.emplace(input, std::move(images)).first->second;
  // Only the OME and ImageJ readers look at the description.
  std::string description;
  const std::vector<kxTiffPage>& pages = GetPages(input, ome || imageJ ? &description : nullptr);
  // The pages before the break are described and converted; the answer says
  // that more were there, so they do not pass for the whole file.
  std::string cut;
  // A damaged TIFF says what is wrong, not that it is no known file.
  const auto unopened = mUnopened.find(input);
  if (unopened != mUnopened.end())
    mNotes.push_back(input + ": " + unopened->second);
  if (!pages.empty() && pages.back().mChainBroken)
  {
    cut = kxConverterProtocol::FormatEndsEarlyText(pages.back().mIndex + 1);
    mNotes.push_back(input + ": " + cut);
  }
  // Why the description is not used: said by every image, which is then
  // read as a plain stack. A description cut away is said whatever the
  // file's name: only the name tells that it was OME metadata.
  std::string plainStack;
  if (!pages.empty() && pages[0].mDescriptionCut && (ome || imageJ))
    plainStack = ome && (mFormatId == "OmeTiff" || HasOmeName(input))
                   ? kxConverterProtocol::FormatOmeMetadataCutText()
                   : kxConverterProtocol::FormatDescriptionCutText();
  if (!pages.empty())
  {
    bool done = ome && DescribeOme(input, description, images, plainStack);
    if (!done && imageJ)
      done = DescribeImageJ(input, description, pages, images, plainStack);
    if (done)
      plainStack.clear();
    else if (plain)
      DescribePlain(input, pages, images);
  }
  if (!plainStack.empty())
    mNotes.push_back(input + ": " + plainStack);
  // Every image says where the file ends and what it loses; names fall back
  // on the input's stem or the image's position.
  for (kxTiffImageModel& image : images)
  {
    WarnOfMissingPlanes(input, cut, image);
    if (!plainStack.empty())
      image.mWarnings.push_back(plainStack);
    if (!image.mName.empty())
      continue;
    image.mName = images.size() == 1 ? GetStem(input) : "Image" + std::to_string(image.mImageIndex + 1);
  }
  return mImages.emplace(input, std::move(images)).first->second;
}

void kxTiffInspector::WarnOfMissingPlanes(const std::string& input, const std::string& cut,
                                          kxTiffImageModel& image)
{
  std::vector<uint64_t> filePages;
  for (const std::string& file : image.mPlaneFiles)
    filePages.push_back(GetPages(file).size());
  const uint64_t missing = FindFirstMissingPlane(image, filePages);
  // A file cut short converts what it holds; planes missing otherwise, or
  // all of them, fail the image.
  if (missing == image.GetPlaneCount() || (!cut.empty() && KeepHeldPlanes(image, filePages)))
  {
    if (!cut.empty())
      image.mWarnings.push_back(cut);
    return;
  }
  image.mMissingPlane = DescribeMissingPlane(image, filePages, missing, input, cut);
  image.mWarnings.push_back(kxConverterProtocol::FormatIncompleteImageText(image.mMissingPlane));
}

void kxTiffInspector::DescribePlain(const std::string& input, const std::vector<kxTiffPage>& pages,
                                    std::vector<kxTiffImageModel>& images)
{
  std::vector<const kxTiffPage*> used;
  for (const kxTiffPage& page : pages)
    if (!page.IsSkipped())
      used.push_back(&page);
  int64_t groupIndex = -1;
  size_t start = 0;
  while (start < used.size())
  {
    ++groupIndex;
    size_t end = start + 1;
    while (end < used.size() && used[end]->HasSameLayout(*used[start]))
      ++end;
    const kxTiffPage& first = *used[start];
    bool convertible = true;
    for (size_t i = start; i < end; ++i)
      if (!used[i]->mConvertible)
      {
        convertible = false;
        mNotes.push_back(input + ": image " + std::to_string(groupIndex + 1) +
                         " left out: " + used[i]->mReason);
        break;
      }
    if (convertible)
    {
      kxTiffImageModel image;
      image.mImageIndex = groupIndex;
      image.mSeriesCapable = true;
      kxImageGeometry& geometry = image.mGeometry;
      geometry.mSizeX = first.mWidth;
      geometry.mSizeY = first.mHeight;
      geometry.mSizeZ = end - start;
      geometry.mSizeC = first.mOutputSamples;
      geometry.mType = first.mType;
      geometry.mFormat = "TIFF";
      geometry.mFiles = {input};
      ResolutionVoxel(first, geometry.mVoxelSizeX, geometry.mVoxelSizeY);
      image.mTypeName = first.mTypeName;
      image.mChannelSamples = {first.mOutputSamples};
      image.mPlaneFiles = {input};
      for (size_t i = start; i < end; ++i)
        AppendRun(image, i - start, 0, used[i]->mIndex);
      FillChannels(image);
      images.push_back(std::move(image));
    }
    start = end;
  }
}

bool kxTiffInspector::DescribeImageJ(const std::string& input, const std::string& text,
                                     const std::vector<kxTiffPage>& pages,
                                     std::vector<kxTiffImageModel>& images, std::string& plainStack)
{
  kxImageJDescription description = kxImageJDescription::Parse(text);
  if (!description.mValid)
    return false;
  uint64_t planes = 0;
  if (!MultiplyChecked(description.mChannels, description.mSlices, planes) ||
      !MultiplyChecked(planes, description.mFrames, planes) || planes != description.mImages ||
      planes == 0 || planes > kMaxPlanes || description.mChannels > kMaxChannels)
  {
    plainStack = ReadAsPlainStack("the ImageJ description does not match its stack");
    return false;
  }
  const kxTiffPage& first = pages[0];
  std::vector<const kxTiffPage*> used;
  for (const kxTiffPage& page : pages)
    if (!page.IsSkipped() && used.size() < planes)
    {
      if (!page.HasSameLayout(first))
        break;
      used.push_back(&page);
    }
  for (const kxTiffPage* page : used)
    if (!page->mConvertible)
    {
      // Nothing of the stack can be converted; the description stays right.
      mNotes.push_back(input + ": image 1 left out: " + page->mReason);
      return true;
    }
  kxTiffImageModel image;
  image.mSeriesCapable = true;
  kxImageGeometry& geometry = image.mGeometry;
  geometry.mSizeX = first.mWidth;
  geometry.mSizeY = first.mHeight;
  geometry.mSizeZ = description.mSlices;
  geometry.mSizeT = description.mFrames;
  geometry.mSizeC = description.mChannels * first.mOutputSamples;
  geometry.mType = first.mType;
  geometry.mFormat = "ImageJ TIFF";
  geometry.mFiles = {input};
  geometry.mTimeIncrementSeconds = description.mFrameInterval > 0 ? description.mFrameInterval : 0;
  image.mTypeName = first.mTypeName;
  image.mPlaneOrder = "CZT";
  image.mChannelSamples.assign(description.mChannels, first.mOutputSamples);
  image.mPlaneFiles = {input};
  for (size_t i = 0; i < used.size(); ++i)
    AppendRun(image, i, 0, used[i]->mIndex);
  // A page chain that breaks off has lost its pages, not stored its planes
  // raw.
  if (used.size() < planes && !pages.back().mChainBroken && first.mCompression == COMPRESSION_NONE &&
      !first.mTiled && (first.mPlanarConfig == PLANARCONFIG_CONTIG || first.mSamplesPerPixel == 1) &&
      first.mBitsPerSample >= 8)
    UseRawPlanes(input, first, planes, image);
  ImageJVoxel(description, first, geometry);
  FillChannels(image);
  images.push_back(std::move(image));
  return true;
}

std::string kxTiffInspector::ReadMetadataText(const std::string& path)
{
  // Looked at where it is opened: a FIFO put in the companion's place must
  // not stall the describe.
  const int descriptor = kxRegularFile::Open(path);
  if (descriptor >= 0 && kxTiffFile::HasTiffMagic(descriptor))
  {
    close(descriptor);
    return ReadDescription(path);
  }
  std::string text;
  kxRegularFile::ReadAll(descriptor, kMaxMetadataBytes - 1, text);
  return text;
}

bool kxTiffInspector::ReadOmeDocument(const std::string& input, const std::string& text,
                                      kxOmeXml& document, std::string& documentFile,
                                      std::string& plainStack)
{
  if (text.find("OME") == std::string::npos)
    return false;
  document = ParseOmeDocument(text, input);
  if (!document.mRefusal.empty())
    plainStack = ReadAsPlainStack(document.mRefusal);
  if (!document.mValid)
    return false;
  documentFile = input;
  if (document.mBinaryOnly)
  {
    documentFile = GetFolderPart(input) + document.mMetadataFile;
    if (document.mMetadataFile.empty() || document.mMetadataFile.find('/') != std::string::npos)
      return false;
    document = ParseOmeDocument(ReadMetadataText(documentFile), documentFile);
    if (!document.mValid || document.mBinaryOnly)
    {
      const std::string reason = document.mRefusal.empty() ? "" : " (" + document.mRefusal + ")";
      plainStack = ReadAsPlainStack("the OME metadata file is not readable" + reason);
      return false;
    }
  }
  bool anyPixels = false;
  for (const kxOmeXml::cImage& image : document.mImages)
    anyPixels = anyPixels || image.mHasPixels;
  return anyPixels;
}

kxOmeXml kxTiffInspector::ParseOmeDocument(const std::string& text, const std::string& documentFile)
{
  // A file adds its pages once, however its TiffData spell its name.
  std::set<std::pair<dev_t, ino_t>> counted;
  const std::string folder = GetFolderPart(documentFile);
  return kxOmeXml::Parse(text, [&](const std::string& fileName) {
    const std::string path = fileName.empty() ? documentFile : folder + fileName;
    struct stat info;
    const bool known = stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
    kxOmeXml::cFilePages file;
    file.mNamedBefore = known && !counted.emplace(info.st_dev, info.st_ino).second;
    // The document's own file is asked first; its pages may be known
    // without the file.
    file.mPages = known || fileName.empty() ? GetPages(path).size() : 0;
    return file;
  });
}

void kxTiffInspector::PlaceOmePlanes(const kxOmeXml& document, const kxOmeXml::cImage& ome,
                                     const std::string& documentFile, const std::string& folder,
                                     uint64_t planes, uint64_t channelPlanes, kxTiffImageModel& image)
{
  std::map<std::string, uint32_t> fileIndex;
  auto fileOf = [&](const std::string& path) {
    auto found = fileIndex.find(path);
    if (found != fileIndex.end())
      return found->second;
    uint32_t index = static_cast<uint32_t>(image.mPlaneFiles.size());
    image.mPlaneFiles.push_back(path);
    fileIndex[path] = index;
    return index;
  };
  if (ome.mTiffData.empty())
  {
    uint64_t count = std::min<uint64_t>(planes, GetPages(documentFile).size());
    image.mRuns.push_back({0, count, fileOf(documentFile), 0});
  }
  for (const kxOmeXml::cTiffData& data : ome.mTiffData)
  {
    std::string path = documentFile;
    if (!data.mFileName.empty() && !(!data.mUuid.empty() && data.mUuid == document.mUuid))
      path = folder + data.mFileName;
    uint64_t channelPlane = data.mFirstC;
    if (data.mFirstZ >= ome.mSizeZ || channelPlane >= channelPlanes || data.mFirstT >= ome.mSizeT)
      continue;
    uint64_t first = image.GetPlaneNumber(data.mFirstZ, channelPlane, data.mFirstT);
    uint64_t count = data.mHasPlaneCount ? data.mPlaneCount : data.mHasIfd ? 1 : GetPages(path).size();
    count = std::min(count, planes - first);
    if (count > 0)
      image.mRuns.push_back({first, count, fileOf(path), data.mIfd});
  }
  std::stable_sort(image.mRuns.begin(), image.mRuns.end(),
                   [](const kxTiffImageModel::cRun& a, const kxTiffImageModel::cRun& b) {
                     return a.mFirstPlane < b.mFirstPlane;
                   });
}

bool kxTiffInspector::MatchOmePages(const kxOmeXml::cImage& ome, const kxTiffImageModel& image,
                                    const kxTiffPage*& typePage, std::string& leftOut)
{
  for (const kxTiffImageModel::cRun& run : image.mRuns)
  {
    const std::vector<kxTiffPage>& filePages = GetPages(image.mPlaneFiles[run.mFile]);
    for (uint64_t i = 0; i < run.mCount && run.mFirstPage + i < filePages.size(); ++i)
    {
      const kxTiffPage& page = filePages[run.mFirstPage + i];
      uint64_t channelPlane = image.GetChannelPlaneOf(run.mFirstPlane + i);
      if (page.mWidth != ome.mSizeX || page.mHeight != ome.mSizeY ||
          page.mOutputSamples != image.mChannelSamples[channelPlane] ||
          (typePage && (page.mType != typePage->mType || page.mTypeName != typePage->mTypeName)))
        return false;
      if (!page.mConvertible && leftOut.empty())
        leftOut = page.mReason;
      if (!typePage)
        typePage = &page;
    }
  }
  return true;
}

bool kxTiffInspector::DescribeOme(const std::string& input, const std::string& text,
                                  std::vector<kxTiffImageModel>& images, std::string& plainStack)
{
  kxOmeXml document;
  // The file whose document this is: planes without a file name lie there.
  std::string documentFile;
  if (!ReadOmeDocument(input, text, document, documentFile, plainStack))
    return false;
  const std::string folder = GetFolderPart(input);
  std::vector<kxTiffImageModel> result;
  for (size_t imageIndex = 0; imageIndex < document.mImages.size(); ++imageIndex)
  {
    const kxOmeXml::cImage& ome = document.mImages[imageIndex];
    if (!ome.mHasPixels)
      continue;
    uint64_t channelPlanes = 0;
    uint64_t planes = 0;
    if (!CountOmePlanes(ome, channelPlanes, planes))
    {
      plainStack = ReadAsPlainStack("the OME-XML does not match the pages");
      return false;
    }
    kxTiffImageModel image = MakeOmeModel(ome, imageIndex, channelPlanes);
    if (ome.mTiffData.empty() && document.mImages.size() != 1)
    {
      mNotes.push_back(input + ": image " + std::to_string(imageIndex + 1) + " left out: no TiffData");
      continue;
    }
    PlaceOmePlanes(document, ome, documentFile, folder, planes, channelPlanes, image);
    // Every stored plane must fit the description; the pixel type comes
    // from the pages.
    const kxTiffPage* typePage = nullptr;
    std::string leftOut;
    if (!MatchOmePages(ome, image, typePage, leftOut))
    {
      plainStack = ReadAsPlainStack("the OME-XML does not match the pages");
      return false;
    }
    if (!typePage || !leftOut.empty())
    {
      mNotes.push_back(input + ": image " + std::to_string(imageIndex + 1) +
                       " left out: " + (typePage ? leftOut : std::string("no plane is stored")));
      continue;
    }
    kxImageGeometry& geometry = image.mGeometry;
    geometry.mType = typePage->mType;
    image.mTypeName = typePage->mTypeName;
    std::set<std::string> files = {input};
    for (const std::string& file : image.mPlaneFiles)
      if (IsRegularFile(file))
        files.insert(file);
    geometry.mFiles.assign(files.begin(), files.end());
    FillChannels(image);
    uint64_t output = 0;
    for (size_t k = 0; k < ome.mChannels.size(); ++k)
      for (uint32_t s = 0; s < ome.mChannels[k].mSamplesPerPixel; ++s, ++output)
        geometry.mChannels[output] = {ome.mChannels[k].mName, ome.mChannels[k].mColor};
    result.push_back(std::move(image));
  }
  images = std::move(result);
  return true;
}
