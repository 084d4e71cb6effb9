#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

// Options of a movie made from slices: quality (0 to 1), frame rate and the
// codec chosen from a list. The front end installs a dialog derived from it;
// the model itself asks nobody.
class kxFileWriterMovieFromSlicesDialog
{
public:
  virtual ~kxFileWriterMovieFromSlicesDialog();

  // Shows the options; true when the user accepted them. Without a user
  // interface the current options count as accepted.
  virtual bool Execute();
  // Brings the view in line with the record.
  virtual void UpdateView();

  float GetQuality() const;
  void SetQuality(float quality);
  // 100.5 - 100 x quality in single precision, cut toward zero: 5 for 0.95.
  int64_t GetCompressionFactor() const;
  // "Compression factor = " and the factor.
  kxString GetCompressionFactorText() const;
  // Quality 1 - factor / 100, so that the factor reads back as given; then
  // UpdateView.
  void SetCompressionFactor(int32_t factor);

  float GetFrameRate() const;
  void SetFrameRate(float frameRate);
  // Fixed notation with 3 decimals.
  kxString GetFrameRateText() const;
  // Takes the number at the start of `text` (a unit after it is ignored;
  // no number keeps the rate), then UpdateView.
  void SetFrameRateText(const kxString& text);

  uint64_t GetNumberOfCodecs() const;
  // "" when `index` is not below the number of codecs.
  kxString GetCodecName(uint32_t index) const;
  void SetCodecNames(const std::vector<kxString>& names);
  // -1: none selected.
  int32_t GetCodecIndex() const;
  void SetCodecIndex(int32_t index);

  static kxFileWriterMovieFromSlicesDialog* GetImplementation();
  // Deletes the installed object unless it is `implementation`.
  static void SetImplementation(kxFileWriterMovieFromSlicesDialog* implementation);
  static void DeleteImplementation();

private:
  float mQuality = 0.95f;
  float mFrameRate = 24.0f;
  std::vector<kxString> mCodecNames;
  int32_t mCodecIndex = -1;
};
