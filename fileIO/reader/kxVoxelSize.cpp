/*
 * Works out the voxel size of one image from its parameter section, merges the sizes of many
 * images into one state per axis, and formats and compares such sizes. Each axis holds one of
 * three small state objects behind a common interface, so callers ask for text or a value without
 * knowing which state it is. The number 0 stands for "not set" throughout, and for that reason
 * values that are not finite are turned into 0 before they are stored or compared.
 */
#include "kxVoxelSize.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "kxNoSuchParameterException.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

namespace
{
const kxString kSection = "ConfigurationsInfo";

double FiniteOrZero(double value)
{
  return std::isfinite(value) ? value : 0.0;
}

// Reading of one number; a missing key gives 0, text that is not a number
// raises the standard conversion error.
double ReadNumber(const kxParameterSection& section, const kxString& key)
{
  // std::stod accepts texts such as "nan" and "inf", so the result still has to pass through
  // FiniteOrZero.
  if (!section.HasParameter(key))
    return 0.0;
  return FiniteOrZero(std::stod(section.GetParameter(key)));
}

kxVector3 ApplyThreshold(const kxVector3& a, const kxVector3& b, double threshold)
{
  auto axis = [threshold](double first, double second) {
    return std::fabs(first - second) > threshold ? first : 0.0;
  };
  return {axis(a.x, b.x), axis(a.y, b.y), axis(a.z, b.z)};
}
} // namespace

kxVoxelSize::cAggregateVoxelValue::~cAggregateVoxelValue() = default;

// The default for the states without one common number; only the unique state overrides it.
std::optional<double> kxVoxelSize::cAggregateVoxelValue::GetValue() const
{
  return std::nullopt;
}

kxVoxelSize::cUniqueVoxelValue::cUniqueVoxelValue(double value) : mValue(value)
{
}

kxString kxVoxelSize::cUniqueVoxelValue::ToString() const
{
  return kxVoxelSizeText(mValue);
}

bool kxVoxelSize::cUniqueVoxelValue::IsSet() const
{
  return true;
}

std::unique_ptr<kxVoxelSize::cAggregateVoxelValue> kxVoxelSize::cUniqueVoxelValue::Clone() const
{
  return std::make_unique<cUniqueVoxelValue>(mValue);
}

std::optional<double> kxVoxelSize::cUniqueVoxelValue::GetValue() const
{
  return mValue;
}

kxString kxVoxelSize::cPartiallyNotSetVoxelValue::ToString() const
{
  return "?";
}

bool kxVoxelSize::cPartiallyNotSetVoxelValue::IsSet() const
{
  return false;
}

std::unique_ptr<kxVoxelSize::cAggregateVoxelValue> kxVoxelSize::cPartiallyNotSetVoxelValue::Clone() const
{
  return std::make_unique<cPartiallyNotSetVoxelValue>();
}

kxString kxVoxelSize::cPartiallyDifferentVoxelValue::ToString() const
{
  return "*";
}

// Counts as set because AggregateAxis picks this state for values that are all non-zero; they
// merely disagree.
bool kxVoxelSize::cPartiallyDifferentVoxelValue::IsSet() const
{
  return true;
}

std::unique_ptr<kxVoxelSize::cAggregateVoxelValue> kxVoxelSize::cPartiallyDifferentVoxelValue::Clone()
  const
{
  return std::make_unique<cPartiallyDifferentVoxelValue>();
}

// Takes ownership of the three states. None may be null, since copying and the accessors
// dereference them unchecked.
kxVoxelSize::kxVoxelSize(std::unique_ptr<cAggregateVoxelValue> x, std::unique_ptr<cAggregateVoxelValue> y,
                         std::unique_ptr<cAggregateVoxelValue> z)
  : mX(std::move(x)), mY(std::move(y)), mZ(std::move(z))
{
}

// The states are held through base pointers, so a copy needs their virtual Clone. Declaring the
// copy operations also leaves the class without implicit moves, so no moved-from object with null
// axes can arise.
kxVoxelSize::kxVoxelSize(const kxVoxelSize& other)
  : mX(other.mX->Clone()), mY(other.mY->Clone()), mZ(other.mZ->Clone())
{
}

kxVoxelSize& kxVoxelSize::operator=(const kxVoxelSize& other)
{
  if (this != &other)
  {
    mX = other.mX->Clone();
    mY = other.mY->Clone();
    mZ = other.mZ->Clone();
  }
  return *this;
}

kxVoxelSize::~kxVoxelSize() = default;

kxVoxelSize kxVoxelSize::Aggregate(const std::vector<kxVector3>& voxelSizes)
{
  // Answered here because AggregateAxis would report an empty set as different, not as unset.
  if (voxelSizes.empty())
    return kxVoxelSize(std::make_unique<cPartiallyNotSetVoxelValue>(),
                       std::make_unique<cPartiallyNotSetVoxelValue>(),
                       std::make_unique<cPartiallyNotSetVoxelValue>());
  std::set<double> x, y, z;
  for (const kxVector3& voxelSize : voxelSizes)
  {
    // NaN would break the set's ordering; 0.0f also merges -0.
    x.insert(FiniteOrZero(voxelSize.x) + 0.0);
    y.insert(FiniteOrZero(voxelSize.y) + 0.0);
    z.insert(FiniteOrZero(voxelSize.z) + 0.0);
  }
  return kxVoxelSize(AggregateAxis(x), AggregateAxis(y), AggregateAxis(z));
}

