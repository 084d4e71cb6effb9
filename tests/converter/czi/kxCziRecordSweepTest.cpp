// Every bit of the place, size and plane indices of chosen CZI records,
// flipped once in the directory's entry and once in the subblock header's
// copy: each damaged copy of a sample is described and read as the intact
// one is, or its answer says that it is not. No copy changes an image
// without a new warning, claims a restore over wrong pixels, or loses an
// image the intact file converts.

#include "kxCziFormat.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <fstream>
#include <functional>
#include <iostream>
#include <set>
#include <stdexcept>

#include <gtest/gtest.h>

#include "kxConverterProtocol.h"
#include "kxCziTestFile.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVxfTestReader.h"

namespace
{
int32_t GetRecordInt32(const std::string& bytes, uint64_t at)
{
  int32_t value;
  std::memcpy(&value, bytes.substr(at, sizeof(value)).data(), sizeof(value));
  return value;
}

void PutRecordInt32(std::string& bytes, uint64_t at, int32_t value)
{
  bytes.replace(at, sizeof(value), reinterpret_cast<const char*>(&value), sizeof(value));
}

// The byte where dimension `name` of the record copy at `at` begins, 0
// when the copy has none.
uint64_t FindRecordDimension(const std::string& bytes, uint64_t at, const std::string& name)
{
  for (int32_t d = 0; d < GetRecordInt32(bytes, at + 28); ++d)
  {
    const uint64_t dimension = at + 32 + 20 * d;
    if (bytes.compare(dimension, 4, name + std::string(4 - name.size(), '\0')) == 0)
      return dimension;
  }
  return 0;
}

// The start of dimension `name` in the directory's entry of `record`, 0
// when it has none.
int32_t GetRecordStart(const std::string& bytes, const kxCziTestFile::cRecord& record,
                       const std::string& name)
{
  const uint64_t dimension = FindRecordDimension(bytes, record.mEntryAt, name);
  return dimension ? GetRecordInt32(bytes, dimension + 4) : 0;
}

// `bytes` whose directory lists only the records `keep` accepts, in their
// order; the subblocks stay where they are.
std::string KeepRecords(const std::string& bytes, const std::function<bool(uint32_t index)>& keep)
{
  const std::vector<kxCziTestFile::cRecord> records = kxCziTestFile::FindRecords(bytes);
  const uint64_t countAt = kxCziTestFile::FindEntryCount(bytes);
  std::string kept;
  int32_t count = 0;
  for (uint32_t i = 0; i < records.size(); ++i)
    if (keep(i))
    {
      kept += bytes.substr(records[i].mEntryAt, 32 + 20 * records[i].mDimensionCount);
      ++count;
    }
  std::string result = bytes;
  PutRecordInt32(result, countAt, count);
  result.replace(countAt + 128, kept.size(), kept);
  return result;
}

// `bytes` whose directory lists only the first plane's records (Z, C and T
// 0), of every scene.
std::string KeepFirstPlaneRecords(const std::string& bytes)
{
  const std::vector<kxCziTestFile::cRecord> records = kxCziTestFile::FindRecords(bytes);
  return KeepRecords(bytes, [&](uint32_t i) {
    return GetRecordStart(bytes, records[i], "Z") == 0 && GetRecordStart(bytes, records[i], "C") == 0 &&
           GetRecordStart(bytes, records[i], "T") == 0;
  });
}

// Writes `value` over byte `at` of the file at `path`.
void PatchSweptByte(const std::string& path, uint64_t at, char value)
{
  std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
  file.seekp(static_cast<std::streamoff>(at));
  file.put(value);
  if (!file)
    throw std::runtime_error("cannot patch " + path);
}

// What the converter makes of one image: its answer and, where it is read,
// every plane's pixels.
struct cSweptImage
{
  std::string mName;
  // "X Y Z C T TYPE".
  std::string mSizes;
  // The description's and the reading's, each text once.
  std::set<std::string> mWarnings;
  bool mConverts = false;
  std::string mPixels;
};

struct cSweptAnswer
{
  // What Describe threw, "" when it answered.
  std::string mError;
  std::vector<cSweptImage> mImages;
};

// "X Y Z C T".
std::string GetSweptSizes(const kxImageGeometry& g)
{
  return std::to_string(g.mSizeX) + " " + std::to_string(g.mSizeY) + " " + std::to_string(g.mSizeZ) +
         " " + std::to_string(g.mSizeC) + " " + std::to_string(g.mSizeT);
}

// Opens image `index` of `path`, described as `described`, and, when
// `readPixels`, reads every plane of it; whether it opened and read.
bool ReadSweptImage(const std::string& path, int64_t index, const kxImageGeometry& described,
                    bool readPixels, cSweptImage& image)
{
  try
  {
    auto source =
      kxCziFormat::Open(path, index, [&image](const std::string& text) { image.mWarnings.insert(text); });
    const kxImageGeometry& g = source->GetGeometry();
    if (GetSweptSizes(g) != GetSweptSizes(described) || g.mType != described.mType)
      image.mSizes += " opened as " + GetSweptSizes(g);
    if (!readPixels)
      return true;
    const uint64_t planeBytes = g.mSizeX * g.mSizeY * kxGetElementSize(g.mType);
    image.mPixels.resize(planeBytes * g.mSizeZ * g.mSizeC * g.mSizeT);
    char* target = image.mPixels.data();
    for (uint64_t t = 0; t < g.mSizeT; ++t)
      for (uint64_t c = 0; c < g.mSizeC; ++c)
        for (uint64_t z = 0; z < g.mSizeZ; ++z, target += planeBytes)
          source->ReadRows(t, c, z, 0, g.mSizeY, target);
    return true;
  }
  catch (const std::exception& error)
  {
    image.mWarnings.insert(error.what());
    return false;
  }
}

// Every image of `path`. Pixels are read where `intact` (when given) has an
// image of the same sizes: elsewhere the sizes tell already, and a canvas
// grown by damage may be too large to read.
cSweptAnswer ConvertSwept(const std::string& path, const cSweptAnswer* intact)
{
  cSweptAnswer answer;
  std::vector<kxImageDescription> images;
  try
  {
    images = kxCziFormat::Describe(path);
  }
  catch (const std::exception& error)
  {
    answer.mError = error.what();
    return answer;
  }
  for (size_t i = 0; i < images.size(); ++i)
  {
    cSweptImage image;
    image.mName = images[i].mName;
    image.mSizes = GetSweptSizes(images[i].mGeometry) + " " + images[i].mTypeName;
    image.mWarnings.insert(images[i].mWarnings.begin(), images[i].mWarnings.end());
    const bool lost = std::any_of(images[i].mWarnings.begin(), images[i].mWarnings.end(),
                                  kxConverterProtocol::IsLostImageText);
    const bool readPixels =
      !intact || (i < intact->mImages.size() && intact->mImages[i].mSizes == image.mSizes);
    image.mConverts =
      !lost && ReadSweptImage(path, images[i].mImageIndex, images[i].mGeometry, readPixels, image);
    answer.mImages.push_back(image);
  }
  return answer;
}

// How a damaged copy's answer stands to the intact file's, from good to
// bad; a copy takes the worst of its images'.
enum cFlipClass
{
  // Every image of the same name, sizes and pixels.
  kFlipEqual,
  // An image differs, and its answer warns of something the intact one
  // does not.
  kFlipTold,
  // An image differs without a new warning (a canvas grown without one
  // too).
  kFlipSilent,
  // An image differs while a warning claims its place or size restored.
  kFlipRestoredOverWrong,
  // Describe throws, or an image the intact file converts is lost or
  // fails to open or read.
  kFlipRefused,
  kFlipClassCount
};

const char* const kFlipClassNames[kFlipClassCount] = {"equal", "told", "silent",
                                                      "restored over wrong pixels", "refused"};

// Whether an image of `copy` warns of something its intact image does not.
bool HasNewWarning(const cSweptAnswer& intact, const cSweptAnswer& copy)
{
  for (size_t i = 0; i < copy.mImages.size(); ++i)
    for (const std::string& text : copy.mImages[i].mWarnings)
      if (i >= intact.mImages.size() || intact.mImages[i].mWarnings.count(text) == 0)
        return true;
  return false;
}

cFlipClass ClassifyFlip(const cSweptAnswer& intact, const cSweptAnswer& copy)
{
  if (!copy.mError.empty())
    return kFlipRefused;
  const cSweptImage none;
  cFlipClass worst = kFlipEqual;
  for (size_t i = 0; i < std::max(intact.mImages.size(), copy.mImages.size()); ++i)
  {
    const cSweptImage& was = i < intact.mImages.size() ? intact.mImages[i] : none;
    const cSweptImage& is = i < copy.mImages.size() ? copy.mImages[i] : none;
    const auto isNew = [&was](const std::string& text) { return was.mWarnings.count(text) == 0; };
    const auto restores = [](const std::string& text) {
      return text.find("restored") != std::string::npos;
    };
    cFlipClass found = kFlipSilent;
    if (was.mConverts && !is.mConverts)
      found = kFlipRefused;
    else if (is.mName == was.mName && is.mSizes == was.mSizes && is.mConverts == was.mConverts &&
             is.mPixels == was.mPixels)
      found = kFlipEqual;
    else if (std::any_of(is.mWarnings.begin(), is.mWarnings.end(), restores))
      found = kFlipRestoredOverWrong;
    else if (std::any_of(is.mWarnings.begin(), is.mWarnings.end(), isNew))
      found = kFlipTold;
    worst = std::max(worst, found);
  }
  return worst;
}

enum class cRecordSide
{
  kDirectory,
  kHeader
};

// One bit of a record's field.
struct cRecordFlip
{
  uint64_t mAt = 0;
  int mBit = 0;
  // "entry 2 header Z start bit 20".
  std::string mField;
};

// Every bit of the start, size and stored size of each of `dimensions`
// ("XYZ") that record `entry` has, on `side`.
std::vector<cRecordFlip> GetRecordFlips(const std::string& bytes, uint32_t entry, cRecordSide side,
                                        const std::string& dimensions)
{
  static const std::pair<uint64_t, const char*> kFields[] = {
    {4, "start"}, {8, "size"}, {16, "stored size"}};
  const kxCziTestFile::cRecord record = kxCziTestFile::FindRecords(bytes).at(entry);
  const uint64_t at = side == cRecordSide::kDirectory ? record.mEntryAt : record.mHeaderAt;
  std::vector<cRecordFlip> flips;
  for (const char name : dimensions)
    if (const uint64_t dimension = FindRecordDimension(bytes, at, std::string(1, name)))
      for (const auto& [offset, field] : kFields)
        for (uint64_t byte = 0; byte < 4; ++byte)
          for (int bit = 0; bit < 8; ++bit)
            flips.push_back({dimension + offset + byte, bit,
                             "entry " + std::to_string(entry) +
                               (side == cRecordSide::kDirectory ? " directory " : " header ") + name +
                               " " + field + " bit " + std::to_string(8 * byte + bit)});
  return flips;
}

// The sample, or its first plane alone, saved at `path`; its bytes.
std::string SaveSweptSample(const char* sample, bool firstPlane, const std::string& path)
{
  std::string bytes = kxReadWholeTestFile(kxCziTestFile::GetSample(sample));
  if (firstPlane)
    bytes = KeepFirstPlaneRecords(bytes);
  kxCziTestFile::Save(path, bytes);
  return bytes;
}

struct cRecordSweepCase
{
  std::string mName;
  const char* mSample;
  // Whether the directory keeps only the first plane's records.
  bool mFirstPlane;
  // An index into the (kept) directory.
  uint32_t mEntry;
  cRecordSide mSide;
  // The dimensions swept, "XYZ".
  std::string mDimensions;
};

using kxCziRecordSweepTest = testing::TestWithParam<cRecordSweepCase>;

TEST_P(kxCziRecordSweepTest, NoFlipChangesAnImageUntold)
{
  const cRecordSweepCase& row = GetParam();
  if (!kxCziTestFile::HasSample(row.mSample))
    GTEST_SKIP() << "no sample " << row.mSample;
  const std::string path = kxTestSandbox::MakeFolder("sweep") + row.mSample;
  const std::string bytes = SaveSweptSample(row.mSample, row.mFirstPlane, path);
  const cSweptAnswer intact = ConvertSwept(path, nullptr);
  ASSERT_EQ(intact.mError, "");

  std::array<int, kFlipClassCount> counts{};
  // Equal flips whose answer warns all the same.
  int equalWarned = 0;
  std::string faults;
  const std::vector<cRecordFlip> flips = GetRecordFlips(bytes, row.mEntry, row.mSide, row.mDimensions);
  for (const cRecordFlip& flip : flips)
  {
    PatchSweptByte(path, flip.mAt, static_cast<char>(bytes[flip.mAt] ^ (1 << flip.mBit)));
    const cSweptAnswer copy = ConvertSwept(path, &intact);
    PatchSweptByte(path, flip.mAt, bytes[flip.mAt]);
    const cFlipClass found = ClassifyFlip(intact, copy);
    ++counts[found];
    equalWarned += found == kFlipEqual && HasNewWarning(intact, copy);
    if (found >= kFlipSilent)
      faults += std::string("\n  ") + kFlipClassNames[found] + ": " + flip.mField + " (byte " +
                std::to_string(flip.mAt) + " bit " + std::to_string(flip.mBit) + ")";
  }
  std::string line = std::to_string(flips.size()) + " flips:";
  for (int i = 0; i < kFlipClassCount; ++i)
    line += std::string(i ? ", " : " ") + kFlipClassNames[i] + " " + std::to_string(counts[i]) +
            (i == kFlipEqual ? " (" + std::to_string(equalWarned) + " warned)" : "");
  std::cout << row.mName << ": " << line << std::endl;
  RecordProperty("counts", line);
  EXPECT_EQ(counts[kFlipSilent] + counts[kFlipRestoredOverWrong] + counts[kFlipRefused], 0)
    << line << faults;
}

// Each record's rows: its directory entry and its header's copy, a row a
// dimension where the sample's metadata is large (its parse, once for the
// description and once for each image opened, is most of a flip's time),
// so that a row stays well within its time under the sanitizers.
std::vector<cRecordSweepCase> GetRecordSweepCases()
{
  struct cRecords
  {
    const char* mName;
    const char* mSample;
    bool mFirstPlane;
    uint32_t mEntry;
    std::vector<const char*> mGroups;
  };
  const char* const kMosaic = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  const char* const kPlanes = "CellDivision_T3_Z5_CH2_X240_Y170.czi";
  // S3_1Pos: three scenes of 64 x 64 tiles, 12 planes each (Z 3, C 2, T
  // 2): entry 7 (scene TR1, tile M1 of C1), entry 11 (the same tile of Z2
  // C1), entry 306 (M12 of T1 on scene TR2's right edge). Its first plane
  // alone: entry 1 (TR1's M1) and entry 10 (the whole of scene P1, one
  // tile). CellDivision: one 240 x 170 tile in each of 30 planes.
  // DAPI_GFP: one 640 x 640 tile in each of 2 channels.
  const std::vector<const char*> kMosaicRows = {"X", "Y", "Z", "C", "T", "M", "S"};
  const std::vector<const char*> kPlanesRows = {"X", "Y", "Z", "C", "T"};
  const cRecords kRecords[] = {{"MosaicTile", kMosaic, false, 7, kMosaicRows},
                               {"MosaicTileOfAnotherPlane", kMosaic, false, 11, kMosaicRows},
                               {"MosaicEdge", kMosaic, false, 306, kMosaicRows},
                               {"OnePlaneTile", kMosaic, true, 1, kMosaicRows},
                               {"OnePlaneScene", kMosaic, true, 10, kMosaicRows},
                               {"PlanesFirst", kPlanes, false, 1, kPlanesRows},
                               {"PlanesSecond", kPlanes, false, 2, kPlanesRows},
                               {"ChannelsFirst", "DAPI_GFP.czi", false, 0, {"XYCT"}},
                               {"ChannelsSecond", "DAPI_GFP.czi", false, 1, {"XYCT"}}};
  std::vector<cRecordSweepCase> cases;
  for (const cRecords& records : kRecords)
    for (const cRecordSide side : {cRecordSide::kDirectory, cRecordSide::kHeader})
      for (const char* group : records.mGroups)
        cases.push_back({std::string(records.mName) +
                           (side == cRecordSide::kDirectory ? "Directory" : "Header") +
                           (records.mGroups.size() > 1 ? group : ""),
                         records.mSample, records.mFirstPlane, records.mEntry, side, group});
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Records, kxCziRecordSweepTest, testing::ValuesIn(GetRecordSweepCases()),
                         kxTestRowName());

struct cSpreadBoundaryCase
{
  const char* mName;
  bool mFirstPlane;
  uint32_t mEntry;
  // Added to the X start of both copies of the record.
  int32_t mShift;
  const char* mSizes;
  bool mWarns;
};

using kxCziSpreadBoundaryTest = testing::TestWithParam<cSpreadBoundaryCase>;

// A tile moved alike in both of the file's records is where the file says:
// the canvas grows, with a warning exactly where the spread reaches its
// factor.
TEST_P(kxCziSpreadBoundaryTest, WarnsOnlyBeyondTheFactor)
{
  const cSpreadBoundaryCase& row = GetParam();
  const char* const sample = "S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi";
  if (!kxCziTestFile::HasSample(sample))
    GTEST_SKIP();
  const std::string path = kxTestSandbox::MakeFolder("spread") + sample;
  std::string bytes = SaveSweptSample(sample, row.mFirstPlane, path);
  const kxCziTestFile::cRecord record = kxCziTestFile::FindRecords(bytes).at(row.mEntry);
  for (const uint64_t at : {record.mEntryAt, record.mHeaderAt})
  {
    const uint64_t x = FindRecordDimension(bytes, at, "X") + 4;
    PutRecordInt32(bytes, x, GetRecordInt32(bytes, x) + row.mShift);
  }
  kxCziTestFile::Save(path, bytes);
  const cSweptAnswer answer = ConvertSwept(path, nullptr);
  ASSERT_EQ(answer.mError, "");
  ASSERT_EQ(answer.mImages.size(), 3u);
  const cSweptImage& image = answer.mImages[0];
  EXPECT_EQ(image.mSizes, row.mSizes);
  EXPECT_TRUE(image.mConverts);
  EXPECT_EQ(std::count_if(image.mWarnings.begin(), image.mWarnings.end(),
                          kxConverterProtocol::IsTilesFarApartText),
            row.mWarns ? 1 : 0)
    << testing::PrintToString(image.mWarnings);
}

// Scene TR1 of S3_1Pos spans 295 x 122 from x 145, each of its planes ten
// 64 x 64 tiles (40960 pixels); its tile M4 lies at x 376, y 0. Moved
// right by d, the scene spans (295 + d) x 122: twice its plane's tiles at
// d 376.5 when only the first plane's M4 moves (entry 24, the planes then
// apart), four times at d 1048 in the first plane alone (entry 4).
INSTANTIATE_TEST_SUITE_P(
  Boundaries, kxCziSpreadBoundaryTest,
  testing::Values(
    cSpreadBoundaryCase{"JustUnderTwiceWithPlanesApart", false, 24, 376, "671 122 3 2 2 UInt16", false},
    cSpreadBoundaryCase{"JustOverTwiceWithPlanesApart", false, 24, 377, "672 122 3 2 2 UInt16", true},
    cSpreadBoundaryCase{"JustUnderFourTimesInOnePlane", true, 4, 1047, "1342 122 1 1 1 UInt16", false},
    cSpreadBoundaryCase{"JustOverFourTimesInOnePlane", true, 4, 1048, "1343 122 1 1 1 UInt16", true}),
  kxTestRowName());

// A one-tile image whose header puts its tile a pixel from where the
// directory does: no other tile, plane or extent tells which is right, so
// the directory's place stands and the answer says where each of the
// file's two records puts the tile.
TEST(kxCziRecordTieTest, KeepsTheDirectorysPlaceAndSaysTheRecordsDisagree)
{
  const char* const sample = "DAPI_GFP.czi";
  if (!kxCziTestFile::HasSample(sample))
    GTEST_SKIP();
  const std::string folder = kxTestSandbox::MakeFolder("tie");
  std::string bytes =
    KeepRecords(kxReadWholeTestFile(kxCziTestFile::GetSample(sample)), [](uint32_t i) { return i == 0; });
  kxCziTestFile::Save(folder + "intact.czi", bytes);
  const cSweptAnswer intact = ConvertSwept(folder + "intact.czi", nullptr);
  ASSERT_EQ(intact.mImages.size(), 1u);
  ASSERT_EQ(intact.mImages[0].mSizes, "640 640 1 1 1 UInt8");

  const uint64_t x =
    FindRecordDimension(bytes, kxCziTestFile::FindRecords(bytes).at(0).mHeaderAt, "X") + 4;
  PutRecordInt32(bytes, x, GetRecordInt32(bytes, x) + 1);
  kxCziTestFile::Save(folder + "tie.czi", bytes);
  const cSweptAnswer tie = ConvertSwept(folder + "tie.czi", &intact);
  EXPECT_EQ(ClassifyFlip(intact, tie), kFlipEqual);
  ASSERT_EQ(tie.mImages.size(), 1u);
  // One new warning, naming both places.
  std::vector<std::string> added;
  for (const std::string& text : tie.mImages[0].mWarnings)
    if (intact.mImages[0].mWarnings.count(text) == 0)
      added.push_back(text);
  ASSERT_EQ(added.size(), 1u) << testing::PrintToString(added);
  EXPECT_NE(added[0].find("x 0, y 0, 640 x 640"), std::string::npos) << added[0];
  EXPECT_NE(added[0].find("x 1, y 0, 640 x 640"), std::string::npos) << added[0];
  EXPECT_EQ(added[0].find("restored"), std::string::npos) << added[0];
}
} // namespace
