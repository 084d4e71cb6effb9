/*
 * Arranges the files of a numbered series into images with X, Y, Z, C and T positions and serves
 * the result to a table of rows and columns. Setup splits the input name into texts and counters,
 * gives the counters dimensions, then lays the files out either by their counter values (mode 0)
 * or one after another along the entries (mode 1). Both ways end in SetFileSeriesLayouts, which
 * derives the sizes and file maps that the table and the summaries read. An edit of a dimension or
 * entry rebuilds the layout from the file names, so the input has to be set first.
 */
#include "kxFileReaderSeriesAdjustable2Dialog.h"

#include <algorithm>
#include <limits>

#include "kxArgumentException.h"
#include "kxDefaultFileSeriesDelimiters.h"
#include "kxEventLogger.h"
#include "kxFileTools.h"
#include "kxInstalledImpl.h"
#include "kxPreferencesApplication.h"
#include "kxSeriesList.h"
#include "kxSeriesNameTools.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
constexpr uint64_t kLargest = std::numeric_limits<uint64_t>::max();

kxInstalledImpl<kxFileReaderSeriesAdjustable2Dialog> gInstance;

// Turns a highest index into a size without wrapping: 4 gives 5, while the largest 64-bit value
// stays as it is instead of becoming 0.
uint64_t SaturatingIncrement(uint64_t value)
{
  return value == kLargest ? value : value + 1;
}

// Combinations of F values without a file leave an empty layout. Two F counters with two values
// each make four layouts; with files for three combinations the result is 3.
uint64_t CountFilledImages(const std::vector<kxFileSeriesLayout>& layouts)
{
  return static_cast<uint64_t>(std::count_if(
    layouts.begin(), layouts.end(), [](const kxFileSeriesLayout& l) { return !l.empty(); }));
}

// "30 of 30 Files used.  Missing Files!": the files that have a place in the
// layout of all the series' files, and whether places stay without a file.
kxString MakeSummary(uint64_t used, uint64_t files, uint64_t expected)
{
  kxString summary = std::to_string(used) + " of " + std::to_string(files) + " Files used. ";
  if (used < expected)
    summary += " Missing Files!";
  return summary;
}

std::vector<uint64_t> ToIndexList(const std::array<uint64_t, 5>& indices)
{
  return {indices.begin(), indices.end()};
}
} // namespace

kxFileReaderSeriesAdjustable2Dialog::kxFileReaderSeriesAdjustable2Dialog() = default;

kxFileReaderSeriesAdjustable2Dialog::~kxFileReaderSeriesAdjustable2Dialog() = default;

bool kxFileReaderSeriesAdjustable2Dialog::Execute()
{
  return false;
}

void kxFileReaderSeriesAdjustable2Dialog::UpdateView()
{
}

