#pragma once

#include <cstdint>
#include <vector>

#include "kxQuantityKind.h"
#include "kxString.h"
#include "kxSubject.h"
#include "kxTwoWayMap.h"
#include "kxVector3.h"

// The display units of the program. Lengths are kept internally in the
// internal length unit (micrometres) and times in seconds; this converts them
// to and from the display length and time units, labels them and writes them
// with the display precision (significant digits).
//
// Length units by index: 0 "m", 1 "mm", 2 "um", 3 "nm" (steps of 1000).
// Time units by index: 0 "d", 1 "h", 2 "min", 3 "s", 4 "ms", 5 "us", 6 "ns".
//
// Nothing reports an error: an unknown unit name changes nothing (Convert
// takes "um" and "s" for it), an unknown kind converts as a length, and an
// unknown unit text becomes a registered kind. Takes no lock: it is set up at
// start-up and then used by the GUI thread only.
class kxApplicationUnitImpl
{
public:
  // Internal and display length "um", display time "s", precision 3.
  kxApplicationUnitImpl();
  virtual ~kxApplicationUnitImpl();

  // Notified, with no source, after every change of the display units, the
  // internal length unit or the precision.
  kxSubject* GetSubject();

  kxString GetLengthUnitName() const;
  kxString GetTimeUnitName() const;
  kxString GetInternalLengthUnitName() const;
  // In index order.
  std::vector<kxString> GetLengthUnitNames() const;
  std::vector<kxString> GetTimeUnitNames() const;

  // An unknown name leaves its unit as it was.
  void SetDisplayUnits(const kxString& lengthUnit, const kxString& timeUnit);
  // An unknown name changes nothing.
  void SetInternalLengthUnit(const kxString& lengthUnit);
  // Clamped to 3..6.
  void SetPrecision(int16_t significantDigits);

  // `value` of `kind` from the length unit `fromLength` to `toLength` and from
  // seconds to `timeUnit`.
  float Convert(const kxString& fromLength, const kxString& toLength, const kxString& timeUnit,
                float value, int32_t kind) const;

  // Internal to display units. The unsigned forms return registered kinds
  // unchanged; the enumeration forms convert them as lengths.
  float FromInternal(float value, uint64_t kind) const;
  float FromInternal(float value, kxQuantityKind kind) const;
  kxVector3 FromInternal(const kxVector3& value, uint64_t kind) const;
  kxVector3 FromInternal(const kxVector3& value, kxQuantityKind kind) const;

  // Display to internal units, the inverse of FromInternal.
  float ToInternal(float value, uint64_t kind) const;
  float ToInternal(float value, kxQuantityKind kind) const;
  kxVector3 ToInternal(const kxVector3& value, uint64_t kind) const;
  kxVector3 ToInternal(const kxVector3& value, kxQuantityKind kind) const;
  // From the units that `unitText` names (see ParseUnitText), which may
  // register the text; a registered kind is returned unchanged.
  float ToInternal(float value, const kxString& unitText);

  // 'um/s^2' for an acceleration; `microSign` writes "µm" and "µs" for "um"
  // and "us". Empty for kinds 0, 1 and above 11.
  kxString GetUnitText(int32_t kind, bool microSign) const;
  // GetUnitText, or the registered text of a registered kind ("error" for a
  // number nothing was registered under).
  kxString GetQuantityUnitText(uint64_t kind, bool microSign) const;

  // A display value with the display precision in significant digits and the
  // user's decimal point: '12.3', '0.00123', '1.23e4', '1234' (values of four
  // digits are cut to whole numbers), counts as whole numbers; "NaN" for an
  // infinite or NaN value.
  kxString FormatValue(float value, uint64_t kind) const;
  // The same with no digit finer than 10^resolution (-2 allows hundredths).
  kxString FormatValue(float value, uint64_t kind, int16_t resolution) const;
  kxString FormatInternalValue(float value, uint64_t kind) const;

  // The power of ten of the last significant digit of `value` written with
  // the display precision, trailing zeros not counted (-4 for 0.0125).
  int16_t GetLastDigitExponent(float value) const;

  // The kind that a unit text names: "um" 2, 'mm^2' 3, 'nm^3' 4, "min" 5,
  // 'um/s' 6, 'mm/ms^2' 7, "°" 8, "%" 9, '1/10um' 10, '1/um' 11, "" 0. Any
  // other text is registered: the first gets 1000, the next 1001, and a text
  // keeps its number for the life of the object.
  uint64_t ParseUnitText(const kxString& unitText);
  // The same, storing the indexes of the length and time units that the text
  // names; an index that the text does not name is left as it was.
  uint64_t ParseUnitText(const kxString& unitText, int32_t& lengthIndex, int32_t& timeIndex);

private:
  float ToInternal(float value, kxQuantityKind kind, int32_t lengthIndex, int32_t timeIndex) const;
  kxString FormatValue(float value, uint64_t kind, bool limited, int16_t resolution) const;
  bool IsRegistered(uint64_t kind) const;

  kxTwoWayMap<int32_t, kxString> mLengthUnits;
  kxTwoWayMap<int32_t, kxString> mTimeUnits;
  std::vector<float> mSecondsPerTimeUnit;
  kxTwoWayMap<uint64_t, kxString> mRegisteredKinds;
  int32_t mInternalLengthUnit = 2;
  int32_t mDisplayLengthUnit = 2;
  int32_t mDisplayTimeUnit = 3;
  int16_t mPrecision = 3;
  kxSubject mSubject;
  uint64_t mFirstRegisteredKind = 1000;
};
