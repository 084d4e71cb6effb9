/*
 * Turns an ND2 file's metadata chunks into a frame format, one image description per XY position
 * and the strides that number the frames. The Read that takes a file gathers the chunks and hands
 * the parsed trees to the other Read, which checks the format, collects the experiment's loops,
 * fits them to the frames present and then gives each axis its stride. That order matters: strides
 * come from the fitted loops, and the time increment finds its last frame through them. Missing
 * attributes stop the reading, while unreadable names, calibration or times only cost detail.
 */
#include "kxNd2Layout.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kxNd2File.h"
#include "kxNd2Value.h"
#include "kxNd2ValueParser.h"

namespace
{
constexpr uint64_t kMaxSide = 1ull << 20;
constexpr uint64_t kMaxComponents = 256;
// Frames are read whole only when compressed; a frame beyond this is damage.
constexpr uint64_t kMaxFrameBytes = 16ull << 30;
// Caps the product of all loop counts, which keeps strides and frame numbers from overflowing.
constexpr uint64_t kMaxLoopFrames = 1ull << 40;
// Loops nest a handful deep.
constexpr int kMaxLoops = 16;

enum class cAxis
{
  Time,
  Position,
  Z
};

// One axis of the experiment. mNames is filled for positions alone and may be shorter than mCount,
// so check its size before indexing.
struct cLoop
{
  cAxis mAxis = cAxis::Time;
  uint64_t mCount = 1;
  // Milliseconds between time points, micrometres between planes.
  double mStep = 0;
  std::vector<std::string> mNames;
};

const char* AxisName(cAxis axis)
{
  return axis == cAxis::Time ? "time points" : axis == cAxis::Position ? "XY positions" : "z planes";
}

// The chunk's one top level ("SLxImageAttributes", ...) holds its items.
const kxNd2Value& Top(const kxNd2Value& root)
{
  if (root.mChildren.size() == 1 && root.mChildren[0].mKind == kxNd2Value::cKind::Level)
    return root.mChildren[0];
  return root;
}

// The metadata chunk in either encoding: "NameLV!" holds the binary one,
// "Name!" the XML one.
bool ReadMetadata(kxNd2File& file, const std::string& name, const std::string& suffix, kxNd2Value& value)
{
  std::vector<uint8_t> data;
  // The suffix follows LV: "ImageMetadataSeqLV|0!" is tried before "ImageMetadataSeq|0!". With
  // neither present, value stays as it was, which callers that can do without the chunk rely on.
  if (!file.ReadChunk(name + "LV" + suffix, data) && !file.ReadChunk(name + suffix, data))
    return false;
  value = kxNd2ValueParser::Parse(data.data(), data.size());
  return true;
}

// Returns an empty string for a number outside 32 bits, NaN included, as the negated test catches
// it. The low byte is red: 255 gives #FF0000.
std::string ToColor(double color)
{
  // Stored as 0x00BBGGRR.
  if (!(color >= 0 && color < 4294967296.0))
    return "";
  const auto value = static_cast<uint32_t>(color);
  char text[8];
  std::snprintf(text, sizeof(text), "#%02X%02X%02X", value & 0xFF, (value >> 8) & 0xFF,
                (value >> 16) & 0xFF);
  return text;
}

// A missing number, one below 1, NaN and 1e12 or more all give 0. The range test precedes the
// cast, which is undefined for a double that does not fit.
uint64_t GetCount(const kxNd2Value& level, const char* name)
{
  const double value = level.GetNumber(name, 0);
  return value >= 1 && value < 1e12 ? static_cast<uint64_t>(value) : 0;
}

// Which items of a loop were acquired: a byte per item, 0 for one skipped.
const kxNd2Value* FindValidItems(const kxNd2Value& loop, const kxNd2Value* parameters, uint64_t count)
{
  // The loop's own mask wins over the one in its parameters. A mask of another length is passed
  // over, as its bytes could not be matched to items; without one, all items count as acquired.
  for (const kxNd2Value* level : {&loop, parameters})
  {
    const kxNd2Value* valid = level ? level->Find("pItemValid") : nullptr;
    if (valid && valid->mKind == kxNd2Value::cKind::Bytes && valid->mText.size() == count)
      return valid;
  }
  return nullptr;
}

// Reads one loop without those nested in it. The type decides the axis and where count and step
// are found; the mask comes last because its length is compared with the full count.
cLoop ReadLoop(const kxNd2Value& loop, int type)
{
  cLoop result;
  const kxNd2Value* parameters = loop.Find("uLoopPars");
  if (!parameters)
    parameters = &loop;
  result.mCount = GetCount(*parameters, "uiCount");
  switch (type)
  {
  case 1:
  case 9:
    result.mAxis = cAxis::Time;
    result.mStep = parameters->GetNumber("dPeriod", 0);
    break;
  case 8:
  {
    // Time in phases of their own period each.
    result.mAxis = cAxis::Time;
    result.mCount = 0;
    if (const kxNd2Value* periods = parameters->Find("pPeriod"))
      for (const kxNd2Value& period : periods->mChildren)
      {
        // The phases join into one time axis: 10 and 20 points give 30. A single step has to serve
        // them all, so the first non-zero period is taken.
        result.mCount += GetCount(period, "uiCount");
        if (result.mStep == 0)
          result.mStep = period.GetNumber("dPeriod", 0);
      }
    break;
  }
  case 2:
  {
    result.mAxis = cAxis::Position;
    // Positions beyond the points listed stay unnamed.
    if (const kxNd2Value* points = parameters->Find("Points"))
      for (size_t i = 0; i < points->mChildren.size() && i < result.mCount; ++i)
        result.mNames.push_back(points->mChildren[i].GetText("dPosName"));
    break;
  }
  case 4:
  case 10:
    result.mAxis = cAxis::Z;
    result.mStep = std::fabs(parameters->GetNumber("dZStep", 0));
    break;
  default:
    // An unknown loop of one step moves no frame and can be passed over; with more steps, its
    // frames would have no axis to go to.
    if (result.mCount > 1)
      throw std::runtime_error("ND2 experiment loops of type " + std::to_string(type) + " are not read");
    return result;
  }
  if (const kxNd2Value* valid = FindValidItems(loop, parameters, result.mCount))
  {
    uint64_t kept = 0;
    std::vector<std::string> names;
    // Names are thinned together with the count so that both keep the same numbering: mask 1,0,1,1
    // over A,B,C,D leaves 3 items named A,C,D.
    for (uint64_t i = 0; i < result.mCount; ++i)
      if (valid->mText[i] != 0)
      {
        ++kept;
        if (i < result.mNames.size())
          names.push_back(result.mNames[i]);
      }
    result.mCount = kept;
    if (!result.mNames.empty())
      result.mNames = names;
  }
  return result;
}

// The loops of the experiment, outermost first; loops of one step add no axis.
std::vector<cLoop> ReadLoops(const kxNd2Value& experiment)
{
  std::vector<cLoop> loops;
  const kxNd2Value* level = &experiment;
  // Descends through the first child of each ppNextLevelEx until a level has no eType. Loops left
  // out for their single step are still descended through.
  for (int depth = 0; level && level->Find("eType"); ++depth)
  {
    if (depth == kMaxLoops)
      throw std::runtime_error("the ND2 experiment nests too many loops");
    // Clamped so that the cast to int cannot overflow; 1000 matches no case and is treated as an
    // unknown type.
    cLoop loop = ReadLoop(*level, static_cast<int>(std::min<uint64_t>(GetCount(*level, "eType"), 1000)));
    if (loop.mCount > 1)
    {
      // A second loop of the same axis would overwrite the first one's count and stride in
      // PlaceLoops.
      for (const cLoop& outer : loops)
        if (outer.mAxis == loop.mAxis)
          throw std::runtime_error(std::string("the ND2 experiment has two loops of ") +
                                   AxisName(loop.mAxis));
      loops.push_back(loop);
    }
    const kxNd2Value* next = level->Find("ppNextLevelEx");
    level = next && level->GetNumber("uiNextLevelCount", 1) > 0 && !next->mChildren.empty() &&
                next->mChildren[0].mKind == kxNd2Value::cKind::Level
              ? &next->mChildren[0]
              : nullptr;
  }
  return loops;
}

// The result has one entry per component, whatever is found. A plane list of another length is
// ignored whole, since its entries could not be matched to components.
std::vector<kxImageChannel> ReadChannels(const kxNd2Value& frameMetadata, uint32_t components)
{
  std::vector<kxImageChannel> channels(components);
  const kxNd2Value* planes = frameMetadata.Find("sPicturePlanes");
  const kxNd2Value* list = planes ? planes->Find("sPlaneNew") : nullptr;
  if (planes && !list)
    list = planes->Find("sPlane");
  if (!list || list->mChildren.size() != components)
    return channels;
  for (uint32_t c = 0; c < components; ++c)
  {
    const kxNd2Value& plane = list->mChildren[c];
    channels[c].mName = plane.GetText("sDescription");
    // Without this test a missing colour would read as 0 and become black, #000000.
    if (plane.Find("uiColor"))
      channels[c].mColor = ToColor(plane.GetNumber("uiColor", 0));
  }
  return channels;
}

// The frame's size, element type (its name in `typeName`), row length and
// compression from the image attributes.
kxElementType ReadFrameFormat(const kxNd2Value& attributes, kxNd2Layout& layout, std::string& typeName)
{
  layout.mWidth = GetCount(attributes, "uiWidth");
  layout.mHeight = GetCount(attributes, "uiHeight");
  // Limited to one above the maximum before narrowing to 32 bits, so that a huge count is refused
  // below instead of wrapping to a small one.
  layout.mComponents =
    static_cast<uint32_t>(std::min<uint64_t>(GetCount(attributes, "uiComp"), kMaxComponents + 1));
  const double bits = attributes.GetNumber("uiBpcInMemory", 0);
  if (layout.mWidth == 0 || layout.mHeight == 0 || layout.mWidth > kMaxSide ||
      layout.mHeight > kMaxSide || layout.mComponents == 0 || layout.mComponents > kMaxComponents)
    throw std::runtime_error("the ND2 image attributes give no plausible frame size");
  kxElementType type = kxElementType::UInt16;
  typeName = "UInt16";
  if (bits == 8)
  {
    type = kxElementType::UInt8;
    typeName = "UInt8";
  }
  else if (bits == 32)
  {
    type = kxElementType::Float32;
    typeName = "Float";
  }
  else if (bits != 16)
    throw std::runtime_error("ND2 frames of " + std::to_string(GetCount(attributes, "uiBpcInMemory")) +
                             " bits per component are not read");
  layout.mBytesPerComponent = kxGetElementSize(type);
  const uint64_t packedRow = layout.mWidth * layout.mComponents * layout.mBytesPerComponent;
  // Rows may be padded by up to 4096 bytes: 101 pixels of one 2-byte component pack into 202, and
  // a stored 204 means 2 bytes of padding. A missing length means packed rows.
  layout.mRowBytes = GetCount(attributes, "uiWidthBytes");
  if (layout.mRowBytes == 0)
    layout.mRowBytes = packedRow;
  if (layout.mRowBytes < packedRow || layout.mRowBytes - packedRow > 4096 ||
      layout.GetFrameBytes() > kMaxFrameBytes)
    throw std::runtime_error("the ND2 image attributes give an implausible row length");
  // 0 marks frames to be inflated; a missing value, or one other than 0 and 1, means frames stored
  // as they are.
  const double compression = attributes.GetNumber("eCompression", 2);
  if (compression == 1)
    throw std::runtime_error("ND2 frames in lossy compression are not read");
  layout.mCompressed = compression == 0;
  return type;
}

// Fits the experiment's loops to the `frames` the file holds (the count
// the attributes give when it is not more): a file without loops is a
// sequence in time, one whose acquisition stopped early reads the complete
// steps of its outermost loop.
void FitLoops(std::vector<cLoop>& loops, const kxNd2Value& attributes, uint64_t frames,
              std::vector<std::string>& warnings)
{
  // The smaller count wins: 90 frames found of 100 recorded leave 90 and a warning, and 100 found
  // with 90 recorded leave 90 too.
  const uint64_t sequence = GetCount(attributes, "uiSequenceCount");
  if (sequence > frames)
    warnings.push_back("only " + std::to_string(frames) + " of the " + std::to_string(sequence) +
                       " frames recorded are in the file: its ND2 chunk map lists no more");
  else if (sequence > 0)
    frames = sequence;
  if (frames == 0)
    throw std::runtime_error("the ND2 file holds no frame");
  uint64_t product = 1;
  for (const cLoop& loop : loops)
  {
    // Dividing the limit avoids the overflow that multiplying first could bring. The divisor is at
    // least 1, as the loops collected have counts above 1.
    if (loop.mCount > kMaxLoopFrames / product)
      throw std::runtime_error("the ND2 experiment's loops count implausibly many frames");
    product *= loop.mCount;
  }
  // A file without loops is a sequence in time.
  if (loops.empty() && frames > 1)
  {
    loops.push_back(cLoop{cAxis::Time, frames, 0, {}});
    product = frames;
  }
  if (frames < product)
  {
    // The acquisition stopped early: the outermost loop holds fewer steps.
    cLoop& outer = loops.front();
    // There is a loop to shorten, as frames is at least 1 and product is larger. With 10 time
    // points of 5 planes and 37 frames, inner is 5 and complete is 7; the last 2 frames stay
    // unread.
    const uint64_t inner = product / outer.mCount;
    const uint64_t complete = frames / inner;
    if (complete == 0)
      throw std::runtime_error("the ND2 file holds " + std::to_string(frames) +
                               " frames, fewer than one of its " + AxisName(outer.mAxis));
    warnings.push_back(std::to_string(complete) + " of " + std::to_string(outer.mCount) + " " +
                       AxisName(outer.mAxis) + " are read: the acquisition stopped early, and the ND2 " +
                       "file holds " + std::to_string(frames) + " of the experiment's " +
                       std::to_string(product) + " frames");
    outer.mCount = complete;
    outer.mNames.resize(std::min<size_t>(outer.mNames.size(), complete));
  }
  else if (frames > product)
    warnings.push_back("the frames beyond the experiment's " + std::to_string(product) +
                       " are not read: the ND2 file holds " + std::to_string(frames));
}

// Places the loops, innermost first, on Z, T and the XY positions (their
// count and names); the time loop, null when there is none.
const cLoop* PlaceLoops(const std::vector<cLoop>& loops, kxNd2Layout& layout, kxImageGeometry& geometry,
                        uint64_t& positions, std::vector<std::string>& names)
{
  // The result points into loops, so that vector must stay unchanged while it is used. Without a
  // position loop, positions and names keep the caller's values.
  const cLoop* time = nullptr;
  // The innermost loop advances with each frame, and each outer one steps over all that lies
  // inside it: time 10, positions 3, z 5, outermost first, give strides 15, 5 and 1.
  uint64_t stride = 1;
  for (auto loop = loops.rbegin(); loop != loops.rend(); ++loop)
  {
    if (loop->mAxis == cAxis::Z)
    {
      geometry.mSizeZ = loop->mCount;
      layout.mStrideZ = stride;
      if (std::isfinite(loop->mStep))
        geometry.mVoxelSizeZ = loop->mStep;
    }
    else if (loop->mAxis == cAxis::Time)
    {
      geometry.mSizeT = loop->mCount;
      layout.mStrideT = stride;
      time = &*loop;
    }
    else
    {
      positions = loop->mCount;
      layout.mStrideP = stride;
      names = loop->mNames;
    }
    stride *= loop->mCount;
  }
  return time;
}

// Seconds between time points: the frames' own time stamps first, as the
// loop's period is what was asked, not what happened.
void SetTimeIncrement(const kxNd2Layout& layout, const cLoop* time,
                      const std::vector<double>& frameTimesMs, kxImageGeometry& geometry)
{
  if (time && geometry.mSizeT > 1)
  {
    // Measured at the first position and plane, through the strides PlaceLoops has set. Five
    // points from 0 to 8000 ms span four intervals, hence 2 seconds.
    const uint64_t last = layout.GetFrame(0, geometry.mSizeT - 1, 0);
    double seconds = 0;
    if (last < frameTimesMs.size())
      seconds =
        (frameTimesMs[last] - frameTimesMs[0]) / 1000.0 / static_cast<double>(geometry.mSizeT - 1);
    // Too few stamps leave 0 here, and stamps that do not rise or are not finite fail as well, so
    // the loop's period takes over. If that is no better, the geometry's increment is left
    // untouched.
    if (!std::isfinite(seconds) || seconds <= 0)
      seconds = time->mStep / 1000.0;
    if (std::isfinite(seconds) && seconds > 0)
      geometry.mTimeIncrementSeconds = seconds;
  }
}
} // namespace

