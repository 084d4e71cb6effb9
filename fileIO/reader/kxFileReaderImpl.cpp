/*
 * Supplies the default answers of a reader and the arithmetic that derived readers share. A
 * derived reader describes its storage through GetDimensionSequence, GetDataSizeV and
 * GetDataBlockSizeV; the size, block index, voxel size, time point and channel colour methods are
 * computed from these and GetExtents on each call, so nothing is cached and an override takes
 * effect at once. Lists are converted between storage order and code order by looking up positions
 * with GetDimension. The default channel colours are shared by all readers, and the layout writer
 * and parser form a pair that must agree on attribute order.
 */
#include "kxFileReaderImpl.h"

#include "kxArgumentException.h"
#include "kxChannelColorTable.h"
#include "kxFileTools.h"
#include "kxStringTools.h"
#include "kxValueText.h"
#include "kxXmlTools.h"

namespace
{
constexpr size_t kDimensions = 5;
constexpr int32_t kCodeC = 3;
constexpr int32_t kCodeT = 4;

// Keeps the one table in a function static, built on first use and shared by every reader in the
// process.
kxChannelColorTable& DefaultColorTable()
{
  static kxChannelColorTable table;
  return table;
}

// Guards the conversions, which index entries 0 to 4 without further checks; the operation name
// only goes into the message.
void RequireFive(const std::vector<uint64_t>& list, const char* operation)
{
  if (list.size() != kDimensions)
    throw kxArgumentException(kxString("kxFileReaderImpl::") + operation + ": expected 5 entries, got " +
                              std::to_string(list.size()));
}
} // namespace

kxFileReaderImpl::kxFileReaderImpl(const kxString& fileName, bool flag)
  : mFileImageId(fileName, 0, flag ? 1 : 0)
{
}

kxFileReaderImpl::~kxFileReaderImpl() = default;

std::vector<kxString> kxFileReaderImpl::GetFileNames(const kxString& fileName)
{
  if (kxFileTools::Exists(fileName))
    return {fileName};
  return {};
}

uint64_t kxFileReaderImpl::GetNumberOfImages()
{
  return 1;
}

void kxFileReaderImpl::SetActiveImage(uint64_t)
{
}

uint64_t kxFileReaderImpl::GetActiveImage()
{
  return 0;
}

kxFileImageId kxFileReaderImpl::GetFileImageId()
{
  // The stored id keeps index 0. The index comes from the virtual GetActiveImage, so a reader with
  // several images only has to override that method.
  return mFileImageId.WithImageIndex(static_cast<int32_t>(GetActiveImage()));
}

bool kxFileReaderImpl::IsSeriesConfigurable()
{
  return false;
}

void kxFileReaderImpl::SetFileSeriesLayouts(const std::vector<kxFileSeriesLayout>&)
{
}

std::vector<kxFileSeriesLayout> kxFileReaderImpl::GetFileSeriesLayouts()
{
  return {};
}

bool kxFileReaderImpl::IsFileOfImage(const kxString&)
{
  return false;
}

bool kxFileReaderImpl::IsSceneConfigurable()
{
  return false;
}

uint32_t kxFileReaderImpl::GetNumberOfLevels()
{
  return 1;
}

uint64_t kxFileReaderImpl::GetLevel()
{
  return 0;
}

void kxFileReaderImpl::SetLevel(uint64_t)
{
}

kxString kxFileReaderImpl::GetReaderName()
{
  return "unknown file reader";
}

uint32_t kxFileReaderImpl::GetDimension(int32_t code)
{
  // Inverts the sequence by linear search: with {3, 0, 1, 2, 4}, code 0 gives position 1 and code
  // 3 gives position 0. If a code occurs twice, the first position wins.
  const std::vector<int32_t> sequence = GetDimensionSequence();
  for (size_t position = 0; position < sequence.size(); ++position)
    if (sequence[position] == code)
      return static_cast<uint32_t>(position);
  throw kxArgumentException("kxFileReaderImpl::GetDimension: the dimension sequence has no code " +
                            std::to_string(code));
}

kxVector3 kxFileReaderImpl::GetExtentMin()
{
  kxVector3 minimum, maximum;
  GetExtents(minimum, maximum);
  return minimum;
}

kxVector3 kxFileReaderImpl::GetExtentMax()
{
  kxVector3 minimum, maximum;
  GetExtents(minimum, maximum);
  return maximum;
}

