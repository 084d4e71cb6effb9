/*
 * Recognises Zeiss LSM scans and turns one into an image model: its sizes, voxel and time steps,
 * channels, and the file's pages that hold its planes. Sniffing reads the header and first
 * directory as raw bytes, without libtiff. Describing opens the file with libtiff, takes the sizes
 * from the LSM record, checks them against the first image page, and cuts Z and T down to the
 * planes that can be read. Time step, page runs and the other results that follow use the reduced
 * sizes. Files above 4 GiB also get a correction for strip offsets that have wrapped at 32 bits.
 */
#include "kxLsmFormat.h"

#include <cmath>
#include <stdexcept>

#include <tiffio.h>

#include "kxByteReader.h"
#include "kxConverterProtocol.h"
#include "kxLsmInfo.h"
#include "kxRawFile.h"
#include "kxTiffFile.h"
#include "kxTiffInspector.h"
#include "kxTiffPage.h"

namespace
{
constexpr uint32_t kLsmInfoTag = 34412;
// Directory entries beyond this are damage, not an LSM's first directory.
constexpr uint16_t kMaxSniffEntries = 4096;
constexpr uint64_t kFourGiB = 1ull << 32;

// The unwrapped strip offsets of every page, in file order, as carries by
// page: each strip lies at or after the one before it. Throws when an image
// page's strips then lie past the file's end or are compressed (their
// strips are read by libtiff at the stored offsets).
std::vector<uint64_t> UnwrapStripOffsets(kxTiffFile& file, const std::vector<kxTiffPage>& pages)
{
  TIFF* tiff = file.GetHandle();
  std::vector<uint64_t> carries;
  uint64_t last = 0;
  // The walk depends on the handle standing at the first directory, wherever earlier reading left
  // it, so that directories and `pages` advance together.
  if (!TIFFSetDirectory(tiff, 0))
    throw std::runtime_error("the scan cannot be read: its first directory cannot be read");
  for (const kxTiffPage& page : pages)
  {
    // The first page's directory is already current, so only later pages move on. If the chain
    // breaks off, fewer carries than pages are returned.
    if (!carries.empty() && TIFFReadDirectory(tiff) != 1)
      break;
    uint32_t strips = TIFFNumberOfStrips(tiff);
    uint64_t carry = 0;
    bool wraps = false;
    for (uint32_t i = 0; i < strips; ++i)
    {
      int error = 0;
      uint64_t stored = TIFFGetStrileOffsetWithErr(tiff, i, &error);
      uint64_t bytes = TIFFGetStrileByteCountWithErr(tiff, i, &error);
      if (error)
        throw std::runtime_error("page " + std::to_string(page.mIndex + 1) +
                                 "'s pixels cannot be found: its strip offsets cannot be read");
      // Takes the high half from the strip before and the low 32 bits from the file. With `last`
      // 0xFFFFF000 and a stored 0x1000, the first guess 0x1000 lies before `last`, so 4 GiB is
      // added: 0x100001000.
      uint64_t offset = (last & ~(kFourGiB - 1)) | stored;
      if (offset < last)
        offset += kFourGiB;
      if (i == 0)
        carry = offset - stored;
      // The page's carry is its first strip's. A page that straddles a 4 GiB boundary has later
      // strips with another one, which `carry` alone would not show.
      wraps = wraps || offset - stored != carry;
      // Skipped pages move `last` on too: their strips take up room in the file, and a wrap may
      // fall within them.
      last = offset;
      // `offset` is tested first so that the subtraction cannot go below zero; adding `bytes` to
      // `offset` instead could overflow.
      if (!page.IsSkipped() && (offset > file.GetFileSize() || bytes > file.GetFileSize() - offset))
        throw std::runtime_error("part of page " + std::to_string(page.mIndex + 1) +
                                 "'s pixels lie beyond the end of the file: its strips, read past "
                                 "4 GiB, lie outside the file");
      if (!page.IsSkipped() && page.mCompression != COMPRESSION_NONE && (carry != 0 || wraps))
        throw std::runtime_error("page " + std::to_string(page.mIndex + 1) +
                                 " cannot be read: it is compressed and lies beyond 4 GiB, which is "
                                 "not supported");
    }
    carries.push_back(carry);
  }
  return carries;
}

// Mean interval over the first `count` stamps, or 0 for no usable step: too few stamps, or a
// result that is not finite and positive. Stamps 0, 2.1, 3.9 and 6 give 6 / 3 = 2.
double MeanStep(const std::vector<double>& stamps, uint64_t count)
{
  if (count < 2 || stamps.size() < count)
    return 0;
  double step = (stamps[count - 1] - stamps[0]) / static_cast<double>(count - 1);
  return std::isfinite(step) && step > 0 ? step : 0;
}

// The LSM record (tag 34412) with what it points to elsewhere in the file.
kxLsmInfo ReadRecord(const std::string& input, kxTiffFile& file)
{
  uint32_t recordSize = 0;
  const uint8_t* record = nullptr;
  if (!TIFFGetField(file.GetHandle(), kLsmInfoTag, &recordSize, &record) || !record)
    throw std::runtime_error(input +
                             ": the scan's sizes are not in the file: it has no LSM record (tag 34412)");
  const std::vector<uint8_t> recordBytes(record, record + recordSize);
  return kxLsmInfo::Parse(recordBytes.data(), recordBytes.size(),
                          [&file](uint64_t offset, void* target, uint64_t size) {
                            // A failed read comes back as zero bytes, so the parser sees it as a
                            // short read and not as a huge unsigned count.
                            int64_t count = file.Read(offset, target, size);
                            return count > 0 ? static_cast<uint64_t>(count) : 0;
                          });
}

// The first image page must be the scan the record describes.
void CheckFirstPage(const std::string& input, const std::vector<const kxTiffPage*>& images,
                    const kxLsmInfo& info)
{
  // Must come before the first page is used, here and in the callers' later steps.
  if (images.empty())
    throw std::runtime_error(input + ": the scan holds no image: no page of it is an image page");
  const kxTiffPage& first = *images[0];
  if (first.mWidth != info.mSizeX || first.mHeight != info.mSizeY)
    throw std::runtime_error(input + ": the scan is of a kind that is not read: scan type " +
                             std::to_string(info.mScanType) + " with pages of " +
                             std::to_string(first.mWidth) + " x " + std::to_string(first.mHeight) +
                             " for a scan of " + std::to_string(info.mSizeX) + " x " +
                             std::to_string(info.mSizeY) + " is not supported");
  if (first.mSamplesPerPixel != info.mSizeC)
    throw std::runtime_error(input + ": the pages do not hold the scan's channels: they hold " +
                             std::to_string(first.mSamplesPerPixel) + " of its " +
                             std::to_string(info.mSizeC));
}

// Pages that the record counts but the file does not hold (a scan cut
// short, a damaged chain): whole time points, or planes of a single one,
// are kept, with a warning.
void KeepUsablePlanes(const std::string& input, const std::vector<const kxTiffPage*>& images,
                      const kxLsmInfo& info, kxTiffImageModel& image)
{
  const kxTiffPage& first = *images[0];
  kxImageGeometry& geometry = image.mGeometry;
  uint64_t planes = info.mSizeZ * info.mSizeT;
  uint64_t usable = 0;
  // Stops at the first page that is missing, unconvertible or laid out differently, so the planes
  // kept are an unbroken run from the start. Image pages beyond the record's count are ignored.
  while (usable < images.size() && usable < planes && images[usable]->mConvertible &&
         images[usable]->HasSameLayout(first))
    ++usable;
  if (usable == 0)
    throw std::runtime_error(input + ": " + first.mReason);
  if (usable < planes)
  {
    // For 10 Z x 5 T with 37 usable planes, 37 / 10 keeps 3 whole time points and drops the last 7
    // planes. With only 7 usable, they become 7 Z x 1 T.
    if (usable >= info.mSizeZ)
      geometry.mSizeT = usable / info.mSizeZ;
    else
    {
      geometry.mSizeZ = usable;
      geometry.mSizeT = 1;
    }
    // Told as any TIFF that ends early, so that the row is looked at before
    // Start; the next warning says what is kept.
    image.mWarnings.push_back(kxConverterProtocol::FormatEndsEarlyText(usable));
    image.mWarnings.push_back("only " + std::to_string(usable) + " of " + std::to_string(planes) +
                              " planes can be read: read as " + std::to_string(geometry.mSizeZ) +
                              " Z x " + std::to_string(geometry.mSizeT) + " T");
  }
}
} // namespace