kxNd2Layout kxNd2Layout::Read(kxNd2File& file)
{
  kxNd2Value attributes, experiment, frameMetadata, calibration;
  if (!ReadMetadata(file, "ImageAttributes", "!", attributes))
    throw std::runtime_error("the ND2 file has no image attributes");
  // An error here is not caught, unlike those below: the loops decide which frame belongs to which
  // plane, time point and position.
  ReadMetadata(file, "ImageMetadata", "!", experiment);
  std::vector<std::string> warnings;
  // Names, colours and calibration are worth the image without them.
  try
  {
    ReadMetadata(file, "ImageMetadataSeq", "|0!", frameMetadata);
  }
  catch (const std::runtime_error& error)
  {
    warnings.push_back(std::string("channel names and colours are lost: ") + error.what());
  }
  try
  {
    ReadMetadata(file, "ImageCalibration", "|0!", calibration);
  }
  catch (const std::runtime_error& error)
  {
    warnings.push_back(std::string("the pixel size is lost: ") + error.what());
  }
  // Acquisition times of every frame in milliseconds, kept with the metadata.
  std::vector<double> times;
  std::vector<uint8_t> data;
  try
  {
    if (file.ReadChunk("CustomData|AcqTimesCache!", data))
    {
      times.resize(data.size() / sizeof(double));
      std::memcpy(times.data(), data.data(), times.size() * sizeof(double));
    }
  }
  catch (const std::runtime_error&)
  {
    // No warning is added, as SetTimeIncrement can still use the loop's period.
    times.clear();
  }
  const uint64_t frames = file.GetMap().CountFrames();
  kxNd2Layout layout =
    Read(Top(attributes), Top(experiment), Top(frameMetadata), Top(calibration), times, frames);
  for (kxImageDescription& image : layout.mImages)
  {
    image.mGeometry.mFiles = {file.GetPath()};
    // Losses met while reading chunks go ahead of the warnings from FitLoops.
    image.mWarnings.insert(image.mWarnings.begin(), warnings.begin(), warnings.end());
  }
  return layout;
}

