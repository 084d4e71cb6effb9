/*
 * Turns the description of one image element into sizes, channel names and byte offsets, so that a
 * reader can find a sample by arithmetic alone. The constructor does the work: it checks the axes,
 * settles one sample type, collects the strides, expands wavelength sweeps into channels, tests
 * that the furthest sample fits the element's memory, and places the tiles last, because that step
 * needs the tile sizes and voxel sizes found before it. Damage that would make offsets wrong
 * throws std::runtime_error, while doubts about tile positions become warnings. The public methods
 * then only hand out the results.
 */
#include "kxLifImage.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <stdexcept>

#include "kxConverterProtocol.h"
#include "kxLengthUnit.h"
#include "kxLifTileGrid.h"
#include "kxTileSpread.h"

namespace
{
// The DimIDs that CheckDimensions accepts with more than one element; an axis with another id
// passes only with a single element, where it cannot move an offset.
constexpr uint64_t kDimX = 1;
constexpr uint64_t kDimY = 2;
constexpr uint64_t kDimZ = 3;
constexpr uint64_t kDimT = 4;
constexpr uint64_t kDimEmission = 5;
constexpr uint64_t kDimExcitation = 9;
constexpr uint64_t kDimTile = 10;
// Beyond these an image is damage, not an acquisition.
constexpr uint64_t kMaxChannels = 65536;
// 2^24, or 16777216, pixels. A double holds whole numbers of this size exactly, so rounded tile
// positions within it convert to integers without loss.
constexpr uint64_t kMaxMosaicSide = 1ull << 24;

uint64_t Multiply(uint64_t a, uint64_t b)
{
  // The factors come from the file. A product that wrapped round to a small number would pass the
  // later test against the memory size, so overflow throws instead.
  uint64_t product = 0;
  if (__builtin_mul_overflow(a, b, &product))
    throw std::runtime_error("its sizes overflow");
  return product;
}

uint64_t Add(uint64_t a, uint64_t b)
{
  uint64_t sum = 0;
  if (__builtin_add_overflow(a, b, &sum))
    throw std::runtime_error("its sizes overflow");
  return sum;
}

// Returns the first dimension with this id, or null. The pointer leads into the element's own
// list, which CheckDimensions uses to recognise a repeated id.
const kxLifMetadata::cDimension* FindDimension(const kxLifMetadata::cElement& element, uint64_t id)
{
  for (const kxLifMetadata::cDimension& dimension : element.mDimensions)
    if (dimension.mId == id)
      return &dimension;
  return nullptr;
}

uint64_t GetElements(const kxLifMetadata::cDimension* dimension)
{
  // An absent axis counts as one element with, in GetStride, a stride of 0. Offsets and sizes then
  // need no special case: a scan without Y has height 1 and its row term is 0.
  return dimension ? dimension->mElements : 1;
}

uint64_t GetStride(const kxLifMetadata::cDimension* dimension)
{
  return dimension ? dimension->mBytesInc : 0;
}

// The axis's Length spans the centres of its first and last elements.
double GetStep(const kxLifMetadata::cDimension& dimension)
{
  // 512 elements over a Length of 511 lie 1 apart. Callers first make sure of at least two
  // elements, as one would divide by zero. The sign is kept, since a wavelength sweep may run
  // downwards.
  return dimension.mLength / static_cast<double>(dimension.mElements - 1);
}

double GetVoxelSize(const kxLifMetadata::cDimension* dimension)
{
  // Zero stands for an unknown size: a single element has no spacing, and a unit without a
  // positive factor gives no length. PlaceTiles relies on this and uses stage positions only when
  // X and Y are both above zero.
  if (!dimension || dimension->mElements < 2)
    return 0;
  const double factor = kxGetMicrometreFactor(dimension->mUnit);
  return factor > 0 ? kxCheckVoxelSize(std::fabs(GetStep(*dimension)) * factor) : 0;
}

double GetTimeIncrement(const kxLifMetadata::cDimension* dimension)
{
  if (!dimension || dimension->mElements < 2)
    return 0;
  // A unit other than s or ms gives factor 0 and so an increment of 0. Ten frames with a Length of
  // 9 s are 1 s apart.
  const double factor = dimension->mUnit == "s" ? 1 : dimension->mUnit == "ms" ? 1e-3 : 0;
  const double seconds = std::fabs(GetStep(*dimension)) * factor;
  return std::isfinite(seconds) ? seconds : 0;
}

std::string GetLutColor(const std::string& name)
{
  // Names match exactly, capitals included. Any other LUT name gives an empty colour.
  static const std::map<std::string, std::string> kColors = {
    {"Red", "#FF0000"},     {"Green", "#00FF00"},  {"Blue", "#0000FF"}, {"Cyan", "#00FFFF"},
    {"Magenta", "#FF00FF"}, {"Yellow", "#FFFF00"}, {"Gray", "#FFFFFF"}, {"Grey", "#FFFFFF"}};
  auto found = kColors.find(name);
  return found == kColors.end() ? "" : found->second;
}

// "Em 550 nm": the wavelength of element `index` of a sweep, to a tenth of
// a nanometre.
std::string GetWavelengthName(const kxLifMetadata::cDimension& dimension, uint64_t index)
{
  const char* kind = dimension.mId == kDimEmission ? "Em " : "Ex ";
  // Nanometres per unit. An Origin of 0.55 micrometres becomes 550, is printed as "550.0" and
  // shortened to "550", while 552.5 keeps its decimal.
  const double factor = kxGetMicrometreFactor(dimension.mUnit) * 1e3;
  double nanometres = dimension.mOrigin * factor;
  if (dimension.mElements > 1)
    nanometres += static_cast<double>(index) * GetStep(dimension) * factor;
  // Without a usable unit or value the name falls back to the position in the sweep, counted from
  // 1, such as "Em 3", so that the channels stay distinguishable.
  if (!(factor > 0) || !std::isfinite(nanometres))
    return kind + std::to_string(index + 1);
  char text[64];
  std::snprintf(text, sizeof text, "%.1f", nanometres);
  std::string value = text;
  if (value.size() > 2 && value.compare(value.size() - 2, 2, ".0") == 0)
    value.resize(value.size() - 2);
  return kind + value + " nm";
}

// Bytes per sample and the type, from a channel's data type and bits.
void GetSampleType(const kxLifMetadata::cChannel& channel, uint32_t& bytes, kxElementType& type,
                   std::string& name)
{
  // The bits are rounded up to whole bytes, so a 12-bit channel is read as UInt16. A resolution of
  // 0 matches no case and is refused.
  if (channel.mDataType == 0 && channel.mResolution >= 1 && channel.mResolution <= 8)
  {
    bytes = 1;
    type = kxElementType::UInt8;
    name = "UInt8";
  }
  else if (channel.mDataType == 0 && channel.mResolution >= 9 && channel.mResolution <= 16)
  {
    bytes = 2;
    type = kxElementType::UInt16;
    name = "UInt16";
  }
  else if (channel.mDataType == 1 && channel.mResolution == 32)
  {
    bytes = 4;
    type = kxElementType::Float32;
    name = "Float";
  }
  else
  {
    throw std::runtime_error(std::to_string(channel.mResolution) + "-bit samples of data type " +
                             std::to_string(channel.mDataType) + " are not supported");
  }
}

// What the axis of a DimID is, for a message: "the rotation axis (LIF
// dimension 6)". Ids 6 to 8 are named in public descriptions of the format
// but appear in no sample; an id nobody describes stays a number.
std::string GetAxisName(uint64_t id)
{
  static const std::map<uint64_t, const char*> kNames = {
    {kDimX, "the X axis"},
    {kDimY, "the Y axis"},
    {kDimZ, "the Z axis"},
    {kDimT, "the time axis"},
    {kDimEmission, "the emission wavelength axis"},
    {6, "the rotation axis"},
    {7, "the axis of XT slices"},
    {8, "the axis of time slices"},
    {kDimExcitation, "the excitation wavelength axis"},
    {kDimTile, "the tile axis"}};
  const auto found = kNames.find(id);
  if (found == kNames.end())
    return "an axis of unknown kind (LIF dimension " + std::to_string(id) + ")";
  return std::string(found->second) + " (LIF dimension " + std::to_string(id) + ")";
}

// Every dimension once, with elements, and of an axis the reader knows
// where it has more than one element.
void CheckDimensions(const kxLifMetadata::cElement& element)
{
  for (size_t i = 0; i < element.mDimensions.size(); ++i)
  {
    const kxLifMetadata::cDimension& dimension = element.mDimensions[i];
    const std::string name = GetAxisName(dimension.mId);
    if (dimension.mElements == 0)
      throw std::runtime_error(name + " has no elements");
    // The search returns the first dimension with the id, so a second one with the same id finds
    // an address other than its own. Later lookups would silently ignore it.
    if (FindDimension(element, dimension.mId) != &dimension)
      throw std::runtime_error(name + " is given twice");
    const bool known = dimension.mId == kDimX || dimension.mId == kDimY || dimension.mId == kDimZ ||
                       dimension.mId == kDimT || dimension.mId == kDimEmission ||
                       dimension.mId == kDimExcitation || dimension.mId == kDimTile;
    if (!known && dimension.mElements > 1)
      throw std::runtime_error(name + " is not supported");
  }
}
} // namespace

