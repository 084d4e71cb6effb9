/*
 * Sorts the subblocks of a CZI file into images and works out each one's name, extent, channels,
 * pixel type and warnings, or the reason it is refused. Arrange drives it: the entries are judged
 * against the subblocks' own heads, GroupEntries gathers them by their image axes, MakeImage
 * describes each group, and ListPlanes gives a readable image its subblocks. Until ListPlanes, a
 * subblock is known by its position in the one vector of entries that Arrange holds; from there on
 * by its position in the image's own list.
 */
#include "kxCziImage.h"

#include <algorithm>
#include <iterator>
#include <map>
#include <set>
#include <unordered_set>
#include <utility>

#include "kxConverterProtocol.h"
#include "kxCziCompression.h"
#include "kxCziDocument.h"
#include "kxCziEntryJudge.h"
#include "kxCziFile.h"
#include "kxCziPixelType.h"
#include "kxTileSpread.h"

namespace
{
using cEntry = kxCziDirectory::cEntry;
using cVerdict = kxCziEntryJudge::cVerdict;

constexpr size_t kImageAxisCount = std::size(kxCziDirectory::kImageAxes);
using cImageKey = std::array<int32_t, kImageAxisCount>;

// Planes an image may have per subblock it holds: beyond, its Z or T
// indices are damaged, not sparse.
constexpr uint64_t kMaxPlanesPerSubblock = 4;

struct cPixelType
{
  int32_t mId;
  kxElementType mType;
  const char* mTypeName;
  uint32_t mSamples;
};

// The pixel types read: Gray8, Gray16, Gray32Float, Bgr24 and Bgr48
// (kxCziPixelType).
const cPixelType kPixelTypes[] = {
  {0, kxElementType::UInt8, "UInt8", 1},   {1, kxElementType::UInt16, "UInt16", 1},
  {2, kxElementType::Float32, "Float", 1}, {3, kxElementType::UInt8, "UInt8", 3},
  {4, kxElementType::UInt16, "UInt16", 3},
};

// One image as it is gathered. Its two lists hold positions in the entries and ascend, since
// GroupEntries fills them in the entries' order; HasEntry's binary searches need that.
struct cGroup
{
  // The full-resolution subblocks, and the others (pyramid levels, or
  // entries of a damaged size).
  std::vector<uint32_t> mEntries;
  std::vector<uint32_t> mReduced;
  kxTileSpread mSpread;
  // The limits start inverted, so that the first Include sets them all. The greatest X and Y are
  // exclusive, the greatest Z and T inclusive.
  int64_t mMinX = INT64_MAX;
  int64_t mMinY = INT64_MAX;
  int64_t mMaxX = INT64_MIN;
  int64_t mMaxY = INT64_MIN;
  int32_t mMinZ = INT32_MAX;
  int32_t mMaxZ = INT32_MIN;
  int32_t mMinT = INT32_MAX;
  int32_t mMaxT = INT32_MIN;
  // The (C, H) pairs present. Their sorted order is the order of the output channels, in
  // DescribeChannels as in ListPlanes.
  std::set<std::pair<int32_t, int32_t>> mPairs;
  std::set<int32_t> mPixelTypes;
  std::set<int32_t> mCompressions;

