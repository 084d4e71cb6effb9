#pragma once

#include <cstdint>
#include <vector>

#include "kxQuantityKind.h"
#include "kxString.h"
#include "kxVector3.h"

class kxApplicationUnitImpl;
class kxSubject;

// The process-wide display units. Every operation forwards unchanged to the
// one kxApplicationUnitImpl installed at start-up (see there for what each
// does); with none installed it throws kxNotSupportedException
// "kxApplicationUnit::<operation>: No Implementation found.".
class kxApplicationUnit
{
public:
  static kxApplicationUnit& GetInstance();
  // Installs `impl` for the rest of the process, at start-up before anything
  // uses the units. The facade does not own it. Installing the same pointer
  // again is silent; a different one is refused with a line on the standard
  // error stream and the first stays.
  static void SetImpl(kxApplicationUnitImpl* impl);

  kxApplicationUnit(const kxApplicationUnit&) = delete;
  kxApplicationUnit& operator=(const kxApplicationUnit&) = delete;

  kxSubject* GetSubject();

  kxString GetLengthUnitName() const;
  kxString GetTimeUnitName() const;
  kxString GetInternalLengthUnitName() const;
  std::vector<kxString> GetLengthUnitNames() const;
  std::vector<kxString> GetTimeUnitNames() const;

  void SetDisplayUnits(const kxString& lengthUnit, const kxString& timeUnit);
  void SetInternalLengthUnit(const kxString& lengthUnit);
  void SetPrecision(int16_t significantDigits);

  float Convert(const kxString& fromLength, const kxString& toLength, const kxString& timeUnit,
                float value, int32_t kind) const;

  float FromInternal(float value, uint64_t kind) const;
  float FromInternal(float value, kxQuantityKind kind) const;
  kxVector3 FromInternal(const kxVector3& value, uint64_t kind) const;
  kxVector3 FromInternal(const kxVector3& value, kxQuantityKind kind) const;

  float ToInternal(float value, uint64_t kind) const;
  float ToInternal(float value, kxQuantityKind kind) const;
  kxVector3 ToInternal(const kxVector3& value, uint64_t kind) const;
  kxVector3 ToInternal(const kxVector3& value, kxQuantityKind kind) const;
  float ToInternal(float value, const kxString& unitText);

  kxString GetUnitText(int32_t kind, bool microSign) const;
  kxString GetQuantityUnitText(uint64_t kind, bool microSign) const;

  kxString FormatValue(float value, uint64_t kind) const;
  kxString FormatValue(float value, uint64_t kind, int16_t resolution) const;
  kxString FormatInternalValue(float value, uint64_t kind) const;

  int16_t GetLastDigitExponent(float value) const;

  uint64_t ParseUnitText(const kxString& unitText);

private:
  kxApplicationUnit() = default;
};