uint32_t kxLifImage::ReadSampleType(const kxLifMetadata::cElement& element)
{
  uint32_t sampleBytes = 0;
  // Takes the first channel as the standard, so the caller must have refused an element without
  // channels.
  GetSampleType(element.mChannels[0], sampleBytes, mGeometry.mType, mTypeName);
  for (const kxLifMetadata::cChannel& channel : element.mChannels)
  {
    uint32_t bytes = 0;
    kxElementType type;
    std::string name;
    GetSampleType(channel, bytes, type, name);
    // Types are compared, not bits: channels of 12 and 16 bits go together as UInt16, channels of
    // 8 and 16 bits do not.
    if (type != mGeometry.mType)
      throw std::runtime_error("its channels differ in pixel type");
  }
  return sampleBytes;
}

uint64_t kxLifImage::ListChannels(const kxLifMetadata::cElement& element)
{
  // Samples of a colour image (tags 1, 2, 3) in red, green, blue order,
  // wherever the file stores each.
  std::vector<kxLifMetadata::cChannel> channels = element.mChannels;
  std::vector<int64_t> tags;
  for (const kxLifMetadata::cChannel& channel : channels)
    tags.push_back(channel.mChannelTag);
  std::sort(tags.begin(), tags.end());
  // The sorted copy is compared, so the tags must be exactly 1, 2 and 3, each once, in whatever
  // order the file lists them. This also keeps the later index into kTagNames within its four
  // entries.
  if (tags == std::vector<int64_t>{1, 2, 3})
    std::sort(channels.begin(), channels.end(),
              [](const kxLifMetadata::cChannel& a, const kxLifMetadata::cChannel& b) {
                return a.mChannelTag < b.mChannelTag;
              });
  const char* kTagNames[] = {"", "Red", "Green", "Blue"};
  std::vector<const kxLifMetadata::cDimension*> sweeps;
  for (const kxLifMetadata::cDimension& dimension : element.mDimensions)
    if (dimension.mId == kDimEmission || dimension.mId == kDimExcitation)
      sweeps.push_back(&dimension);
  // Each file channel yields one output channel per combination of sweep elements: 3 emission and
  // 2 excitation steps make 6. With no sweep the product stays 1.
  uint64_t perChannel = 1;
  for (const kxLifMetadata::cDimension* sweep : sweeps)
    perChannel = Multiply(perChannel, sweep->mElements);
  // Tested before the loops below, which would otherwise add a name and an offset for every
  // channel a damaged count claims.
  if (Multiply(perChannel, channels.size()) > kMaxChannels)
    throw std::runtime_error("it has more than " + std::to_string(kMaxChannels) + " channels");
  uint64_t largestOffset = 0;
  for (const kxLifMetadata::cChannel& channel : channels)
  {
    std::string lut = channel.mLutName;
    if (lut.empty() && tags == std::vector<int64_t>{1, 2, 3})
      lut = kTagNames[channel.mChannelTag];
    largestOffset = std::max(largestOffset, channel.mBytesInc);
    // Each sweep's index, the last sweep turning fastest.
    for (uint64_t k = 0; k < perChannel; ++k)
    {
      uint64_t offset = channel.mBytesInc;
      std::string name;
      // Splits k into one index per sweep, like the digits of a number. With sweeps of 3 and 2
      // elements, k = 5 gives index 1 in the last sweep, leaves 2, and gives index 2 in the first.
      // The division is sound because CheckDimensions has refused empty axes.
      uint64_t rest = k;
      for (size_t s = sweeps.size(); s-- > 0;)
      {
        const uint64_t index = rest % sweeps[s]->mElements;
        rest /= sweeps[s]->mElements;
        offset = Add(offset, Multiply(index, sweeps[s]->mBytesInc));
        // The loop runs from the last sweep to the first, so each name goes in front and the text
        // ends up in the file's order of axes.
        name = GetWavelengthName(*sweeps[s], index) + (name.empty() ? "" : ", " + name);
      }
      // The LUT name is needed to tell several file channels apart, as in "Green Em 550 nm". A
      // lone channel with a sweep is named by its wavelength only, though it still takes its
      // colour from the LUT.
      if (channels.size() > 1 || name.empty())
        name = lut + (lut.empty() || name.empty() ? "" : " ") + name;
      mChannelOffsets.push_back(offset);
      mGeometry.mChannels.push_back({name, GetLutColor(lut)});
    }
  }
  return largestOffset;
}