  // Counts `entry` in the image's extent, planes and types.
  void Include(const cEntry& entry)
  {
    mMinX = std::min(mMinX, entry.mX);
    mMinY = std::min(mMinY, entry.mY);
    // A width or height below 1 counts as 1, so that a group made of damaged sizes alone still has
    // an extent: X 100 with width 0 ends at 101.
    mMaxX = std::max(mMaxX, entry.mX + std::max<int64_t>(entry.mWidth, 1));
    mMaxY = std::max(mMaxY, entry.mY + std::max<int64_t>(entry.mHeight, 1));
    mMinZ = std::min(mMinZ, entry.mIndex[kxCziDirectory::kAxisZ]);
    mMaxZ = std::max(mMaxZ, entry.mIndex[kxCziDirectory::kAxisZ]);
    mMinT = std::min(mMinT, entry.mIndex[kxCziDirectory::kAxisT]);
    mMaxT = std::max(mMaxT, entry.mIndex[kxCziDirectory::kAxisT]);
    mPairs.insert({entry.mIndex[kxCziDirectory::kAxisC], entry.mIndex[kxCziDirectory::kAxisH]});
    mPixelTypes.insert(entry.mPixelType);
    mCompressions.insert(entry.mCompression);
  }
};

// Joins the scene's name from the metadata, if there is one, with a letter and index for each axis
// that tells images of this file apart; a lone unnamed image gets an empty name.
std::string NameImage(const cImageKey& key, const std::vector<std::set<int32_t>>& values,
                      const kxCziMetadata& metadata)
{
  std::string name;
  auto scene = metadata.mSceneNames.find(key[0]);
  if (scene != metadata.mSceneNames.end())
    name = scene->second;
  for (size_t axis = 0; axis < kImageAxisCount; ++axis)
  {
    // `values` holds what each axis takes over the whole file: with a single value it
    // distinguishes nothing. The scene's index is left out when its name already stands.
    if (values[axis].size() < 2 || (axis == 0 && !name.empty()))
      continue;
    name += (name.empty() ? "" : " ") +
            std::string(1, kxCziDirectory::kAxisNames[kxCziDirectory::kImageAxes[axis]]) +
            std::to_string(key[axis]);
  }
  return name;
}

// Name and colour are each taken from the metadata's channels first, and from its display channels
// where that leaves them empty. A negative index, or one outside both lists, gives an empty name
// and colour.
kxCziMetadata::cChannel GetChannel(const kxCziMetadata& metadata, int32_t c)
{
  kxCziMetadata::cChannel channel;
  if (c < 0)
    return channel;
  const size_t index = static_cast<size_t>(c);
  if (index < metadata.mChannels.size())
    channel = metadata.mChannels[index];
  if (index < metadata.mDisplayChannels.size())
  {
    if (channel.mName.empty())
      channel.mName = metadata.mDisplayChannels[index].mName;
    if (channel.mColor.empty())
      channel.mColor = metadata.mDisplayChannels[index].mColor;
  }
  return channel;
}

void DescribeChannels(kxCziImage& image, const cGroup& group, const kxCziMetadata& metadata)
{
  std::map<int32_t, int32_t> phases;
  for (const auto& pair : group.mPairs)
    ++phases[pair.first];
  const char* const kComponents[] = {"R", "G", "B"};
  const char* const kComponentColors[] = {"#FF0000", "#00FF00", "#0000FF"};
  for (const auto& pair : group.mPairs)
  {
    const kxCziMetadata::cChannel base = GetChannel(metadata, pair.first);
    kxImageChannel channel{base.mName, base.mColor};
    // The H index is added just where a channel has several: pairs (0, 0) and (0, 1) without a
    // name become "C0 H0" and "C0 H1", while a lone (0, 0) keeps its empty name.
    if (phases[pair.first] > 1)
      channel.mName = (channel.mName.empty() ? "C" + std::to_string(pair.first) : channel.mName) + " H" +
                      std::to_string(pair.second);
    for (uint32_t s = 0; s < image.mSamples; ++s)
    {
      kxImageChannel sample = channel;
      // Three samples give three channels in the order R, G, B, with fixed colours in place of the
      // metadata's. The reader's component number, c % mSamples, counts on this order.
      if (image.mSamples == 3)
      {
        sample.mName = (sample.mName.empty() ? "" : sample.mName + " ") + kComponents[s];
        sample.mColor = kComponentColors[s];
      }
      image.mDescription.mGeometry.mChannels.push_back(sample);
    }
  }
}

// The image's pixel type, or why it is refused.
void SetPixelType(kxCziImage& image, const cGroup& group, const std::string& named)
{
  // The set is never empty, since GroupEntries puts at least one entry of each group through
  // Include. Its least id is the one looked up.
  const cPixelType* pixelType = nullptr;
  for (const cPixelType& known : kPixelTypes)
    if (known.mId == *group.mPixelTypes.begin())
      pixelType = &known;
  if (group.mPixelTypes.size() > 1)
    image.mRefusal = named + " mixes pixel types " + kxCziPixelType::GetName(*group.mPixelTypes.begin()) +
                     " and " + kxCziPixelType::GetName(*group.mPixelTypes.rbegin());
  else if (!pixelType)
    image.mRefusal = named + " has pixels of type " +
                     kxCziPixelType::GetName(*group.mPixelTypes.begin()) + ", which is not read";
  // With an unknown type the image keeps its defaults of one sample of one byte, so that MakeImage
  // can go on describing it although it is refused.
  if (!pixelType)
    return;
  image.mPixelType = pixelType->mId;
  image.mSamples = pixelType->mSamples;
  image.mSampleBytes = kxGetElementSize(pixelType->mType);
  image.mDescription.mGeometry.mType = pixelType->mType;
  image.mDescription.mTypeName = pixelType->mTypeName;
}

// The plane of `entry` among those of its image: its indices but the
// mosaic index, mixed into one number.
uint64_t GetPlane(const cEntry& entry)
{
  // Tiles that differ in nothing but the mosaic index get the same number, which makes them one
  // plane for the spread and for GetMisshapen. It is a key for comparison and no position in
  // mPlanes.
  uint64_t plane = 0;
  for (size_t axis = 0; axis < kxCziDirectory::kAxisCount; ++axis)
    if (axis != kxCziDirectory::kAxisM)
      plane = (plane ^ static_cast<uint32_t>(entry.mIndex[axis])) * 0x100000001b3ull;
  return plane;
}

// The group's subblocks on the image's canvas, which starts at their least
// X and Y: the places a warning names are the converted image's.
std::vector<kxTileBox> GetBoxes(const cGroup& group, const std::vector<cEntry>& entries)
{
  // Box k belongs to mEntries[k]: GetWarnings turns the spread's far tile back into a subblock by
  // that position.
  std::vector<kxTileBox> boxes;
  boxes.reserve(group.mEntries.size());
  for (uint32_t i : group.mEntries)
  {
    const cEntry& entry = entries[i];
    boxes.push_back(
      {entry.mX - group.mMinX, entry.mY - group.mMinY, entry.mWidth, entry.mHeight, GetPlane(entry)});
  }
  return boxes;
}

// The group's subblocks stored smaller than their size that are no pyramid
// level of a plane that has full-resolution subblocks: a size damaged.
std::vector<uint32_t> GetMisshapen(const cGroup& group, const std::vector<cEntry>& entries)
{
  std::vector<uint32_t> misshapen;
  if (group.mReduced.empty())
    return misshapen;
  // A reduced subblock passes as a pyramid level if its shape is plausible and its plane has
  // full-resolution tiles too. The others are reported, as their pixels would be missing without a
  // word.
  std::unordered_set<uint64_t> planes;
  for (uint32_t i : group.mEntries)
    planes.insert(GetPlane(entries[i]));
  for (uint32_t i : group.mReduced)
    if (!kxCziEntryJudge::HasPlausibleShape(entries[i]) || planes.count(GetPlane(entries[i])) == 0)
      misshapen.push_back(i);
  return misshapen;
}

// The warning of the group's subblocks left out for a size damaged in both
// copies; "" when none is.
std::string GetTilesLost(const cGroup& group, const std::vector<cEntry>& entries,
                         const std::string& named)
{
  if (group.mEntries.empty())
    return "";
  const std::vector<uint32_t> lost = GetMisshapen(group, entries);
  if (lost.empty())
    return "";
  const std::string tiles = lost.size() == 1
                              ? "1 tile, its recorded size"
                              : std::to_string(lost.size()) + " tiles, their recorded sizes";
  return kxConverterProtocol::FormatTilesLostText(
    named + " lacks " + tiles + " damaged in both of the file's records (" +
    (lost.size() == 1 ? "" : "the first, ") + "subblock " + std::to_string(lost.front() + 1) + ": " +
    kxCziEntryJudge::DescribePlace(entries[lost.front()]) + ")");
}

// Whether `entry` is one of the group's.
bool HasEntry(const cGroup& group, uint32_t entry)
{
  return std::binary_search(group.mEntries.begin(), group.mEntries.end(), entry) ||
         std::binary_search(group.mReduced.begin(), group.mReduced.end(), entry);
}

// The file's warnings, then those of the image's judged entries, of its
// tiles lost and of its tiles' spread.
std::vector<std::string> GetWarnings(const cGroup& group, const std::vector<cEntry>& entries,
                                     const std::vector<cVerdict>& verdicts, const kxCziDocument& document,
                                     const std::string& named)
{
  std::vector<std::string> warnings = document.GetWarnings();
  // Verdicts of an unknown tile are passed over here because MakeImage makes them a refusal.
  for (const cVerdict& verdict : verdicts)
    if (verdict.mOutcome != kxCziEntryJudge::cOutcome::kUnknownTile && HasEntry(group, verdict.mEntry))
      warnings.push_back(kxCziEntryJudge::Describe(verdict));
  if (const std::string lost = GetTilesLost(group, entries, named); !lost.empty())
    warnings.push_back(lost);
  const kxTileSpread& spread = group.mSpread;
  if (spread.IsWide())
    warnings.push_back(kxConverterProtocol::FormatTilesFarApartText(
      spread.Describe(GetBoxes(group, entries), named,
                      "subblock " + std::to_string(group.mEntries[spread.mFarTile] + 1))));
  return warnings;
}

// What the images are made of: the directory's entries as judged, the
// verdicts, and the values each image axis takes.
struct cArrangement
{
  const std::vector<cEntry>& mEntries;
  const std::vector<cVerdict>& mVerdicts;
  const std::vector<std::set<int32_t>>& mValues;
};

// Describes the group as an image. The first three checks (compression, pixel type, lost tiles)
// may overwrite each other's refusal, so the last that applies is the one told; the two near the
// end step in only when none is set. A refused image still gets its geometry and warnings.
kxCziImage MakeImage(const cImageKey& key, const cGroup& group, const cArrangement& arrangement,
                     const kxCziDocument& document, const std::string& path)
{
  const kxCziMetadata& metadata = document.GetMetadata();
  kxCziImage image;
  kxImageDescription& description = image.mDescription;
  kxImageGeometry& geometry = description.mGeometry;
  description.mName = NameImage(key, arrangement.mValues, metadata);
  const std::string named = description.mName.empty() ? "the image" : "image " + description.mName;
  for (int32_t compression : group.mCompressions)
    if (const std::string refusal = kxCziCompression::GetRefusal(compression, named); !refusal.empty())
      image.mRefusal = refusal;
  SetPixelType(image, group, named);
  if (group.mEntries.empty())
  {
    const std::string first = std::to_string(group.mReduced.front() + 1);
    image.mRefusal =
      named + " has lost its full-resolution tiles: the directory records " +
      (group.mReduced.size() == 1
         ? "its only subblock (subblock " + first +
             ") as a reduced pyramid level or of "
             "an empty size, which its own header does"
         : "its " + std::to_string(group.mReduced.size()) + " subblocks (from subblock " + first +
             ") as reduced pyramid levels or of an empty size, which their own headers do") +
      " not mend";
  }
  image.mOriginX = group.mMinX;
  image.mOriginY = group.mMinY;
  // X and Y run to an exclusive end, Z and T to an inclusive one, hence the + 1: Z from -1 to 3
  // gives 5 positions. The Z and T differences are taken in 64 bits because two far-apart 32-bit
  // indices could overflow.
  geometry.mSizeX = static_cast<uint64_t>(group.mMaxX - group.mMinX);
  geometry.mSizeY = static_cast<uint64_t>(group.mMaxY - group.mMinY);
  geometry.mSizeZ = static_cast<uint64_t>(int64_t{group.mMaxZ} - group.mMinZ + 1);
  geometry.mSizeT = static_cast<uint64_t>(int64_t{group.mMaxT} - group.mMinT + 1);
  image.mChannelPairs = group.mPairs.size();
  geometry.mSizeC = image.mChannelPairs * image.mSamples;
  DescribeChannels(image, group, metadata);
  geometry.mVoxelSizeX = metadata.mVoxelSizeX;
  geometry.mVoxelSizeY = metadata.mVoxelSizeY;
  geometry.mVoxelSizeZ = metadata.mVoxelSizeZ;
  // A single time point gets no increment. For a series the metadata's own increment comes first,
  // then the one from the time stamps, and last the metadata's time span.
  if (geometry.mSizeT > 1)
  {
    geometry.mTimeIncrementSeconds = metadata.mTimeIncrement > 0 ? metadata.mTimeIncrement
                                     : document.GetTimeStampIncrement() > 0
                                       ? document.GetTimeStampIncrement()
                                       : metadata.mTimeSpan;
  }
  geometry.mFormat = "Zeiss CZI";
  geometry.mFiles = {path};
  description.mWarnings =
    GetWarnings(group, arrangement.mEntries, arrangement.mVerdicts, document, named);
  for (const cVerdict& verdict : arrangement.mVerdicts)
    if (image.mRefusal.empty() && verdict.mOutcome == kxCziEntryJudge::cOutcome::kUnknownTile &&
        HasEntry(group, verdict.mEntry))
      image.mRefusal = named + " cannot be read: " + kxCziEntryJudge::Describe(verdict);
  uint64_t planes = 0;
  // ListPlanes allocates a list for each plane, so their count is bounded first, and computed
  // without wrapping. Ten subblocks allow 4 * 10 = 40 planes: Z indices 0 and 40 at one T and one
  // pair claim 41 and are refused.
  const bool overflows = __builtin_mul_overflow(geometry.mSizeZ, geometry.mSizeT, &planes) ||
                         __builtin_mul_overflow(planes, image.mChannelPairs, &planes);
  if (image.mRefusal.empty() && (overflows || planes > kMaxPlanesPerSubblock * group.mEntries.size()))
    image.mRefusal = named + " is damaged: its subblocks claim " + std::to_string(geometry.mSizeZ) +
                     " Z and " + std::to_string(geometry.mSizeT) + " T positions";
  return image;
}

cImageKey GetImageKey(const cEntry& entry)
{
  cImageKey key;
  for (size_t axis = 0; axis < kImageAxisCount; ++axis)
    key[axis] = entry.mIndex[kxCziDirectory::kImageAxes[axis]];
  return key;
}

// The subblocks of each image, by the image axes' indices, and how far each
// image's full-resolution subblocks spread. An image of no full-resolution
// subblock takes its extent and planes from its others.
std::map<cImageKey, cGroup> GroupEntries(const std::vector<cEntry>& entries,
                                         std::vector<std::set<int32_t>>& values)
{
  std::map<cImageKey, cGroup> groups;
  for (uint32_t i = 0; i < entries.size(); ++i)
  {
    const cEntry& entry = entries[i];
    const cImageKey key = GetImageKey(entry);
    for (size_t axis = 0; axis < kImageAxisCount; ++axis)
      values[axis].insert(key[axis]);
    // The group comes to exist here even if all its subblocks prove reduced: the image then keeps
    // its index and is refused.
    cGroup& group = groups[key];
    if (!entry.IsWhole())
    {
      group.mReduced.push_back(i);
      continue;
    }
    group.mEntries.push_back(i);
    group.Include(entry);
  }
  // A second pass, because the boxes are relative to the group's least X and Y, which are final
  // only after the last entry.
  for (auto& [key, group] : groups)
  {
    if (group.mEntries.empty())
      for (uint32_t i : group.mReduced)
        group.Include(entries[i]);
    else
      group.mSpread = kxTileSpread::Measure(GetBoxes(group, entries));
  }
  return groups;
}

// Gives `image` the subblocks of `group`, where their pixels lie, and the
// numbers among them of each plane.
void ListPlanes(kxCziImage& image, const cGroup& group, const std::vector<cEntry>& entries,
                const kxCziEntryJudge::cHeads& heads)
{
  const kxImageGeometry& geometry = image.mDescription.mGeometry;
  std::map<std::pair<int32_t, int32_t>, uint64_t> pairIndex;
  // The size is read before the insertion, so pairs are numbered 0, 1, 2 in their sorted order.
  for (const auto& pair : group.mPairs)
    pairIndex.emplace(pair, pairIndex.size());
  // Planes no subblock belongs to stay as empty lists. With 2 pairs and 5 Z positions, t 1, pair 1
  // and z 3 lie at (1 * 2 + 1) * 5 + 3 = 18.
  image.mPlanes.resize(geometry.mSizeT * image.mChannelPairs * geometry.mSizeZ);
  image.mEntries.reserve(group.mEntries.size());
  for (uint32_t i : group.mEntries)
  {
    const cEntry& entry = entries[i];
    const uint64_t t = static_cast<uint64_t>(int64_t{entry.mIndex[kxCziDirectory::kAxisT]} - group.mMinT);
    const uint64_t z = static_cast<uint64_t>(int64_t{entry.mIndex[kxCziDirectory::kAxisZ]} - group.mMinZ);
    const uint64_t pair =
      pairIndex[{entry.mIndex[kxCziDirectory::kAxisC], entry.mIndex[kxCziDirectory::kAxisH]}];
    // From here the subblock goes by its number within the image. mEntries and mLocations must
    // grow together, since both are looked up by it.
    const auto subblock = static_cast<uint32_t>(image.mEntries.size());
    image.mPlanes[(t * image.mChannelPairs + pair) * geometry.mSizeZ + z].push_back(subblock);
    image.mEntries.push_back(entry);
    image.mLocations.push_back(heads.mLocations[i]);
    // Finds the first problem recorded for entry i; this and the search below need the heads'
    // lists sorted by entry number.
    const auto problem =
      std::lower_bound(heads.mProblems.begin(), heads.mProblems.end(), std::make_pair(i, std::string()));
    if (problem != heads.mProblems.end() && problem->first == i)
      image.mProblems.emplace_back(subblock, problem->second);
    image.mCutSubblocks += std::binary_search(heads.mCut.begin(), heads.mCut.end(), i) ? 1 : 0;
  }
}

} // namespace

