#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <vector>

#include "kxFileSeriesLayout.h"
#include "kxSeriesDimension.h"
#include "kxString.h"

class kxFileReaderSeriesFileCheck;
class kxMousePointer;

// The toolkit-neutral model of the file-series dialog: lists the series of
// an input, guesses a dimension for every counter of its name from the
// delimiter preferences, builds the per-image layouts and offers a view the
// grid of files by Z and C rows and T columns. A view derives from it and
// overrides Execute, UpdateView and GetMousePointer; the plain model accepts
// nothing, so without a view no series changes. GUI thread only.
class kxFileReaderSeriesAdjustable2Dialog
{
public:
  // The five indices X, Y, Z, C, T of a file to its path, for one image.
  using cFileMap = std::map<std::array<uint64_t, 5>, kxString>;
  using cSizes = std::array<uint64_t, 5>;
  // What the user chose: the mode and the dimensions of the counters and
  // of the entries. A reader keeps the one it accepted, so that the next
  // adjustment shows it instead of a fresh guess.
  struct cArrangement
  {
    int32_t mLayoutMode = 0;
    std::vector<kxSeriesDimension> mCounterDimensions;
    std::vector<kxSeriesDimensionEntry> mEntries;
  };

  kxFileReaderSeriesAdjustable2Dialog();
  virtual ~kxFileReaderSeriesAdjustable2Dialog();
  kxFileReaderSeriesAdjustable2Dialog(const kxFileReaderSeriesAdjustable2Dialog&) = delete;
  kxFileReaderSeriesAdjustable2Dialog& operator=(const kxFileReaderSeriesAdjustable2Dialog&) = delete;

  // Shows the view modally; true when the user accepted.
  virtual bool Execute();
  virtual void UpdateView();
  virtual kxMousePointer* GetMousePointer();
  // T columns.
  virtual uint64_t GetNumberOfColumns();
  virtual kxString GetColumnLabel(int32_t column);
  // Z times C rows; row r shows z = r mod Z of channel r div Z.
  virtual uint64_t GetNumberOfRows();
  virtual kxString GetRowLabel(uint32_t row);
  // The file name without folder at the cell; "" for a missing file.
  virtual kxString GetCellFileName(uint32_t row, uint32_t column);
  // Every other channel block.
  virtual bool IsAlternateRow(uint32_t row, uint32_t column);

  // The installed model; a plain one is made on first use.
  static kxFileReaderSeriesAdjustable2Dialog* GetInstance();
  // Deletes the installed model and installs `instance` (may be null).
  static void SetInstance(kxFileReaderSeriesAdjustable2Dialog* instance);
  static void DeleteInstance();

  // Lists the series of `path` (consulting `fileCheck` for short lists) and
  // computes counters, layouts and entries; no refresh.
  void SetInputFile(const kxString& path, kxFileReaderSeriesFileCheck* fileCheck);
  void SetInputFileAndSeries(const kxString& path, const std::set<kxString>& fileNames);
  cArrangement GetArrangement() const;
  // Applies an arrangement to the listed series and rebuilds its layouts;
  // one made for other counters is ignored, and the layout with delimiter
  // is not taken up while too many files are missing for it. No refresh.
  void SetArrangement(const cArrangement& arrangement);

  void SetTilingXYEnabled(bool enabled);
  bool IsTilingXYEnabled() const;
  void SetVoxelSizeEnabled(bool enabled);
  bool IsVoxelSizeEnabled() const;
  void SetVoxelSize(const std::vector<double>& voxelSize);
  std::vector<double> GetVoxelSizeVector() const;
  // Axis 0..2; kxArgumentException otherwise.
  void SetVoxelSizeAxis(uint32_t axis, double value);
  double GetVoxelSize(uint32_t axis) const;

  uint64_t GetNumberOfCounters() const;
  // The text before counter `index` (after the last one for the count).
  kxString GetNameToken(uint64_t index) const;
  kxString GetCounterText(uint64_t index) const;
  // Per counter the span of its values over the series; 0 when no file has it.
  std::vector<uint64_t> GetCounterRanges() const;
  // kxArgumentException for a position beyond the counters.
  kxSeriesDimension GetCounterDimension(uint64_t index) const;
  int32_t GetCounterDimensionChoice(uint64_t index) const;
  void SetCounterDimensionChoice(uint64_t index, int32_t choice);
  // Moves the dimension to the counter (F may be held by several) and
  // rebuilds the layout with delimiter.
  void SetCounterDimension(uint64_t index, kxSeriesDimension dimension);
  void UseLayoutWithDelimiter();
  bool IsLayoutWithDelimiter() const;
  kxString GetSummaryWithDelimiter() const;
  bool HasTooManyMissingFiles() const;