kxLifImage::kxLifImage(const kxLifMetadata::cElement& element, const std::string& label)
{
  // Must come first: later steps subtract 1 from element counts and divide by them, which needs
  // every axis to have at least one element.
  CheckDimensions(element);
  const kxLifMetadata::cDimension* x = FindDimension(element, kDimX);
  if (!x)
    throw std::runtime_error("it has no X axis");
  if (element.mChannels.empty())
    throw std::runtime_error("it has no channels");
  const uint32_t sampleBytes = ReadSampleType(element);
  const kxLifMetadata::cDimension* y = FindDimension(element, kDimY);
  const kxLifMetadata::cDimension* z = FindDimension(element, kDimZ);
  const kxLifMetadata::cDimension* t = FindDimension(element, kDimT);
  const kxLifMetadata::cDimension* tiles = FindDimension(element, kDimTile);
  mStrideX = x->mBytesInc;
  // Samples of a row must not share bytes. One element has no neighbour, so its stride does not
  // matter.
  if (x->mElements > 1 && mStrideX < sampleBytes)
    throw std::runtime_error("its samples overlap on X");
  mStrideY = GetStride(y);
  mStrideZ = GetStride(z);
  mStrideT = GetStride(t);
  mStrideTile = GetStride(tiles);
  mTileWidth = x->mElements;
  mTileHeight = GetElements(y);

  // The result covers the file's channels alone. The sweeps are among the dimensions added below,
  // so taking an expanded channel's offset here would count them twice.
  const uint64_t largestOffset = ListChannels(element);
  // The last sample any index reaches must lie in the image's memory.
  uint64_t reach = largestOffset;
  for (const kxLifMetadata::cDimension& dimension : element.mDimensions)
    reach = Add(reach, Multiply(dimension.mElements - 1, dimension.mBytesInc));
  // An 8-bit image of 512 by 256 with strides 1 and 512 reaches 511 + 255 * 512 = 131071, and with
  // the last sample's one byte needs 131072 bytes.
  mStoredBytes = Add(reach, sampleBytes);
  if (mStoredBytes > element.mMemorySize)
    throw std::runtime_error("its axes reach " + std::to_string(mStoredBytes) +
                             " bytes, its memory holds " + std::to_string(element.mMemorySize));

  mGeometry.mSizeZ = GetElements(z);
  mGeometry.mSizeT = GetElements(t);
  mGeometry.mSizeC = mChannelOffsets.size();
  mGeometry.mVoxelSizeX = GetVoxelSize(x);
  mGeometry.mVoxelSizeY = GetVoxelSize(y);
  mGeometry.mVoxelSizeZ = GetVoxelSize(z);
  mGeometry.mTimeIncrementSeconds = GetTimeIncrement(t);
  mGeometry.mFormat = "Leica LIF";
  PlaceTiles(element, label);
}