kxVector3 kxFileReaderImpl::GetVoxelSize()
{
  kxVector3 minimum, maximum;
  GetExtents(minimum, maximum);
  // The extents are in X, Y, Z order but the sizes are in storage order, so the sizes are
  // reordered before dividing. An extent from 0 to 100 over 50 voxels gives 2.0. A size list
  // without exactly five entries throws.
  const std::vector<uint64_t> size = ToDimensionOrder(GetDataSizeV());
  kxVector3 voxel;
  voxel.x = (maximum.x - minimum.x) / static_cast<double>(size[0]);
  voxel.y = (maximum.y - minimum.y) / static_cast<double>(size[1]);
  voxel.z = (maximum.z - minimum.z) / static_cast<double>(size[2]);
  return voxel;
}

kxTimeInfo kxFileReaderImpl::GetTimePoint(uint64_t index)
{
  kxTimeInfo time;
  time.SetJulianDay(0);
  time.Parse("00:00:" + std::to_string(index));
  return time;
}

std::vector<kxTimeInfo> kxFileReaderImpl::GetTimePoints()
{
  std::vector<kxTimeInfo> points;
  // The count is the size of the T dimension; a sequence without code 4 throws in GetDimension
  // rather than giving an empty list.
  const uint64_t count = GetDataSizeAtPosition(GetDimension(kCodeT));
  for (uint64_t i = 0; i < count; ++i)
    points.push_back(GetTimePoint(i));
  return points;
}

kxColorInfo kxFileReaderImpl::GetChannelColor(uint64_t index)
{
  const uint64_t channels = GetDataSizeAtPosition(GetDimension(kCodeC));
  // A lone channel takes table entry 3, whatever index was passed; with more channels, the index
  // itself selects the entry.
  kxColorInfo color(GetDefaultChannelColor(channels == 1 ? 3 : index), 1.0f);
  color.SetGamma(1.0f);
  return color;
}

std::vector<kxColorInfo> kxFileReaderImpl::GetChannelColors()
{
  std::vector<kxColorInfo> colors;
  const uint64_t count = GetDataSizeAtPosition(GetDimension(kCodeC));
  for (uint64_t i = 0; i < count; ++i)
    colors.push_back(GetChannelColor(i));
  return colors;
}

// Gathers by code: the result at each code is read from the position where that code is stored.
// With sequence {3, 0, 1, 2, 4}, the list {2, 512, 256, 10, 1} becomes {512, 256, 10, 2, 1}. Each
// of the five codes must be in the sequence, else GetDimension throws.
std::vector<uint64_t> kxFileReaderImpl::ToDimensionOrder(const std::vector<uint64_t>& storageOrder)
{
  RequireFive(storageOrder, "ToDimensionOrder");
  std::vector<uint64_t> result(kDimensions);
  for (int32_t code = 0; code < static_cast<int32_t>(kDimensions); ++code)
  {
    const uint32_t position = GetDimension(code);
    // GetDimension is virtual and the sequence may be longer than five, so a position can lie past
    // the end of the list; indexing with it would read out of bounds.
    if (position >= kDimensions)
      throw kxArgumentException("kxFileReaderImpl::ToDimensionOrder: position out of range");
    result[code] = storageOrder[position];
  }
  return result;
}

// Exact inverse of ToDimensionOrder when the sequence holds each code once: the same lookup, but
// the position is now the index written to, so {512, 256, 10, 2, 1} returns to {2, 512, 256, 10,
// 1}.
std::vector<uint64_t> kxFileReaderImpl::ToStorageOrder(const std::vector<uint64_t>& dimensionOrder)
{
  RequireFive(dimensionOrder, "ToStorageOrder");
  std::vector<uint64_t> result(kDimensions);
  for (int32_t code = 0; code < static_cast<int32_t>(kDimensions); ++code)
  {
    const uint32_t position = GetDimension(code);
    if (position >= kDimensions)
      throw kxArgumentException("kxFileReaderImpl::ToStorageOrder: position out of range");
    result[position] = dimensionOrder[code];
  }
  return result;
}

// Tolerant counterpart of ToDimensionOrder: nothing throws here for a short list or an unknown
// code. Pairs beyond the shorter list and codes outside 0 to 4 are skipped, and a dimension that
// is not mentioned reports size 0.
std::vector<uint64_t> kxFileReaderImpl::ByDimension(const std::vector<uint64_t>& sizes)
{
  const std::vector<int32_t> sequence = GetDimensionSequence();
  std::vector<uint64_t> result(kDimensions, 0);
  for (size_t i = 0; i < sequence.size() && i < sizes.size(); ++i)
    if (sequence[i] >= 0 && sequence[i] < static_cast<int32_t>(kDimensions))
      result[sequence[i]] = sizes[i];
  return result;
}

