#include "kxApplicationUnit.h"

#include "kxApplicationUnitImpl.h"
#include "kxInstalledImpl.h"

namespace
{
kxInstalledImpl<kxApplicationUnitImpl> gImpl("kxApplicationUnit::", "void kxApplicationUnit::SetImpl");
} // namespace

kxApplicationUnit& kxApplicationUnit::GetInstance()
{
  static kxApplicationUnit instance;
  return instance;
}

void kxApplicationUnit::SetImpl(kxApplicationUnitImpl* impl)
{
  gImpl.Install(impl);
}

kxSubject* kxApplicationUnit::GetSubject()
{
  return gImpl.Get("GetSubject").GetSubject();
}

kxString kxApplicationUnit::GetLengthUnitName() const
{
  return gImpl.Get("GetLengthUnitName").GetLengthUnitName();
}

kxString kxApplicationUnit::GetTimeUnitName() const
{
  return gImpl.Get("GetTimeUnitName").GetTimeUnitName();
}

kxString kxApplicationUnit::GetInternalLengthUnitName() const
{
  return gImpl.Get("GetInternalLengthUnitName").GetInternalLengthUnitName();
}

std::vector<kxString> kxApplicationUnit::GetLengthUnitNames() const
{
  return gImpl.Get("GetLengthUnitNames").GetLengthUnitNames();
}

std::vector<kxString> kxApplicationUnit::GetTimeUnitNames() const
{
  return gImpl.Get("GetTimeUnitNames").GetTimeUnitNames();
}

void kxApplicationUnit::SetDisplayUnits(const kxString& lengthUnit, const kxString& timeUnit)
{
  gImpl.Get("SetDisplayUnits").SetDisplayUnits(lengthUnit, timeUnit);
}

void kxApplicationUnit::SetInternalLengthUnit(const kxString& lengthUnit)
{
  gImpl.Get("SetInternalLengthUnit").SetInternalLengthUnit(lengthUnit);
}

void kxApplicationUnit::SetPrecision(int16_t significantDigits)
{
  gImpl.Get("SetPrecision").SetPrecision(significantDigits);
}

float kxApplicationUnit::Convert(const kxString& fromLength, const kxString& toLength,
                                 const kxString& timeUnit, float value, int32_t kind) const
{
  return gImpl.Get("Convert").Convert(fromLength, toLength, timeUnit, value, kind);
}

float kxApplicationUnit::FromInternal(float value, uint64_t kind) const
{
  return gImpl.Get("FromInternal").FromInternal(value, kind);
}

float kxApplicationUnit::FromInternal(float value, kxQuantityKind kind) const
{
  return gImpl.Get("FromInternal").FromInternal(value, kind);
}

kxVector3 kxApplicationUnit::FromInternal(const kxVector3& value, uint64_t kind) const
{
  return gImpl.Get("FromInternal").FromInternal(value, kind);
}

kxVector3 kxApplicationUnit::FromInternal(const kxVector3& value, kxQuantityKind kind) const
{
  return gImpl.Get("FromInternal").FromInternal(value, kind);
}

float kxApplicationUnit::ToInternal(float value, uint64_t kind) const
{
  return gImpl.Get("ToInternal").ToInternal(value, kind);
}

float kxApplicationUnit::ToInternal(float value, kxQuantityKind kind) const
{
  return gImpl.Get("ToInternal").ToInternal(value, kind);
}

kxVector3 kxApplicationUnit::ToInternal(const kxVector3& value, uint64_t kind) const
{
  return gImpl.Get("ToInternal").ToInternal(value, kind);
}

kxVector3 kxApplicationUnit::ToInternal(const kxVector3& value, kxQuantityKind kind) const
{
  return gImpl.Get("ToInternal").ToInternal(value, kind);
}

float kxApplicationUnit::ToInternal(float value, const kxString& unitText)
{
  return gImpl.Get("ToInternal").ToInternal(value, unitText);
}

kxString kxApplicationUnit::GetUnitText(int32_t kind, bool microSign) const
{
  return gImpl.Get("GetUnitText").GetUnitText(kind, microSign);
}

kxString kxApplicationUnit::GetQuantityUnitText(uint64_t kind, bool microSign) const
{
  return gImpl.Get("GetQuantityUnitText").GetQuantityUnitText(kind, microSign);
}

kxString kxApplicationUnit::FormatValue(float value, uint64_t kind) const
{
  return gImpl.Get("FormatValue").FormatValue(value, kind);
}

kxString kxApplicationUnit::FormatValue(float value, uint64_t kind, int16_t resolution) const
{
  return gImpl.Get("FormatValue").FormatValue(value, kind, resolution);
}

kxString kxApplicationUnit::FormatInternalValue(float value, uint64_t kind) const
{
  return gImpl.Get("FormatInternalValue").FormatInternalValue(value, kind);
}

int16_t kxApplicationUnit::GetLastDigitExponent(float value) const
{
  return gImpl.Get("GetLastDigitExponent").GetLastDigitExponent(value);
}

uint64_t kxApplicationUnit::ParseUnitText(const kxString& unitText)
{
  return gImpl.Get("ParseUnitText").ParseUnitText(unitText);
}