kxMousePointer* kxFileReaderSeriesAdjustable2Dialog::GetMousePointer()
{
  return nullptr;
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetNumberOfColumns()
{
  return mSizes[4];
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetColumnLabel(int32_t column)
{
  // Widened before the addition, as 2147483647 plus 1 would overflow in int32_t.
  return "T " + std::to_string(static_cast<int64_t>(column) + 1);
}

// The Z positions of one C position are kept together: row = c * sizeZ + z. GetRowLabel,
// GetCellFileName and IsAlternateRow undo this by division and remainder, so the order can only be
// changed in all of them together.
uint64_t kxFileReaderSeriesAdjustable2Dialog::GetNumberOfRows()
{
  return kxMultiplySaturated(mSizes[2], mSizes[3]);
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetRowLabel(uint32_t row)
{
  const uint64_t sizeZ = mSizes[2];
  if (sizeZ == 0)
    return kxString();
  // With five Z positions row 5 reads "Z 1 - C 2" and row 7 just "Z 3": C is named only where its
  // group of rows begins.
  kxString label = "Z " + std::to_string(row % sizeZ + 1);
  if (row % sizeZ == 0)
    label += " - C " + std::to_string(row / sizeZ + 1);
  return label;
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetCellFileName(uint32_t row, uint32_t column)
{
  const uint64_t sizeZ = mSizes[2];
  if (sizeZ == 0)
    return kxString();
  const kxString path = GetFileNameAt(row % sizeZ, row / sizeZ, column);
  return path.empty() ? path : kxFileTools::GetFileName(path);
}

bool kxFileReaderSeriesAdjustable2Dialog::IsAlternateRow(uint32_t row, uint32_t)
{
  const uint64_t sizeZ = mSizes[2];
  return sizeZ != 0 && (row / sizeZ) % 2 == 1;
}

kxFileReaderSeriesAdjustable2Dialog* kxFileReaderSeriesAdjustable2Dialog::GetInstance()
{
  if (!gInstance.Find())
    gInstance.Replace(new kxFileReaderSeriesAdjustable2Dialog());
  return gInstance.Find();
}

void kxFileReaderSeriesAdjustable2Dialog::SetInstance(kxFileReaderSeriesAdjustable2Dialog* instance)
{
  gInstance.Replace(instance);
}

void kxFileReaderSeriesAdjustable2Dialog::DeleteInstance()
{
  SetInstance(nullptr);
}

void kxFileReaderSeriesAdjustable2Dialog::SetInputFile(const kxString& path,
                                                       kxFileReaderSeriesFileCheck* fileCheck)
{
  const kxSeriesList series(path, fileCheck, 0);
  Setup(path, series.GetFileNames());
}

void kxFileReaderSeriesAdjustable2Dialog::SetInputFileAndSeries(const kxString& path,
                                                                const std::set<kxString>& fileNames)
{
  Setup(path, fileNames);
}

// The order matters: guessing needs the tokens of the input name, the leftover counters need the
// ranges, and the layout needs the finished dimensions. The entries follow because their sizes are
// read from that layout.
void kxFileReaderSeriesAdjustable2Dialog::Setup(const kxString& path, const std::set<kxString>& fileNames)
{
  mInputFile = path;
  mFileNames = fileNames;
  kxTokenizeFileName(mInputFile, mInputTexts, mInputCounters);
  mCounterRanges = ComputeCounterRanges();
  GuessCounterDimensions();
  AssignRemainingDimensions(mCounterRanges);
  mLayoutMode = 0;
  StoreLayoutWithDelimiter();
  mEntries = kxMakeSeriesDimensionEntries(mCounterDimensions, mLayouts, mSizes);
  // Taken from the layout by counters, before a switch to sequence replaces it. Ten files whose
  // only counter, as Z, spans 1 to 21 expect 21 places, more than twice ten, and count as too many
  // missing; a span of 20 does not.
  const uint64_t expected = GetExpectedFileCount();
  const uint64_t files = mFileNames.size();
  mTooManyMissingFiles = expected > kxMultiplySaturated(2, files);
  // Files stay where their counters put them, positions without a file stay
  // empty: laid out in sequence instead, every file after a gap would take
  // the place of another. Only counters that do not tell two files apart
  // (names without digits aside, which have one place for all) or far too
  // many gaps lay the files out in sequence.
  const bool apart = mInputCounters.empty() || CountPlacedFiles() == files;
  if (mTooManyMissingFiles || !apart)
  {
    mLayoutMode = 1;
    if (!apart)
      WidenFirstEntry(files);
    StoreLayoutWithoutDelimiter();
    // The new layout has other sizes, so the entries are read again. Ten files spread over 100 Z
    // positions first give a Z entry of 100; in sequence they fill ten, and the entry becomes 10.
    mEntries = kxMakeSeriesDimensionEntries(mCounterDimensions, mLayouts, mSizes);
  }
}

kxFileReaderSeriesAdjustable2Dialog::cArrangement kxFileReaderSeriesAdjustable2Dialog::GetArrangement()
  const
{
  return {mLayoutMode, mCounterDimensions, mEntries};
}

// Replays an arrangement on the series now loaded. One made for another number of counters is
// ignored, since dimensions belong to counters by position.
void kxFileReaderSeriesAdjustable2Dialog::SetArrangement(const cArrangement& arrangement)
{
  if (arrangement.mCounterDimensions.size() != mCounterDimensions.size())
    return;
  mCounterDimensions = arrangement.mCounterDimensions;
  mEntries = arrangement.mEntries;
  // A series that Setup found to have too many gaps stays in sequence even if the arrangement asks
  // for the layout by counters; the arrangement's own entries then decide the places.
  mLayoutMode = arrangement.mLayoutMode == 0 && !mTooManyMissingFiles ? 0 : 1;
  if (mLayoutMode == 0)
    StoreLayoutWithDelimiter();
  else
    StoreLayoutWithoutDelimiter();
}

// Compares the end of the text before each counter with the delimiter lists, where a stored
// preference takes precedence over the built-in list. The lists are tried in index order and the
// first match decides; counters without a match stay None for AssignRemainingDimensions.
void kxFileReaderSeriesAdjustable2Dialog::GuessCounterDimensions()
{
  const kxSectionContainer* preferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
  const kxDefaultFileSeriesDelimiters defaults;
  std::vector<std::vector<kxString>> delimiters;
  for (const auto& [index, list] : defaults.GetDelimiters())
  {
    const kxString key = kxDefaultFileSeriesDelimiters::GetPreferenceKey(index);
    const bool stored = preferences && preferences->HasParameter("FileLoading", key);
    delimiters.push_back(
      kxReadFileSeriesDelimiterList(stored ? preferences->GetParameter("FileLoading", key) : list));
  }

  mCounterDimensions.assign(mInputCounters.size(), kSeriesDimensionNone);
  for (size_t counter = 0; counter < mInputCounters.size(); ++counter)
  {
    const kxString token = kxToUpper(mInputTexts[counter]);
    for (size_t index = 0;
         index < delimiters.size() && mCounterDimensions[counter] == kSeriesDimensionNone; ++index)
    {
      // Relies on consecutive dimension codes in the order of the lists: index 2 is X plus 2.
      const kxSeriesDimension dimension = static_cast<kxSeriesDimension>(index) + kSeriesDimensionX;
      // Without tiling a counter after "_X" finds no match in the other built-in lists, and
      // AssignRemainingDimensions may give it Z, T or C.
      if (!mTilingXYEnabled && (dimension == kSeriesDimensionX || dimension == kSeriesDimensionY))
        continue;
      for (const kxString& delimiter : delimiters[index])
        if (kxEndsWith(token, delimiter))
        {
          mCounterDimensions[counter] = dimension;
          break;
        }
    }
  }
}

std::vector<uint64_t> kxFileReaderSeriesAdjustable2Dialog::GetCounterRanges() const
{
  return mCounterRanges;
}

// Yields spans, not numbers of distinct values: counters 3, 4 and 7 give 7 - 3 + 1 = 5. Files are
// compared by counter position; positions beyond those of the input name are ignored.
std::vector<uint64_t> kxFileReaderSeriesAdjustable2Dialog::ComputeCounterRanges() const
{
  const size_t count = mInputCounters.size();
  std::vector<uint64_t> minimum(count, kLargest);
  std::vector<uint64_t> maximum(count, 0);
  std::vector<bool> seen(count, false);
  std::vector<kxString> texts;
  std::vector<uint64_t> counters;
  for (const kxString& path : mFileNames)
  {
    kxTokenizeFileName(path, texts, counters);
    for (size_t j = 0; j < count && j < counters.size(); ++j)
    {
      minimum[j] = std::min(minimum[j], counters[j]);
      maximum[j] = std::max(maximum[j], counters[j]);
      seen[j] = true;
    }
  }
  // A position seen in no file stays 0. Its minimum is still the largest value, so the subtraction
  // would wrap to 1 and report a range of 2.
  std::vector<uint64_t> ranges(count, 0);
  for (size_t j = 0; j < count; ++j)
    if (seen[j])
      ranges[j] = SaturatingIncrement(maximum[j] - minimum[j]);
  return ranges;
}

// Hands unused dimensions to the counters that no delimiter identified, widest range first. They
// are taken from the end of the free list, so the preference is Z, T, C and, with tiling, Y and X.
// With ranges 4 and 20 and nothing guessed, the second counter becomes Z and the first T; counters
// left when the list runs out stay None.
void kxFileReaderSeriesAdjustable2Dialog::AssignRemainingDimensions(const std::vector<uint64_t>& ranges)
{
  const std::set<kxSeriesDimension> used(mCounterDimensions.begin(), mCounterDimensions.end());
  std::vector<kxSeriesDimension> free;
  for (kxSeriesDimension dimension :
       {kSeriesDimensionX, kSeriesDimensionY, kSeriesDimensionC, kSeriesDimensionT, kSeriesDimensionZ})
  {
    const bool axisXY = dimension == kSeriesDimensionX || dimension == kSeriesDimensionY;
    if (!used.count(dimension) && (!axisXY || mTilingXYEnabled))
      free.push_back(dimension);
  }
  std::vector<size_t> positions(mCounterDimensions.size());
  for (size_t i = 0; i < positions.size(); ++i)
    positions[i] = i;
  auto rangeOf = [&ranges](size_t i) { return i < ranges.size() ? ranges[i] : 0; };
  // Sorted ascending and walked backwards: of two counters with equal ranges the later one in the
  // name is served first.
  std::stable_sort(positions.begin(), positions.end(),
                   [&rangeOf](size_t a, size_t b) { return rangeOf(a) < rangeOf(b); });
  for (auto position = positions.rbegin(); position != positions.rend() && !free.empty(); ++position)
  {
    if (mCounterDimensions[*position] != kSeriesDimensionNone)
      continue;
    mCounterDimensions[*position] = free.back();
    free.pop_back();
  }
}

void kxFileReaderSeriesAdjustable2Dialog::StoreLayoutWithDelimiter()
{
  SetFileSeriesLayouts(BuildLayoutWithDelimiter(mFileNames, mCounterDimensions));
}

void kxFileReaderSeriesAdjustable2Dialog::StoreLayoutWithoutDelimiter()
{
  SetFileSeriesLayouts(BuildLayoutWithoutDelimiter(mFileNames, mEntries));
}

// Counters already assigned keep their dimensions, so the flag has to be set before the input file
// to influence the guess. It also changes the meaning of the choice numbers.
void kxFileReaderSeriesAdjustable2Dialog::SetTilingXYEnabled(bool enabled)
{
  if (enabled == mTilingXYEnabled)
    return;
  mTilingXYEnabled = enabled;
  UpdateView();
}

bool kxFileReaderSeriesAdjustable2Dialog::IsTilingXYEnabled() const
{
  return mTilingXYEnabled;
}

void kxFileReaderSeriesAdjustable2Dialog::SetVoxelSizeEnabled(bool enabled)
{
  mVoxelSizeEnabled = enabled;
}

bool kxFileReaderSeriesAdjustable2Dialog::IsVoxelSizeEnabled() const
{
  return mVoxelSizeEnabled;
}

void kxFileReaderSeriesAdjustable2Dialog::SetVoxelSize(const std::vector<double>& voxelSize)
{
  if (voxelSize.size() != 3)
    throw kxArgumentException(
      "kxFileReaderSeriesAdjustable2Dialog::SetVoxelSize: three values expected, got " +
      std::to_string(voxelSize.size()));
  std::copy(voxelSize.begin(), voxelSize.end(), mVoxelSize.begin());
  UpdateView();
}

std::vector<double> kxFileReaderSeriesAdjustable2Dialog::GetVoxelSizeVector() const
{
  return {mVoxelSize.begin(), mVoxelSize.end()};
}

void kxFileReaderSeriesAdjustable2Dialog::SetVoxelSizeAxis(uint32_t axis, double value)
{
  if (axis >= mVoxelSize.size())
    throw kxArgumentException("kxFileReaderSeriesAdjustable2Dialog::SetVoxelSizeAxis: axis " +
                              std::to_string(axis) + " out of range");
  mVoxelSize[axis] = value;
}

double kxFileReaderSeriesAdjustable2Dialog::GetVoxelSize(uint32_t axis) const
{
  if (axis >= mVoxelSize.size())
    throw kxArgumentException("kxFileReaderSeriesAdjustable2Dialog::GetVoxelSize: axis " +
                              std::to_string(axis) + " out of range");
  return mVoxelSize[axis];
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetNumberOfCounters() const
{
  return mInputCounters.size();
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetNameToken(uint64_t index) const
{
  return index < mInputTexts.size() ? mInputTexts[index] : kxString();
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetCounterText(uint64_t index) const
{
  return index < mInputCounters.size() ? std::to_string(mInputCounters[index]) : kxString();
}

void kxFileReaderSeriesAdjustable2Dialog::CheckCounterIndex(uint64_t index, const char* operation) const
{
  if (index >= mCounterDimensions.size())
    throw kxArgumentException(kxString("kxFileReaderSeriesAdjustable2Dialog::") + operation +
                              ": counter " + std::to_string(index) + " out of range");
}

kxSeriesDimension kxFileReaderSeriesAdjustable2Dialog::GetCounterDimension(uint64_t index) const
{
  CheckCounterIndex(index, "GetCounterDimension");
  return mCounterDimensions[index];
}

int32_t kxFileReaderSeriesAdjustable2Dialog::GetCounterDimensionChoice(uint64_t index) const
{
  CheckCounterIndex(index, "GetCounterDimensionChoice");
  return DimensionToChoice(mCounterDimensions[index]);
}

void kxFileReaderSeriesAdjustable2Dialog::SetCounterDimensionChoice(uint64_t index, int32_t choice)
{
  SetCounterDimension(index, ChoiceToDimension(choice));
  UpdateView();
}

void kxFileReaderSeriesAdjustable2Dialog::SetCounterDimension(uint64_t index, kxSeriesDimension dimension)
{
  // Releases the previous holder of an axis first: giving Z to counter 1 sets a counter 0 that had
  // Z to None. F may be held by several counters, because their values combine into one image
  // number.
  if (dimension != kSeriesDimensionNone && dimension != kSeriesDimensionF)
    std::replace(mCounterDimensions.begin(), mCounterDimensions.end(), dimension, kSeriesDimensionNone);
  if (index < mCounterDimensions.size())
    mCounterDimensions[index] = dimension;
  StoreLayoutWithDelimiter();
}

void kxFileReaderSeriesAdjustable2Dialog::UseLayoutWithDelimiter()
{
  mLayoutMode = 0;
  StoreLayoutWithDelimiter();
  UpdateView();
}

bool kxFileReaderSeriesAdjustable2Dialog::IsLayoutWithDelimiter() const
{
  return mLayoutMode == 0;
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetSummaryWithDelimiter() const
{
  return MakeSummary(CountPlacedFiles(), mFileNames.size(), GetExpectedFileCount());
}

bool kxFileReaderSeriesAdjustable2Dialog::HasTooManyMissingFiles() const
{
  return mTooManyMissingFiles;
}

bool kxFileReaderSeriesAdjustable2Dialog::IsEntryIndexValid(uint64_t index) const
{
  return index < mEntries.size();
}

int32_t kxFileReaderSeriesAdjustable2Dialog::GetEntryDimensionChoice(uint64_t index) const
{
  return IsEntryIndexValid(index) ? DimensionToChoice(mEntries[index].mDimension) : 0;
}

bool kxFileReaderSeriesAdjustable2Dialog::IsEntryDimensionSet(uint64_t index) const
{
  return IsEntryIndexValid(index) && mEntries[index].mDimension != kSeriesDimensionNone;
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetEntrySize(uint64_t index) const
{
  return IsEntryIndexValid(index) ? mEntries[index].mSize : 1;
}

void kxFileReaderSeriesAdjustable2Dialog::SetEntryDimension(uint64_t index, int32_t choice)
{
  if (!IsEntryIndexValid(index))
    return;
  const kxSeriesDimension dimension = ChoiceToDimension(choice);
  if (mEntries[index].mDimension == dimension)
    return;
  // Takes the axis away from the other entries, since the layout keeps one index per axis and two
  // entries would advance the same one. F entries each have a digit of their own.
  if (dimension != kSeriesDimensionF)
    for (kxSeriesDimensionEntry& entry : mEntries)
      if (entry.mDimension == dimension)
        entry.mDimension = kSeriesDimensionNone;
  mEntries[index].mDimension = dimension;
  StoreLayoutWithoutDelimiter();
  UpdateView();
}

void kxFileReaderSeriesAdjustable2Dialog::SetEntrySize(uint64_t index, uint64_t size)
{
  if (!IsEntryIndexValid(index))
    return;
  mEntries[index].mSize = size;
  StoreLayoutWithoutDelimiter();
  UpdateView();
}

void kxFileReaderSeriesAdjustable2Dialog::UseLayoutWithoutDelimiter()
{
  mLayoutMode = 1;
  StoreLayoutWithoutDelimiter();
  UpdateView();
}

bool kxFileReaderSeriesAdjustable2Dialog::IsLayoutWithoutDelimiter() const
{
  return mLayoutMode == 1;
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetSummaryWithoutDelimiter() const
{
  // The places offered are the product of the set entries: Z 3 and T 4 make 12, so ten files read
  // "10 of 10 Files used.  Missing Files!".
  uint64_t expected = 1;
  for (const kxSeriesDimensionEntry& entry : mEntries)
    if (entry.mDimension != kSeriesDimensionNone)
      expected = kxMultiplySaturated(expected, entry.mSize);
  return MakeSummary(CountPlacedFiles(), mFileNames.size(), expected);
}

const std::vector<kxFileSeriesLayout>& kxFileReaderSeriesAdjustable2Dialog::GetFileSeriesLayouts() const
{
  return mLayouts;
}

// Replaces layouts, sizes and file maps together; assigning mLayouts alone would leave the table
// and the summaries on the previous arrangement.
void kxFileReaderSeriesAdjustable2Dialog::SetFileSeriesLayouts(
  const std::vector<kxFileSeriesLayout>& layouts)
{
  mLayouts = layouts;
  mSizes = GetLayoutSizes(mLayouts);
  mLayoutFiles = GetLayoutFileMaps(mLayouts);
}

const kxFileReaderSeriesAdjustable2Dialog::cSizes& kxFileReaderSeriesAdjustable2Dialog::GetSizes() const
{
  return mSizes;
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetSizeZ() const
{
  return mSizes[2];
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetSizeC() const
{
  return mSizes[3];
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetSizeT() const
{
  return mSizes[4];
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetNumberOfFiles() const
{
  return mFileNames.size();
}

// Looks only at X 0 and Y 0 of the first image, so a file placed at another X or Y has no cell in
// the table.
kxString kxFileReaderSeriesAdjustable2Dialog::GetFileNameAt(uint64_t z, uint64_t c, uint64_t t) const
{
  if (mLayoutFiles.empty())
    return kxString();
  const auto found = mLayoutFiles.front().find({0, 0, z, c, t});
  return found == mLayoutFiles.front().end() ? kxString() : found->second;
}

const kxString& kxFileReaderSeriesAdjustable2Dialog::GetInputFile() const
{
  return mInputFile;
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetTitle() const
{
  return "Series Reading Sequence - " + mInputFile;
}

bool kxFileReaderSeriesAdjustable2Dialog::IsFileTableEnabled() const
{
  return true;
}

bool kxFileReaderSeriesAdjustable2Dialog::CanAccept() const
{
  return true;
}

bool kxFileReaderSeriesAdjustable2Dialog::CanReject() const
{
  return true;
}

void kxFileReaderSeriesAdjustable2Dialog::LogAdjustments() const
{
  kxString text;
  if (mVoxelSizeEnabled)
    text = "VoxelSize=" + kxToString(mVoxelSize[0], 3) + "," + kxToString(mVoxelSize[1], 3) + "," +
           kxToString(mVoxelSize[2], 3) + ";";
  text += IsLayoutWithDelimiter() ? GetLayoutWithDelimiterText() : GetLayoutWithoutDelimiterText();
  text += ";InputFilePath=" + mInputFile;
  kxEventLogger::LogEvent("FileSeriesAdjustments", kxEventLogger::EventCustom, text);
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetLayoutWithDelimiterText() const
{
  kxStringList names;
  for (kxSeriesDimension dimension : mCounterDimensions)
    names.push_back(kxDimensionName(dimension));
  return "LayoutWithDelimiter=" + kxJoin(names, ",");
}

kxString kxFileReaderSeriesAdjustable2Dialog::GetLayoutWithoutDelimiterText() const
{
  kxStringList entries;
  for (const kxSeriesDimensionEntry& entry : mEntries)
    entries.push_back(kxDimensionName(entry.mDimension) + ":" + std::to_string(entry.mSize));
  return "LayoutWithoutDelimiter=" + kxJoin(entries, ",");
}

// With tiling the choice is the dimension code itself; without it X and Y are not offered and 1 to
// 4 stand for Z, C, T and F. Unknown numbers become None. DimensionToChoice is the inverse and has
// to change along with this.
kxSeriesDimension kxFileReaderSeriesAdjustable2Dialog::ChoiceToDimension(int32_t choice) const
{
  if (mTilingXYEnabled)
    return choice >= kSeriesDimensionNone && choice <= kSeriesDimensionF ? choice : kSeriesDimensionNone;
  switch (choice)
  {
  case 1:
    return kSeriesDimensionZ;
  case 2:
    return kSeriesDimensionC;
  case 3:
    return kSeriesDimensionT;
  case 4:
    return kSeriesDimensionF;
  default:
    return kSeriesDimensionNone;
  }
}

int32_t kxFileReaderSeriesAdjustable2Dialog::DimensionToChoice(kxSeriesDimension dimension) const
{
  if (mTilingXYEnabled)
    return dimension >= kSeriesDimensionNone && dimension <= kSeriesDimensionF ? dimension : 0;
  switch (dimension)
  {
  case kSeriesDimensionZ:
    return 1;
  case kSeriesDimensionC:
    return 2;
  case kSeriesDimensionT:
    return 3;
  case kSeriesDimensionF:
    return 4;
  default:
    return 0;
  }
}

// Makes room for the files in sequence by enlarging the first set entry, the one that advances
// last. With ten files and the entries C 1 and Z 3, inner is 3 and C becomes 10 / 3 + 1 = 4, which
// gives 12 places. The size is never reduced.
void kxFileReaderSeriesAdjustable2Dialog::WidenFirstEntry(uint64_t files)
{
  const auto first = std::find_if(mEntries.begin(), mEntries.end(), [](const kxSeriesDimensionEntry& e) {
    return e.mDimension != kSeriesDimensionNone;
  });
  if (first == mEntries.end())
    return;
  uint64_t inner = 1;
  for (auto entry = std::next(first); entry != mEntries.end(); ++entry)
    if (entry->mDimension != kSeriesDimensionNone)
      inner = kxMultiplySaturated(inner, std::max<uint64_t>(entry->mSize, 1));
  // Rounds up without adding to files first, since files + inner - 1 could overflow for a very
  // large inner. Zero sizes counted as 1 above, which keeps the divisor from being 0.
  first->mSize = std::max(first->mSize, files / inner + (files % inner != 0));
}

// Counts occupied positions, not files: two files with the same indices in an image share one map
// key and count once. Setup compares the result with the number of files to learn whether the
// counters tell them apart.
uint64_t kxFileReaderSeriesAdjustable2Dialog::CountPlacedFiles() const
{
  uint64_t placed = 0;
  for (const cFileMap& map : mLayoutFiles)
    placed += map.size();
  return placed;
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetExpectedFileCount() const
{
  return GetExpectedFileCount(mCounterDimensions, mLayouts, mSizes);
}

// The first pass collects the smallest value per axis and the values of each F counter; the second
// turns each name into indices and an image number. The minimum is common to all images: with Z
// counters 1 to 3 in one image and 2 to 4 in another, the second gets indices 1 to 3, so equal
// counters keep equal positions.
std::vector<kxFileSeriesLayout> kxFileReaderSeriesAdjustable2Dialog::BuildLayoutWithDelimiter(
  const std::set<kxString>& fileNames, const std::vector<kxSeriesDimension>& counterDimensions)
{
  // A name may have more counters than there are dimensions; the extra ones count as None and do
  // not influence the place.
  auto dimensionAt = [&counterDimensions](size_t position) {
    return position < counterDimensions.size() ? counterDimensions[position] : kSeriesDimensionNone;
  };
  // The k-th F counter of the name uses slot k.
  std::vector<size_t> slotOfPosition(counterDimensions.size(), 0);
  size_t slots = 0;
  for (size_t position = 0; position < counterDimensions.size(); ++position)
    if (counterDimensions[position] == kSeriesDimensionF)
      slotOfPosition[position] = slots++;

  std::array<uint64_t, 5> minimum;
  minimum.fill(kLargest);
  std::vector<std::set<uint64_t>> splitValues(slots);
  // The counters of every file in the order of fileNames, read once for both
  // passes.
  std::vector<std::vector<uint64_t>> fileCounters;
  fileCounters.reserve(fileNames.size());
  std::vector<kxString> texts;
  for (const kxString& path : fileNames)
  {
    std::vector<uint64_t>& counters = fileCounters.emplace_back();
    kxTokenizeFileName(path, texts, counters);
    for (size_t position = 0; position < counters.size(); ++position)
    {
      const kxSeriesDimension dimension = dimensionAt(position);
      if (kxIsAxisDimension(dimension))
      {
        uint64_t& axisMinimum = minimum[kxDimensionIndex(dimension)];
        axisMinimum = std::min(axisMinimum, counters[position]);
      }
      else if (dimension == kSeriesDimensionF)
        splitValues[slotOfPosition[position]].insert(counters[position]);
    }
  }

  std::vector<std::vector<uint64_t>> ranked;
  // Each stride is the number of images spanned by the F counters before its slot, and the last
  // element is the total. Values {1, 3} and {5, 7, 9} give strides 1, 2 and 6, thus six images; a
  // name with 3 and 9 has ranks 1 and 2 and goes to image 1 * 1 + 2 * 2 = 5.
  std::vector<uint64_t> strides{1};
  for (const std::set<uint64_t>& values : splitValues)
  {
    ranked.emplace_back(values.begin(), values.end());
    strides.push_back(kxMultiplySaturated(strides.back(), values.size()));
  }
  // Without files an F counter has no value; image 0 still exists.
  std::vector<kxFileSeriesLayout> layouts(std::max<uint64_t>(strides.back(), 1));

  auto fileCounter = fileCounters.begin();
  for (const kxString& path : fileNames)
  {
    const std::vector<uint64_t>& counters = *fileCounter++;
    // A counter that the name lacks leaves its index at 0, and a missing F counter adds nothing to
    // the image number.
    std::array<uint64_t, 5> indices{};
    uint64_t image = 0;
    for (size_t position = 0; position < counters.size(); ++position)
    {
      const kxSeriesDimension dimension = dimensionAt(position);
      if (kxIsAxisDimension(dimension))
      {
        const uint32_t axis = kxDimensionIndex(dimension);
        // Cannot go below 0, as the first pass included this counter in the minimum. If two
        // counters share an axis, the later one in the name decides.
        indices[axis] = counters[position] - minimum[axis];
      }
      else if (dimension == kSeriesDimensionF)
      {
        const size_t slot = slotOfPosition[position];
        const auto& values = ranked[slot];
        const uint64_t rank = static_cast<uint64_t>(
          std::lower_bound(values.begin(), values.end(), counters[position]) - values.begin());
        image += rank * strides[slot];
      }
    }
    if (image < layouts.size())
      layouts[image][path] = ToIndexList(indices);
  }
  return layouts;
}

// Works like an odometer whose last entry turns fastest. With the entries Z 2 and T 3 the sorted
// files go to Z0 T0, Z0 T1, Z0 T2, Z1 T0 and so on, six places in all.
std::vector<kxFileSeriesLayout> kxFileReaderSeriesAdjustable2Dialog::BuildLayoutWithoutDelimiter(
  const std::set<kxString>& fileNames, const std::vector<kxSeriesDimensionEntry>& entries)
{
  std::vector<kxTokenizedFileName> files(fileNames.begin(), fileNames.end());
  std::sort(files.begin(), files.end());

  // The F entries are the digits of the image number, the first one the
  // least significant. Images are kept by their digits, most significant
  // first, so that only images holding a file exist: the product of the
  // user's sizes may be far beyond the files, or beyond 64 bits.
  std::vector<size_t> slotOfEntry(entries.size(), 0);
  size_t slots = 0;
  for (size_t e = 0; e < entries.size(); ++e)
    if (entries[e].mDimension == kSeriesDimensionF)
      slotOfEntry[e] = slots++;
  std::map<std::vector<uint64_t>, kxFileSeriesLayout> images;

  std::array<uint64_t, 5> indices{};
  std::vector<uint64_t> digits(slots, 0);
  for (const kxTokenizedFileName& file : files)
  {
    // The digits are reversed so that the map sorts by image number: digits {1, 0} get the key {0,
    // 1}, which comes before {1, 0} for digits {0, 1}.
    images[std::vector<uint64_t>(digits.rbegin(), digits.rend())][file.mPath] = ToIndexList(indices);

    bool advanced = false;
    for (size_t e = entries.size(); e-- > 0 && !advanced;)
    {
      const kxSeriesDimensionEntry& entry = entries[e];
      if (!kxIsAxisDimension(entry.mDimension) && entry.mDimension != kSeriesDimensionF)
        continue;
      uint64_t& counter = entry.mDimension == kSeriesDimensionF
                            ? digits[slotOfEntry[e]]
                            : indices[kxDimensionIndex(entry.mDimension)];
      // Sizes 0 and 1 both leave the counter at 0 and pass the step on to the entry before.
      if (counter + 1 < entry.mSize)
      {
        ++counter;
        advanced = true;
      }
      else
        counter = 0;
    }
    // The last place is taken, and going on would start again at the first one. Files left over
    // get no place and lower the used number in the summary.
    if (!advanced)
      break;
  }

  std::vector<kxFileSeriesLayout> layouts;
  layouts.reserve(std::max<size_t>(images.size(), 1));
  for (auto& image : images)
    layouts.push_back(std::move(image.second));
  // Without files image 0 still exists.
  if (layouts.empty())
    layouts.emplace_back();
  return layouts;
}

kxFileReaderSeriesAdjustable2Dialog::cSizes kxFileReaderSeriesAdjustable2Dialog::GetLayoutSizes(
  const std::vector<kxFileSeriesLayout>& layouts)
{
  cSizes sizes{1, 1, 1, 1, 1};
  if (layouts.empty())
    return sizes;
  // Only the first image is measured, and gaps count: Z indices 0, 1 and 4 make a size of 5.
  for (const auto& [path, indices] : layouts.front())
    for (size_t axis = 0; axis < sizes.size() && axis < indices.size(); ++axis)
      sizes[axis] = std::max(sizes[axis], SaturatingIncrement(indices[axis]));
  return sizes;
}

std::vector<kxFileReaderSeriesAdjustable2Dialog::cFileMap>
kxFileReaderSeriesAdjustable2Dialog::GetLayoutFileMaps(const std::vector<kxFileSeriesLayout>& layouts)
{
  std::vector<cFileMap> maps;
  maps.reserve(layouts.size());
  for (const kxFileSeriesLayout& layout : layouts)
  {
    cFileMap& map = maps.emplace_back();
    for (const auto& [path, indices] : layout)
    {
      std::array<uint64_t, 5> key{};
      std::copy_n(indices.begin(), std::min<size_t>(indices.size(), key.size()), key.begin());
      map[key] = path;
    }
  }
  return maps;
}

uint64_t kxFileReaderSeriesAdjustable2Dialog::GetExpectedFileCount(
  const std::vector<kxSeriesDimension>& counterDimensions, const std::vector<kxFileSeriesLayout>& layouts,
  const cSizes& sizes)
{
  // The set counts F once even if several counters hold it, because the filled images already
  // cover their combinations. Z 5 and T 4 with three filled images expect 5 * 4 * 3 = 60 files.
  const std::set<kxSeriesDimension> dimensions(counterDimensions.begin(), counterDimensions.end());
  uint64_t expected = 1;
  for (kxSeriesDimension dimension : dimensions)
    if (dimension == kSeriesDimensionF)
      expected = kxMultiplySaturated(expected, CountFilledImages(layouts));
    else if (kxIsAxisDimension(dimension))
      expected = kxMultiplySaturated(expected, sizes[kxDimensionIndex(dimension)]);
  return expected;
}

// Entries follow the order of the counters in the name, so that in sequence the last counter with
// a dimension varies fastest. Counters set to None are left out.
std::vector<kxSeriesDimensionEntry> kxMakeSeriesDimensionEntries(
  const std::vector<kxSeriesDimension>& counterDimensions, const std::vector<kxFileSeriesLayout>& layouts,
  const kxFileReaderSeriesAdjustable2Dialog::cSizes& sizes)
{
  std::vector<kxSeriesDimensionEntry> entries;
  for (kxSeriesDimension dimension : counterDimensions)
    if (dimension == kSeriesDimensionF)
      entries.push_back({dimension, CountFilledImages(layouts)});
    else if (kxIsAxisDimension(dimension))
      entries.push_back({dimension, sizes[kxDimensionIndex(dimension)]});
  // Z and T alone are followed by one None entry. Its size of 0 has no effect, as layout and
  // summary skip entries without a dimension.
  while (entries.size() < 3)
    entries.push_back({kSeriesDimensionNone, 0});
  return entries;
}

std::vector<kxString> kxReadFileSeriesDelimiterList(const kxString& text)
{
  return kxSplit(text, ";");
}