uint64_t kxFileReaderImpl::PickDimension(const std::vector<uint64_t>& byDimension, int32_t code,
                                         const char* operation)
{
  if (code < 0 || code >= static_cast<int32_t>(kDimensions))
    throw kxArgumentException(kxString("kxFileReaderImpl::") + operation + ": no dimension " +
                              std::to_string(code));
  return byDimension[code];
}

uint64_t kxFileReaderImpl::PickPosition(const std::vector<uint64_t>& byDimension, uint32_t position,
                                        const char* operation)
{
  // Goes from position to code to size: with sequence {3, 0, 1, 2, 4}, position 0 holds code 3, so
  // the C size is returned. A code outside 0 to 4 at that position is refused by PickDimension.
  const std::vector<int32_t> sequence = GetDimensionSequence();
  if (position >= sequence.size())
    throw kxArgumentException(kxString("kxFileReaderImpl::") + operation + ": no position " +
                              std::to_string(position));
  return PickDimension(byDimension, sequence[position], operation);
}

std::vector<uint64_t> kxFileReaderImpl::GetDataSizeByDimension()
{
  return ByDimension(GetDataSizeV());
}

uint64_t kxFileReaderImpl::GetDataSizeOfDimension(int32_t code)
{
  return PickDimension(GetDataSizeByDimension(), code, "GetDataSizeOfDimension");
}

uint64_t kxFileReaderImpl::GetDataSizeAtPosition(uint32_t position)
{
  return PickPosition(GetDataSizeByDimension(), position, "GetDataSizeAtPosition");
}

std::vector<uint64_t> kxFileReaderImpl::GetDataBlockSizeByDimension()
{
  return ByDimension(GetDataBlockSizeV());
}

uint64_t kxFileReaderImpl::GetDataBlockSizeOfDimension(int32_t code)
{
  return PickDimension(GetDataBlockSizeByDimension(), code, "GetDataBlockSizeOfDimension");
}

uint64_t kxFileReaderImpl::GetDataBlockSizeAtPosition(uint32_t position)
{
  return PickPosition(GetDataBlockSizeByDimension(), position, "GetDataBlockSizeAtPosition");
}

uint64_t kxFileReaderImpl::GetDataBlockVoxelCount()
{
  // Starts at 1 as the neutral factor; a block size of 0 in any dimension makes the count 0.
  uint64_t count = 1;
  for (uint64_t size : GetDataBlockSizeV())
    count *= size;
  return count;
}

uint64_t kxFileReaderImpl::GetDataBlockIndex(uint64_t x, uint64_t y, uint64_t z, uint64_t c, uint64_t t)
{
  // Position, size and block must all be in storage order, because the loop below combines them
  // entry by entry.
  const std::vector<uint64_t> position = ToStorageOrder({x, y, z, c, t});
  const std::vector<uint64_t> size = GetDataSizeV();
  const std::vector<uint64_t> block = GetDataBlockSizeV();
  RequireFive(size, "GetDataBlockIndex");
  RequireFive(block, "GetDataBlockIndex");
  uint64_t index = 0;
  // Runs from the slowest stored dimension to the fastest, multiplying the index so far by the
  // block count of each one. In X, Y, Z, C, T order with sizes {100, 100, 10, 1, 1} and blocks
  // {64, 64, 4, 1, 1}, voxel (70, 10, 5, 0, 0) gives 1 after Z, 0 + 2 * 1 = 2 after Y and 1 + 2 *
  // 2 = 5 after X. The decrement inside the test lets the unsigned counter stop after 0 without
  // wrapping.
  for (size_t d = kDimensions; d-- > 0;)
  {
    if (block[d] == 0)
      throw kxArgumentException("kxFileReaderImpl::GetDataBlockIndex: block size 0 at position " +
                                std::to_string(d));
    // Rounds up so that a partly filled block at the edge counts: 100 voxels in blocks of 64 make
    // 2 blocks.
    const uint64_t blocks = (size[d] + block[d] - 1) / block[d];
    index = position[d] / block[d] + blocks * index;
  }
  return index;
}