kxNd2Layout kxNd2Layout::Read(const kxNd2Value& attributes, const kxNd2Value& experiment,
                              const kxNd2Value& frameMetadata, const kxNd2Value& calibration,
                              const std::vector<double>& frameTimesMs, uint64_t frames)
{
  kxNd2Layout layout;
  std::string typeName;
  const kxElementType type = ReadFrameFormat(attributes, layout, typeName);
  std::vector<cLoop> loops = ReadLoops(experiment);
  std::vector<std::string> warnings;
  FitLoops(loops, attributes, frames, warnings);

  kxImageGeometry geometry;
  geometry.mSizeX = layout.mWidth;
  geometry.mSizeY = layout.mHeight;
  geometry.mSizeC = layout.mComponents;
  geometry.mType = type;
  geometry.mFormat = "Nikon ND2";
  geometry.mChannels = ReadChannels(frameMetadata, layout.mComponents);
  const double pixel = calibration.GetNumber("dCalibration", 0);
  // A missing bValid counts as valid.
  if (std::isfinite(pixel) && pixel > 0 && calibration.GetNumber("bValid", 1) != 0)
    geometry.mVoxelSizeX = geometry.mVoxelSizeY = pixel;
  uint64_t positions = 1;
  std::vector<std::string> names;
  const cLoop* time = PlaceLoops(loops, layout, geometry, positions, names);
  SetTimeIncrement(layout, time, frameTimesMs, geometry);
  for (uint64_t p = 0; p < positions; ++p)
  {
    kxImageDescription image;
    image.mGeometry = geometry;
    image.mImageIndex = static_cast<int64_t>(p);
    image.mName = p < names.size() ? names[p] : "";
    image.mTypeName = typeName;
    image.mWarnings = warnings;
    layout.mImages.push_back(image);
  }
  return layout;
}

// The coordinates are not checked against the sizes. With strides 15, 5 and 1 for time, position
// and z, position 2, t 4, z 1 is frame 10 + 60 + 1 = 71.
uint64_t kxNd2Layout::GetFrame(uint64_t position, uint64_t t, uint64_t z) const
{
  return position * mStrideP + t * mStrideT + z * mStrideZ;
}

// Includes the padding of every row, the last one too; a compressed frame has to inflate to this
// size.
uint64_t kxNd2Layout::GetFrameBytes() const
{
  return mHeight * mRowBytes;
}