  bool IsEntryIndexValid(uint64_t index) const;
  int32_t GetEntryDimensionChoice(uint64_t index) const;
  bool IsEntryDimensionSet(uint64_t index) const;
  uint64_t GetEntrySize(uint64_t index) const;
  void SetEntryDimension(uint64_t index, int32_t choice);
  void SetEntrySize(uint64_t index, uint64_t size);
  void UseLayoutWithoutDelimiter();
  bool IsLayoutWithoutDelimiter() const;
  kxString GetSummaryWithoutDelimiter() const;

  const std::vector<kxFileSeriesLayout>& GetFileSeriesLayouts() const;
  // Stores the layouts with their sizes (from image 0) and file maps.
  void SetFileSeriesLayouts(const std::vector<kxFileSeriesLayout>& layouts);
  const cSizes& GetSizes() const;
  uint64_t GetSizeZ() const;
  uint64_t GetSizeC() const;
  uint64_t GetSizeT() const;
  uint64_t GetNumberOfFiles() const;
  // The path of image 0 at (0, 0, z, c, t), or "".
  kxString GetFileNameAt(uint64_t z, uint64_t c, uint64_t t) const;
  const kxString& GetInputFile() const;
  kxString GetTitle() const;
  bool IsFileTableEnabled() const;
  bool CanAccept() const;
  bool CanReject() const;

  // Records the accepted settings as the usage event "FileSeriesAdjustments".
  void LogAdjustments() const;
  kxString GetLayoutWithDelimiterText() const;
  kxString GetLayoutWithoutDelimiterText() const;

  // Choice index of a view's list (None, [X, Y,] Z, C, T, F) and back.
  kxSeriesDimension ChoiceToDimension(int32_t choice) const;
  int32_t DimensionToChoice(kxSeriesDimension dimension) const;

  // Layout builders. Both always give at least one image, so image 0 exists;
  // without delimiter only the images that receive a file are made, in the
  // order of their numbers.
  static std::vector<kxFileSeriesLayout> BuildLayoutWithDelimiter(
    const std::set<kxString>& fileNames, const std::vector<kxSeriesDimension>& counterDimensions);
  static std::vector<kxFileSeriesLayout> BuildLayoutWithoutDelimiter(
    const std::set<kxString>& fileNames, const std::vector<kxSeriesDimensionEntry>& entries);
  // 1 + the largest index per axis over image 0; all 1 without files.
  static cSizes GetLayoutSizes(const std::vector<kxFileSeriesLayout>& layouts);
  static std::vector<cFileMap> GetLayoutFileMaps(const std::vector<kxFileSeriesLayout>& layouts);
  // Files the layout with delimiter expects: the product over the distinct
  // counter dimensions (F by its filled images), saturating.
  static uint64_t GetExpectedFileCount(const std::vector<kxSeriesDimension>& counterDimensions,
                                       const std::vector<kxFileSeriesLayout>& layouts,
                                       const cSizes& sizes);

private:
  void Setup(const kxString& path, const std::set<kxString>& fileNames);
  void GuessCounterDimensions();
  // Per counter of the input the span of its values over mFileNames.
  std::vector<uint64_t> ComputeCounterRanges() const;
  void AssignRemainingDimensions(const std::vector<uint64_t>& ranges);
  void StoreLayoutWithDelimiter();
  void StoreLayoutWithoutDelimiter();
  uint64_t GetExpectedFileCount() const;
  // Files with a position of their own in the stored layouts: fewer than
  // mFileNames when two share one.
  uint64_t CountPlacedFiles() const;
  // The first entry grows until `files` fit into the entries, as the
  // converter's default layout lets its first axis run on.
  void WidenFirstEntry(uint64_t files);
  // The counter or voxel axis at `index`, checked.
  void CheckCounterIndex(uint64_t index, const char* operation) const;

  bool mVoxelSizeEnabled = false;
  std::array<double, 3> mVoxelSize{};
  bool mTooManyMissingFiles = false;
  bool mTilingXYEnabled = false;
  kxString mInputFile;
  std::set<kxString> mFileNames;
  // Tokens of mInputFile and the counter ranges of mFileNames: both change
  // only with them in Setup, and a view reads them on every refresh.
  std::vector<kxString> mInputTexts;
  std::vector<uint64_t> mInputCounters;
  std::vector<uint64_t> mCounterRanges;
  std::vector<kxFileSeriesLayout> mLayouts;
  std::vector<cFileMap> mLayoutFiles;
  cSizes mSizes{};
  std::vector<kxSeriesDimension> mCounterDimensions;
  std::vector<kxSeriesDimensionEntry> mEntries;
  int32_t mLayoutMode = 0;
};

// Entries for the layout without delimiter from the counters: F by its filled
// images, an axis by its size, padded with (None, 0) to at least three.
std::vector<kxSeriesDimensionEntry> kxMakeSeriesDimensionEntries(
  const std::vector<kxSeriesDimension>& counterDimensions, const std::vector<kxFileSeriesLayout>& layouts,
  const kxFileReaderSeriesAdjustable2Dialog::cSizes& sizes);

// The delimiters of one list text ("_Z;_S;-Z").
std::vector<kxString> kxReadFileSeriesDelimiterList(const kxString& text);