namespace
{
// "tile 2", "tiles 1 and 3", "tiles 1, 2, 3 and 4 more": indices counted
// from 1.
std::string NameTiles(const std::vector<size_t>& tiles)
{
  std::string text = tiles.size() == 1 ? "tile " : "tiles ";
  // Up to four tiles are all named. From five on three are named, so the remainder is at least 2
  // and the text never ends in "1 more".
  const size_t named = tiles.size() > 4 ? 3 : tiles.size();
  for (size_t k = 0; k < named; ++k)
    text += (k == 0 ? "" : k + 1 == tiles.size() ? " and " : ", ") + std::to_string(tiles[k] + 1);
  if (named < tiles.size())
    text += " and " + std::to_string(tiles.size() - named) + " more";
  return text;
}

// The warnings of tiles placed by their grid places and of tiles placed by
// their stage positions where the other record disagrees.
std::vector<std::string> DescribeMends(const std::vector<size_t>& byGrid,
                                       const std::vector<size_t>& byStage, const std::string& label)
{
  std::vector<std::string> warnings;
  if (!byGrid.empty())
    warnings.push_back(NameTiles(byGrid) + " of " + label +
                       (byGrid.size() == 1
                          ? " is placed by its place in the tile grid, as its recorded stage position is"
                          : " are placed by their places in the tile grid, as their recorded stage "
                            "positions are") +
                       " off the grid of the other tiles");
  if (!byStage.empty())
    warnings.push_back(NameTiles(byStage) + " of " + label +
                       (byStage.size() == 1
                          ? " is placed by its recorded stage position, as its place in the tile "
                            "grid disagrees with its position"
                          : " are placed by their recorded stage positions, as their places in "
                            "the tile grid disagree with their positions") +
                       " on the grid of the other tiles");
  return warnings;
}
} // namespace

