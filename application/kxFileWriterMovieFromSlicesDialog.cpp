#include "kxFileWriterMovieFromSlicesDialog.h"

#include "kxInstalledImpl.h"
#include "kxStringConvert.h"

namespace
{
kxInstalledImpl<kxFileWriterMovieFromSlicesDialog> gImplementation;
} // namespace

kxFileWriterMovieFromSlicesDialog::~kxFileWriterMovieFromSlicesDialog() = default;

bool kxFileWriterMovieFromSlicesDialog::Execute()
{
  return true;
}

void kxFileWriterMovieFromSlicesDialog::UpdateView()
{
}

float kxFileWriterMovieFromSlicesDialog::GetQuality() const
{
  return mQuality;
}

void kxFileWriterMovieFromSlicesDialog::SetQuality(float quality)
{
  mQuality = quality;
}

int64_t kxFileWriterMovieFromSlicesDialog::GetCompressionFactor() const
{
  // Each step rounded to single precision: 100 x 0.95f is exactly 95.
  const float scaled = 100.0f * mQuality;
  const float factor = 100.5f - scaled;
  return static_cast<int64_t>(factor);
}

kxString kxFileWriterMovieFromSlicesDialog::GetCompressionFactorText() const
{
  return "Compression factor = " + kxToString(GetCompressionFactor());
}

void kxFileWriterMovieFromSlicesDialog::SetCompressionFactor(int32_t factor)
{
  mQuality = 1.0f - static_cast<float>(factor) / 100.0f;
  UpdateView();
}

float kxFileWriterMovieFromSlicesDialog::GetFrameRate() const
{
  return mFrameRate;
}

void kxFileWriterMovieFromSlicesDialog::SetFrameRate(float frameRate)
{
  mFrameRate = frameRate;
}

kxString kxFileWriterMovieFromSlicesDialog::GetFrameRateText() const
{
  return kxToString(mFrameRate, int16_t{3});
}

void kxFileWriterMovieFromSlicesDialog::SetFrameRateText(const kxString& text)
{
  // The keeping form: a text without a number leaves the last rate.
  kxStringToFloat(text, mFrameRate);
  UpdateView();
}

uint64_t kxFileWriterMovieFromSlicesDialog::GetNumberOfCodecs() const
{
  return mCodecNames.size();
}

kxString kxFileWriterMovieFromSlicesDialog::GetCodecName(uint32_t index) const
{
  return index < mCodecNames.size() ? mCodecNames[index] : kxString();
}

void kxFileWriterMovieFromSlicesDialog::SetCodecNames(const std::vector<kxString>& names)
{
  mCodecNames = names;
}

int32_t kxFileWriterMovieFromSlicesDialog::GetCodecIndex() const
{
  return mCodecIndex;
}

void kxFileWriterMovieFromSlicesDialog::SetCodecIndex(int32_t index)
{
  mCodecIndex = index;
}

kxFileWriterMovieFromSlicesDialog* kxFileWriterMovieFromSlicesDialog::GetImplementation()
{
  return gImplementation.Find();
}

void kxFileWriterMovieFromSlicesDialog::SetImplementation(
  kxFileWriterMovieFromSlicesDialog* implementation)
{
  gImplementation.Replace(implementation);
}

void kxFileWriterMovieFromSlicesDialog::DeleteImplementation()
{
  gImplementation.Replace(nullptr);
}