std::unique_ptr<kxVoxelSize::cAggregateVoxelValue> kxVoxelSize::AggregateAxis(
  const std::set<double>& values)
{
  // A single image without a value makes the whole axis unset, so this test comes before the
  // spread is looked at: 0 and 0.1 give "?", not "*".
  for (double value : values)
    if (value == 0.0 || !std::isfinite(value))
      return std::make_unique<cPartiallyNotSetVoxelValue>();
  // Sizes that differ only in their last float digits (one size computed per
  // scene, say) are one size.
  if (values.empty())
    return std::make_unique<cPartiallyDifferentVoxelValue>();
  // The set is sorted, so its ends are the smallest and the largest value. For 0.1 and 0.100005
  // the spread of 0.000005 is within about 0.00001, and the axis is unique with the smaller value,
  // 0.1. For 0.1 and 0.1001 the spread is too large and the axis is different.
  const double low = *values.begin(), high = *values.rbegin();
  if (high - low <= kSameSizeTolerance * std::max(std::fabs(low), std::fabs(high)))
    return std::make_unique<cUniqueVoxelValue>(*values.begin());
  return std::make_unique<cPartiallyDifferentVoxelValue>();
}

std::pair<kxVector3, kxVector3> kxVoxelSize::FromParameters(const kxSectionContainer& parameters)
{
  kxVector3 forced, computed;
  if (!parameters.HasSection(kSection))
    return {forced, computed};
  const kxParameterSection& section = parameters.GetSection(kSection);

  if (section.HasParameter("ForcedVoxelSize"))
  {
    kxFromString(section.GetParameter("ForcedVoxelSize"), forced);
    forced = {FiniteOrZero(forced.x), FiniteOrZero(forced.y), FiniteOrZero(forced.z)};
  }

  try
  {
    const kxStringList sizes = kxSplit(section.GetParameter("DataSizeV"), " ");
    const kxStringList codes = kxSplit(section.GetParameter("DimensionSequence"), " ");
    double size[3] = {0.0, 0.0, 0.0};
    // Sizes and codes are paired by position, and codes other than 0 to 2 are not spatial and are
    // skipped. Sizes "50 512 256" with codes "2 0 1" give 512, 256 and 50 for x, y and z.
    for (size_t i = 0; i < sizes.size() && i < codes.size(); ++i)
    {
      const int32_t code = std::stoi(codes[i]);
      if (code >= 0 && code <= 2)
        size[code] = std::stod(sizes[i]);
    }
    // Without all three sizes no axis is computed; the forced size is still returned.
    if (size[0] == 0.0 || size[1] == 0.0 || size[2] == 0.0)
      return {forced, computed};
    computed.x =
      FiniteOrZero((ReadNumber(section, "ExtendMaxX") - ReadNumber(section, "ExtendMinX")) / size[0]);
    computed.y =
      FiniteOrZero((ReadNumber(section, "ExtendMaxY") - ReadNumber(section, "ExtendMinY")) / size[1]);
    computed.z =
      FiniteOrZero((ReadNumber(section, "ExtendMaxZ") - ReadNumber(section, "ExtendMinZ")) / size[2]);
  }
  catch (const kxNoSuchParameterException&)
  {
    // A section without the sizes or the sequence is not an error: it means no computed size. Text
    // that is not a number is not caught here and its conversion error reaches the caller.
    computed = kxVector3();
  }
  return {forced, computed};
}

const kxVoxelSize::cAggregateVoxelValue& kxVoxelSize::GetX() const
{
  return *mX;
}

const kxVoxelSize::cAggregateVoxelValue& kxVoxelSize::GetY() const
{
  return *mY;
}

const kxVoxelSize::cAggregateVoxelValue& kxVoxelSize::GetZ() const
{
  return *mZ;
}

// A 0 here can mean either unset or different; IsSet or the axis's text tells which.
kxVector3 kxVoxelSize::GetValues() const
{
  return {mX->GetValue().value_or(0.0), mY->GetValue().value_or(0.0), mZ->GetValue().value_or(0.0)};
}

bool kxVoxelSize::IsSet() const
{
  return mX->IsSet() && mY->IsSet() && mZ->IsSet();
}

kxString kxVoxelSizeText(double value)
{
  // "inf" and "nan" contain no 'e', so the search for the exponent below would find nothing to
  // read.
  if (value == 0.0 || !std::isfinite(value))
    return kxToString(value, 3);
  // The exponent of the value rounded to three significant digits decides
  // the decimals, so that 0.09999 reads "0.100" like 0.1 and 99.96 "100".
  char text[512];
  std::snprintf(text, sizeof(text), "%.2e", value);
  const int exponent = std::atoi(std::strchr(text, 'e') + 1);
  // Two decimals minus the exponent leave three significant digits. 0.09999 is first written as
  // "1.00e-01", so it gets 2 + 1 = 3 decimals and reads "0.100". 1250 has exponent 3, and the
  // lower limit of 0 keeps it at "1250".
  std::snprintf(text, sizeof(text), "%.*f", std::max(0, 2 - exponent), value);
  return text;
}

kxVector3 kxVoxelSizeDifference(const kxVector3& a, const kxVector3& b)
{
  return ApplyThreshold(a, b, 0.001);
}

kxVector3 kxVoxelSizeDeviation(const kxVector3& a, const kxVector3& b)
{
  return ApplyThreshold(a, b, 0.00001);
}

kxVector3 kxVoxelSizeOverride(const kxVector3& a, const kxVector3& b)
{
  return {a.x != 0.0 ? a.x : b.x, a.y != 0.0 ? a.y : b.y, a.z != 0.0 ? a.z : b.z};
}

bool kxVoxelSizeIsComplete(const kxVector3& voxelSize)
{
  return voxelSize.x != 0.0 && voxelSize.y != 0.0 && voxelSize.z != 0.0;
}