void kxLifImage::PlaceTiles(const kxLifMetadata::cElement& element, const std::string& label)
{
  // An element without a tile axis has a count of 1 and takes the default placement at (0, 0).
  const uint64_t count = GetElements(FindDimension(element, kDimTile));
  // Tiles without a stage position each are laid side by side: a count the
  // mosaic's side cannot hold is refused before a placement is made for it.
  if (count != element.mTiles.size() && count > kMaxMosaicSide / std::max<uint64_t>(mTileWidth, 1))
    throw std::runtime_error("its mosaic is larger than " + std::to_string(kMaxMosaicSide) +
                             " pixels a side");
  mPlacements.assign(count, cPlacement());
  // Positions are used only if there is one for each tile and the pixel size is known on both
  // axes, since GetStagePixels divides by it. If PlaceByPositions declines, the side-by-side
  // layout below takes over.
  bool placed = count == 1;
  if (!placed && element.mHasTileScanInfo && element.mTiles.size() == count &&
      mGeometry.mVoxelSizeX > 0 && mGeometry.mVoxelSizeY > 0)
    placed = PlaceByPositions(element, label);
  if (!placed)
  {
    // With tiles 512 pixels wide, the tile of index 3 starts at x = 1536.
    for (uint64_t m = 0; m < count; ++m)
      mPlacements[m] = {Multiply(m, mTileWidth), 0, m};
    mWarnings.push_back("the " + std::to_string(count) +
                        " tiles are laid side by side, as the file records no positions for them");
  }
  mGeometry.mSizeX = 0;
  mGeometry.mSizeY = 0;
  for (const cPlacement& placement : mPlacements)
  {
    // The mosaic ends at the furthest tile edge: a tile at x = 1000 that is 512 wide needs a width
    // of 1512.
    mGeometry.mSizeX = std::max(mGeometry.mSizeX, Add(placement.mX, mTileWidth));
    mGeometry.mSizeY = std::max(mGeometry.mSizeY, Add(placement.mY, mTileHeight));
  }
  // Both ways of placing end here. Positions that each pass the limit in PlaceByPositions can
  // still lie too far apart together, or overstep it by a tile's own size.
  if (mGeometry.mSizeX > kMaxMosaicSide || mGeometry.mSizeY > kMaxMosaicSide)
    throw std::runtime_error("its mosaic is larger than " + std::to_string(kMaxMosaicSide) +
                             " pixels a side");
}

