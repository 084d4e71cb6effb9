#include "kxColorInfo.h"

#include <algorithm>
#include <cmath>

#include "kxColorTools.h"
#include "kxIllegalRangeException.h"
#include "kxNotSupportedException.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
void CheckIndex(std::size_t index, std::size_t size, const char* operation)
{
  if (index >= size)
    throw kxIllegalRangeException(kxString("kxColorInfo::") + operation + " : illegal index");
}

// The smaller value becomes the minimum; equal ends are widened a little.
void SetInterval(float first, float second, float& minimum, float& maximum)
{
  minimum = std::min(first, second);
  maximum = std::max(first, second);
  if (minimum == maximum)
  {
    float margin = std::fabs(minimum) * 0.0005f + 0.0005f;
    minimum -= margin;
    maximum += margin;
  }
}

struct cHsv
{
  float mHue = 0.0f;
  float mSaturation = 0.0f;
  float mValue = 0.0f;
};

cHsv ToHsv(const kxColorRGB& color)
{
  cHsv hsv;
  kxRgbToHsv(color, hsv.mHue, hsv.mSaturation, hsv.mValue);
  return hsv;
}

float Step(float start, float end, std::size_t count)
{
  return start == end ? 0.0f : (end - start) / static_cast<float>(count);
}
} // namespace

kxColorInfo::kxColorInfo() = default;

kxColorInfo::kxColorInfo(float red, float green, float blue, float opacity)
  : mBaseColor{red, green, blue}, mOpacity(opacity)
{
}

kxColorInfo::kxColorInfo(const kxColorRGB& baseColor, float opacity)
  : mBaseColor(baseColor), mOpacity(opacity)
{
}

kxColorInfo::kxColorInfo(const kxColorTable& table, float opacity)
  : mType(1), mTable(table), mOpacity(opacity)
{
}

int32_t kxColorInfo::GetType() const
{
  return mType;
}

void kxColorInfo::SetType(int32_t type)
{
  if (type == 1 && mTable.empty())
  {
    mTable.resize(256);
    mTable.front() = {0, 0, 0};
    mTable.back() = mBaseColor;
    InterpolateRGB(0, 255);
  }
  mType = type;
}

kxString kxColorInfo::GetTypeName(int32_t type)
{
  if (type == 0)
    return "BaseColor";
  if (type == 1)
    return "TableColor";
  return "";
}

void kxColorInfo::ParseTypeName(const kxString& name)
{
  if (name == GetTypeName(0))
    SetType(0);
  else if (name == GetTypeName(1))
    SetType(1);
}

const kxColorRGB& kxColorInfo::GetBaseColor() const
{
  return mBaseColor;
}

void kxColorInfo::GetBaseColor(kxColorRGB& color) const
{
  color = mBaseColor;
}

void kxColorInfo::SetBaseColor(const kxColorRGB& color)
{
  mBaseColor = color;
  mType = 0;
}

const kxColorTable& kxColorInfo::GetTable() const
{
  return mTable;
}

void kxColorInfo::SetTable(const kxColorTable& table)
{
  mTable = table;
  mType = 1;
}

std::size_t kxColorInfo::GetTableSize() const
{
  return mTable.size();
}

void kxColorInfo::SetTableSize(std::size_t size)
{
  mTable.resize(size, kxColorRGB{1, 1, 1});
  mType = 1;
}

kxColorRGB kxColorInfo::GetTableEntry(std::size_t index) const
{
  CheckIndex(index, mTable.size(), "GetTableEntry");
  return mTable[index];
}

void kxColorInfo::GetTableEntry(std::size_t index, kxColorRGB& color) const
{
  color = GetTableEntry(index);
}

void kxColorInfo::SetTableEntry(std::size_t index, const kxColorRGB& color)
{
  CheckIndex(index, mTable.size(), "SetTableEntry");
  mTable[index] = color;
}

kxColorRGB& kxColorInfo::operator[](std::size_t index)
{
  CheckIndex(index, mTable.size(), "operator[]");
  return mTable[index];
}

const kxColorRGB& kxColorInfo::operator[](std::size_t index) const
{
  CheckIndex(index, mTable.size(), "operator[]");
  return mTable[index];
}

void kxColorInfo::InterpolateRGB(std::size_t first, std::size_t last)
{
  CheckIndex(first, mTable.size(), "InterpolateRGB");
  CheckIndex(last, mTable.size(), "InterpolateRGB");
  if (first > last)
    std::swap(first, last);
  std::size_t count = last - first;
  const kxColorRGB start = mTable[first];
  const kxColorRGB end = mTable[last];
  float redStep = Step(start.mRed, end.mRed, count);
  float greenStep = Step(start.mGreen, end.mGreen, count);
  float blueStep = Step(start.mBlue, end.mBlue, count);
  for (std::size_t i = 1; i < count; ++i)
  {
    auto steps = static_cast<float>(i);
    mTable[first + i] = {start.mRed + steps * redStep, start.mGreen + steps * greenStep,
                         start.mBlue + steps * blueStep};
  }
}