std::vector<kxCziImage> kxCziImage::Arrange(const kxCziDocument& document, kxCziFile& file,
                                            bool withPlanes)
{
  // A copy that all later steps share. Grouping comes after the judge so that it sees the entries
  // as judged, and positions in the vector must not change until the last image is made.
  std::vector<cEntry> entries = document.GetEntries();
  const kxCziEntryJudge::cHeads heads = kxCziEntryJudge::ReadHeads(file, entries);
  const std::vector<cVerdict> verdicts = kxCziEntryJudge::Judge(entries, heads, document.GetMetadata());
  std::vector<std::set<int32_t>> values(kImageAxisCount);
  const std::map<cImageKey, cGroup> groups = GroupEntries(entries, values);
  const cArrangement arrangement{entries, verdicts, values};
  std::vector<kxCziImage> images;
  // The map yields the images in ascending order of their keys, and refused ones are counted too,
  // so an index means the same image in each call on the same file.
  for (const auto& [key, group] : groups)
  {
    kxCziImage image = MakeImage(key, group, arrangement, document, file.GetPath());
    image.mDescription.mImageIndex = static_cast<int64_t>(images.size());
    // Planes of a refused image are not listed: its sizes may be the very thing that is damaged.
    if (withPlanes && image.mRefusal.empty())
      ListPlanes(image, group, entries, heads);
    images.push_back(std::move(image));
  }
  return images;
}

// Bytes of a row without padding: 100 pixels of three 2-byte samples take 600.
uint64_t kxCziImage::GetRowBytes(uint64_t width) const
{
  return width * mSamples * mSampleBytes;
}