std::vector<std::pair<double, double>> kxLifImage::GetStagePixels(
  const kxLifMetadata::cElement& element) const
{
  // FlipX and FlipY say that the stage runs against the image's axis, SwapXY
  // that its X runs along the image's Y.
  std::vector<std::pair<double, double>> pixels;
  for (const kxLifMetadata::cTile& tile : element.mTiles)
  {
    // The signs are turned before the swap, so FlipX acts on PosX even where SwapXY then makes
    // that value the image's Y.
    double stageX = element.mFlipX ? -tile.mPosX : tile.mPosX;
    double stageY = element.mFlipY ? -tile.mPosY : tile.mPosY;
    if (element.mSwapXY)
      std::swap(stageX, stageY);
    // Takes stage positions as metres and voxel sizes as micrometres: 0.001 m is 1000 micrometres,
    // or 2000 pixels of 0.5 micrometres.
    pixels.emplace_back(stageX * 1e6 / mGeometry.mVoxelSizeX, stageY * 1e6 / mGeometry.mVoxelSizeY);
  }
  return pixels;
}

std::vector<std::string> kxLifImage::CheckTileRecords(const kxLifMetadata::cElement& element,
                                                      std::vector<std::pair<double, double>>& pixels,
                                                      const std::string& label) const
{
  std::vector<kxLifTileAlong> alongX;
  std::vector<kxLifTileAlong> alongY;
  for (size_t m = 0; m < pixels.size(); ++m)
  {
    // A grid place goes with its stage axis.
    const kxLifMetadata::cTile& tile = element.mTiles[m];
    // SwapXY has already exchanged the positions in `pixels`, so the grid places are exchanged as
    // well; otherwise a column number would be compared with a row's position.
    const int64_t fieldX = element.mSwapXY ? tile.mFieldY : tile.mFieldX;
    const int64_t fieldY = element.mSwapXY ? tile.mFieldX : tile.mFieldY;
    alongX.push_back({fieldX, fieldY, pixels[m].first});
    alongY.push_back({fieldY, fieldX, pixels[m].second});
  }
  // A scan steps alike along both axes as a rule: where two grids settle as
  // many tiles along one axis, the other axis's step chooses.
  const double ratio = mGeometry.mVoxelSizeX / mGeometry.mVoxelSizeY;
  // Steps are in pixels, so the ratio of voxel sizes carries one axis's step to the other: 900
  // pixels of 0.5 micrometres equal 450 pixels of 1 micrometre. X is tried first with no hint,
  // then Y with X's step. Only if X found none is it tried again with Y's.
  double stepX = kxFindLifTileStep(alongX, mTileWidth, NAN);
  const double stepY = kxFindLifTileStep(alongY, mTileHeight, stepX * ratio);
  if (std::isnan(stepX))
    stepX = kxFindLifTileStep(alongX, mTileWidth, stepY / ratio);
  const std::vector<kxLifTileRecord> recordsX = kxCheckLifTileAxis(alongX, mTileWidth, stepX);
  const std::vector<kxLifTileRecord> recordsY = kxCheckLifTileAxis(alongY, mTileHeight, stepY);
  std::vector<size_t> byGrid;
  std::vector<size_t> byStage;
  for (size_t m = 0; m < pixels.size(); ++m)
  {
    // The axis checks may have moved positions, so they are copied back before the caller rounds
    // them.
    pixels[m] = {alongX[m].mPosition, alongY[m].mPosition};
    const auto is = [&](kxLifTileRecord record) {
      return recordsX[m] == record || recordsY[m] == record;
    };
    // One damaged axis is enough to list a tile, and a tile whose axes differ in their verdict can
    // appear in both lists.
    if (is(kxLifTileRecord::PositionDamaged))
      byGrid.push_back(m);
    if (is(kxLifTileRecord::FieldDamaged))
      byStage.push_back(m);
  }
  return DescribeMends(byGrid, byStage, label);
}