void kxColorInfo::InterpolateHSV(std::size_t first, std::size_t last)
{
  CheckIndex(first, mTable.size(), "InterpolateHSV");
  CheckIndex(last, mTable.size(), "InterpolateHSV");
  if (first > last)
    std::swap(first, last);
  std::size_t count = last - first;
  const cHsv start = ToHsv(mTable[first]);
  const cHsv end = ToHsv(mTable[last]);
  float hueStep = Step(start.mHue, end.mHue, count);
  float saturationStep = Step(start.mSaturation, end.mSaturation, count);
  float valueStep = Step(start.mValue, end.mValue, count);
  for (std::size_t i = 1; i < count; ++i)
  {
    auto steps = static_cast<float>(i);
    kxHsvToRgb(start.mHue + steps * hueStep, start.mSaturation + steps * saturationStep,
               start.mValue + steps * valueStep, mTable[first + i]);
  }
}

void kxColorInfo::SetRange(float first, float second)
{
  SetInterval(first, second, mRangeMin, mRangeMax);
}

void kxColorInfo::SetLimits(float first, float second)
{
  SetInterval(first, second, mLimitMin, mLimitMax);
}

float kxColorInfo::GetRangeMin() const
{
  return mRangeMin;
}

float kxColorInfo::GetRangeMax() const
{
  return mRangeMax;
}

float kxColorInfo::GetLimitMin() const
{
  return mLimitMin;
}

float kxColorInfo::GetLimitMax() const
{
  return mLimitMax;
}

void kxColorInfo::SetRangeFromType(kxDataType type)
{
  // Float data is shown over 0..1, not up to its largest value.
  float maximum = type == kxDataType::Float ? 1.0f : GetTypeMax(type);
  if (maximum == 0.0f)
    throw kxNotSupportedException("kxColorInfo::SetRangeFromType: type not supported");
  mRangeMin = 0.0f;
  mRangeMax = maximum;
}

float kxColorInfo::GetTypeMax(kxDataType type)
{
  switch (type)
  {
  case kxDataType::UInt8:
    return 255.0f;
  case kxDataType::UInt16:
    return 65535.0f;
  case kxDataType::UInt32:
    return 4294967295.0f;
  case kxDataType::Float:
    return std::numeric_limits<float>::max();
  default:
    return 0.0f;
  }
}

float kxColorInfo::GetGamma() const
{
  return mGamma;
}

void kxColorInfo::SetGamma(float gamma)
{
  mGamma = std::clamp(gamma, 0.1f, 5.0f);
}

float kxColorInfo::GetGammaMidValue() const
{
  return mRangeMin + (mRangeMax - mRangeMin) * std::pow(0.5f, mGamma);
}

void kxColorInfo::SetGammaFromMidValue(float midValue)
{
  if (mRangeMax == mRangeMin || !(midValue > mRangeMin))
    return;
  float gamma = std::log10((midValue - mRangeMin) / (mRangeMax - mRangeMin)) / -0.30103f;
  if (gamma <= 0.1f)
    gamma = 0.1f;
  else if (gamma >= 5.0f)
    gamma = 5.0f;
  mGamma = gamma;
}

void kxColorInfo::Randomize(std::size_t count)
{
  mType = count != 0 ? 1 : 0;
  if (count == 0)
    mBaseColor = kxGetRandomColor();
  mOpacity = 1.0f;
  mRangeMax = static_cast<float>(count);
  mGamma = 1.0f;
  mTable.clear();
  for (std::size_t i = 0; i < count; ++i)
    mTable.push_back(kxGetRandomColor());
}

kxString kxColorInfo::GetInfoText() const
{
  kxStringList entries;
  for (const auto& color : mTable)
    entries.push_back(kxToString(color, 4));
  return "Type = " + GetTypeName(mType != 0 ? 1 : 0) + "\n" +
         "Range = " + kxToString(mRangeMin, int16_t{3}) + " " + kxToString(mRangeMax, int16_t{3}) + "\n" +
         "Opacity = " + kxToString(mOpacity, int16_t{3}) + "\n" +
         "BaseColor = " + kxToString(mBaseColor, 8) + "\n" + "Table = " + kxJoin(entries, ";") + "\n";
}