bool kxLsmFormat::Sniff(const std::string& path, const std::string& head)
{
  // LSM files are little-endian classic TIFFs.
  if (head.compare(0, 4, std::string("II*\0", 4)) != 0)
    return false;
  kxByteReader header(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  const uint32_t directory = header.Read<uint32_t>(4);
  if (!header.GetError().empty())
    return false;
  try
  {
    const kxRawFile file(path);
    uint8_t countBytes[2];
    const uint64_t countRead = file.ReadSome(directory, countBytes, 2);
    const uint16_t count = kxByteReader(countBytes, countRead).Read<uint16_t>(0);
    if (count == 0 || count > kMaxSniffEntries)
      return false;
    // A classic TIFF directory entry takes 12 bytes and starts with its two-byte tag. The entry
    // limit keeps this buffer at 48 KiB or less, whatever count a damaged file gives.
    std::vector<uint8_t> entries(12u * count);
    if (file.ReadSome(directory + 2, entries.data(), entries.size()) != entries.size())
      return false;
    kxByteReader tags(entries.data(), entries.size());
    for (uint16_t i = 0; i < count; ++i)
      if (tags.Read<uint16_t>(12u * i) == kLsmInfoTag)
        return true;
    return false;
  }
  catch (const std::runtime_error&)
  {
    // No regular file, or one that cannot be read: no LSM.
    return false;
  }
}

kxTiffImageModel kxLsmFormat::DescribeModel(const std::string& input)
{
  kxTiffFile file(input);
  if (!file.IsOpen())
    throw std::runtime_error(input + " is not a readable TIFF");
  const kxLsmInfo info = ReadRecord(input, file);
  std::vector<kxTiffPage> pages = kxReadTiffPages(file);
  std::vector<const kxTiffPage*> images;
  // `images` points into `pages`, which must therefore stay unchanged until the model is built.
  for (const kxTiffPage& page : pages)
    if (!page.IsSkipped())
      images.push_back(&page);
  CheckFirstPage(input, images, info);
  const kxTiffPage& first = *images[0];

  kxTiffImageModel image;
  image.mName = kxTiffInspector::GetStem(input);
  kxImageGeometry& geometry = image.mGeometry;
  geometry.mSizeX = info.mSizeX;
  geometry.mSizeY = info.mSizeY;
  geometry.mSizeZ = info.mSizeZ;
  geometry.mSizeC = info.mSizeC;
  geometry.mSizeT = info.mSizeT;
  // Needs the record's sizes already in the geometry, since it only overwrites them when planes
  // are lacking.
  KeepUsablePlanes(input, images, info, image);
  geometry.mType = first.mType;
  image.mTypeName = first.mTypeName;
  geometry.mFormat = "Zeiss LSM";
  geometry.mFiles = {input};
  geometry.mVoxelSizeX = info.mVoxelSizeX * 1e6;
  geometry.mVoxelSizeY = info.mVoxelSizeY * 1e6;
  // A single plane's Z size is a placeholder, not a step.
  geometry.mVoxelSizeZ = info.mSizeZ > 1 ? std::fabs(info.mVoxelSizeZ) * 1e6 : 0;
  // Uses the reduced T, so the mean covers just the time points kept. A positive interval in the
  // record takes precedence over the stamps.
  if (geometry.mSizeT > 1)
    geometry.mTimeIncrementSeconds =
      info.mTimeInterval > 0 ? info.mTimeInterval : MeanStep(info.mTimeStamps, geometry.mSizeT);
  geometry.mChannels =
    info.mChannels.empty() ? std::vector<kxImageChannel>(geometry.mSizeC) : info.mChannels;
  for (const std::string& lost : info.mLost)
    image.mWarnings.push_back(lost);
  image.mChannelSamples = {static_cast<uint32_t>(geometry.mSizeC)};
  image.mPlaneFiles = {input};
  // Planes on consecutive pages share one run. Image pages 0, 1, 2 give a single run of three,
  // while 0, 2, 4, with skipped pages between, give three runs of one.
  for (uint64_t plane = 0; plane < geometry.mSizeZ * geometry.mSizeT; ++plane)
  {
    uint64_t page = images[plane]->mIndex;
    if (!image.mRuns.empty() && image.mRuns.back().mFirstPage + image.mRuns.back().mCount == page)
      ++image.mRuns.back().mCount;
    else
      image.mRuns.push_back({plane, 1, 0, page});
  }
  // Smaller files cannot have wrapped offsets, so their stored ones hold and the walk over all
  // directories is spared.
  if (file.GetFileSize() > kFourGiB)
    image.mStripOffsetCarry = UnwrapStripOffsets(file, pages);
  return image;
}