bool kxLifImage::PlaceByPositions(const kxLifMetadata::cElement& element, const std::string& label)
{
  const size_t count = element.mTiles.size();
  std::vector<std::pair<double, double>> pixels = GetStagePixels(element);
  const std::vector<std::string> mended = CheckTileRecords(element, pixels, label);
  // Rounding before the smallest position is subtracted leaves whole, non-negative differences: x
  // of -100.4 and 899.7 become -100 and 900, and the tiles land at 0 and 1000.
  for (auto& [x, y] : pixels)
  {
    x = std::round(x);
    y = std::round(y);
    if (!std::isfinite(x) || !std::isfinite(y))
      return false;
  }
  // A damaged position that no second record mends may spread the mosaic
  // far: every tile is kept, and a canvas mostly empty is warned of.
  std::vector<kxTileBox> boxes;
  const double limit = static_cast<double>(kMaxMosaicSide);
  double left = limit;
  double top = limit;
  for (const auto& [x, y] : pixels)
  {
    // Returning false is possible only up to here, before mPlacements and mWarnings change, so the
    // caller's fallback starts from an untouched state. The test also makes the casts below fit,
    // as no difference can reach 2^25.
    if (std::fabs(x) >= limit || std::fabs(y) >= limit)
      return false;
    left = std::min(left, x);
    top = std::min(top, y);
  }
  mPlacements.clear();
  for (size_t m = 0; m < count; ++m)
  {
    // Tiles are added in the file's order, so index m means the same tile in the placements, the
    // boxes and the warnings.
    mPlacements.push_back(
      {static_cast<uint64_t>(pixels[m].first - left), static_cast<uint64_t>(pixels[m].second - top), m});
    boxes.push_back({static_cast<int64_t>(mPlacements[m].mX), static_cast<int64_t>(mPlacements[m].mY),
                     mTileWidth, mTileHeight});
  }
  mWarnings.insert(mWarnings.end(), mended.begin(), mended.end());
  const kxTileSpread spread = kxTileSpread::Measure(boxes);
  if (spread.IsWide())
    mWarnings.push_back(kxConverterProtocol::FormatTilesFarApartText(
      spread.Describe(boxes, label, "tile " + std::to_string(spread.mFarTile + 1))));
  return true;
}

const kxImageGeometry& kxLifImage::GetGeometry() const
{
  return mGeometry;
}

const std::string& kxLifImage::GetTypeName() const
{
  return mTypeName;
}

const std::vector<std::string>& kxLifImage::GetWarnings() const
{
  return mWarnings;
}

uint64_t kxLifImage::GetStoredBytes() const
{
  return mStoredBytes;
}

uint64_t kxLifImage::GetTileWidth() const
{
  return mTileWidth;
}

uint64_t kxLifImage::GetTileHeight() const
{
  return mTileHeight;
}

const std::vector<kxLifImage::cPlacement>& kxLifImage::GetPlacements() const
{
  return mPlacements;
}

bool kxLifImage::IsMosaic() const
{
  // A single tile of index 0 is read as a plain image, without the mosaic's clearing and copying.
  return mPlacements.size() != 1 || mPlacements[0].mTile != 0;
}

uint64_t kxLifImage::GetRowOffset(uint64_t t, uint64_t c, uint64_t z, uint64_t row, uint64_t tile) const
{
  // Does not check for overflow or range: the constructor has shown that the largest indices stay
  // within the memory, so indices below the sizes do too. An absent axis has stride 0 and must be
  // given index 0.
  return mChannelOffsets[c] + t * mStrideT + z * mStrideZ + row * mStrideY + tile * mStrideTile;
}

uint64_t kxLifImage::GetSampleStride() const
{
  return mStrideX;
}

uint64_t kxLifImage::GetRowStride() const
{
  return mStrideY;
}