uint64_t kxFileReaderImpl::GetNumberOfDataBlocks()
{
  // The count is the index of the last voxel's block plus one. GetDataBlockIndex takes its
  // arguments in X, Y, Z, C, T order, hence the conversion first. Sizes {100, 100, 10, 1, 1} with
  // blocks {64, 64, 4, 1, 1} give last index 11, so 12 blocks.
  std::vector<uint64_t> last = ToDimensionOrder(GetDataSizeV());
  for (uint64_t& size : last)
    size = size > 0 ? size - 1 : 0;
  return GetDataBlockIndex(last[0], last[1], last[2], last[3], last[4]) + 1;
}

kxColorRGB kxFileReaderImpl::GetDefaultChannelColor(uint64_t index)
{
  return DefaultColorTable().GetColor(index);
}

kxColorTable kxFileReaderImpl::GetDefaultChannelColors()
{
  return DefaultColorTable().GetColors();
}

void kxFileReaderImpl::SetDefaultChannelColors(const kxColorTable& colors)
{
  // Replaces the shared table, so later default colours change for every reader, not just one.
  DefaultColorTable() = kxChannelColorTable(colors);
}

kxString kxFileReaderImpl::NormalizeLengthUnit(const kxString& unit)
{
  // Short symbols must match whole, long names by substring. The prefixed names are tested before
  // plain "METER", since "Micrometers" contains both "MICRO" and "METER" and must give "um".
  const kxString upper = kxToUpper(unit);
  if (upper == "NM" || kxContainsSubstring(upper, "NANO"))
    return "nm";
  if (upper == "UM" || kxContainsSubstring(upper, "MICRO"))
    return "um";
  if (upper == "MM" || kxContainsSubstring(upper, "MILLI"))
    return "mm";
  if (upper == "M" || kxContainsSubstring(upper, "METER"))
    return "m";
  return "";
}

kxString kxFileReaderImpl::WriteFileSeriesLayout(const kxFileSeriesLayout& layout)
{
  static const char* const kAxes[kDimensions] = {"x", "y", "z", "c", "t"};
  kxString text = "<FileSeriesLayout>";
  for (const auto& [name, indices] : layout)
  {
    text += "\n<ImageIndex name=\"" + kxXmlEscapeAttribute(name) + "\"";
    for (size_t axis = 0; axis < kDimensions; ++axis)
    {
      // Axes missing from a short index list are written as 0 and entries after the fifth are
      // dropped, so each element carries the six attributes the parser insists on.
      const uint64_t index = axis < indices.size() ? indices[axis] : 0;
      text += kxString(" ") + kAxes[axis] + "=\"" + std::to_string(index) + "\"";
    }
    text += "/>";
  }
  text += "</FileSeriesLayout>";
  return text;
}

kxFileSeriesLayout kxFileReaderImpl::ParseFileSeriesLayout(const kxString& text)
{
  cFileLayoutXmlParser parser;
  parser.Parse(text.data(), text.size());
  return parser.GetLayout();
}

kxFileReaderImpl::cFileLayoutXmlParser::cFileLayoutXmlParser() : kxSAXExpat(cEncoding::Utf8)
{
}

kxFileReaderImpl::cFileLayoutXmlParser::~cFileLayoutXmlParser() = default;

const kxFileSeriesLayout& kxFileReaderImpl::cFileLayoutXmlParser::GetLayout() const
{
  return mLayout;
}

bool kxFileReaderImpl::cFileLayoutXmlParser::OnStartElement(const kxString& name,
                                                            const std::vector<kxString>& attributes)
{
  if (name == "FileSeriesLayout")
    return true;
  // Attributes arrive as a flat list of alternating names and values, so name, x, y, z, c and t
  // make 12 entries. Their names are not checked, only their number.
  if (name != "ImageIndex" || attributes.size() != 2 * (kDimensions + 1))
    return false;
  std::vector<uint64_t> indices;
  // Values sit at odd places: entry 1 is the file name, x is entry 3 and t is entry 11. A repeated
  // file name overwrites the earlier indices.
  for (size_t axis = 0; axis < kDimensions; ++axis)
    indices.push_back(kxStringToUInt64(attributes[2 * (axis + 1) + 1]));
  mLayout[attributes[1]] = indices;
  return true;
}

bool kxFileReaderImpl::cFileLayoutXmlParser::OnEndElement(const kxString& name, const kxString&)
{
  return name == "FileSeriesLayout" || name == "ImageIndex";
}
