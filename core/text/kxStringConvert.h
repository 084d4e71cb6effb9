#pragma once

#include <cstdint>

#include "kxString.h"
#include "kxVector3.h"

// Values travel as text. The to-text forms never fail; the from-text forms
// read the leading number after white space, ignore the rest and never
// report an error: a caller that must reject bad text tests the text itself.

kxString kxToString(bool value);
kxString kxToString(int8_t value);
kxString kxToString(uint8_t value);
kxString kxToString(int16_t value);
kxString kxToString(uint16_t value);
kxString kxToString(int32_t value);
kxString kxToString(uint32_t value);
kxString kxToString(int64_t value);
kxString kxToString(uint64_t value);
// Fixed notation with `precision` decimals; a negative precision gives general
// notation with 6 significant digits.
kxString kxToString(float value, int16_t precision);
// As for float, with 15 significant digits for a negative precision.
kxString kxToString(double value, int16_t precision);
// "(x, y, z)" with each component in the float form.
kxString kxToString(float x, float y, float z, int16_t precision);
// The shortest text that reads back as the same double ("0.1", "4.4825e-05").
kxString kxToShortestString(double value);
// "x y z" with 3 decimals each.
kxString kxToString(const kxVector3& value);
kxString kxToString(const kxString& value);

// True only for the exact texts "true" and "1".
void kxFromString(const kxString& text, bool& value);
void kxFromString(const kxString& text, int8_t& value);
void kxFromString(const kxString& text, uint8_t& value);
void kxFromString(const kxString& text, int16_t& value);
void kxFromString(const kxString& text, uint16_t& value);
void kxFromString(const kxString& text, int32_t& value);
void kxFromString(const kxString& text, uint32_t& value);
void kxFromString(const kxString& text, int64_t& value);
void kxFromString(const kxString& text, uint64_t& value);
void kxFromString(const kxString& text, float& value);
void kxFromString(const kxString& text, double& value);
// Three floats separated by white space; stops at the first that is missing.
void kxFromString(const kxString& text, kxVector3& value);

// The other rule for unreadable text: the target keeps its value when the text
// does not begin with a number (a stream extraction would store 0). For entry
// fields, where a half-typed text must not wipe the value.
void kxStringToFloat(const kxString& text, float& value);

// Converter object held by typed XML attributes.
template <class T>
class kxStringConvert
{
public:
  kxString ToString(const T& value) const { return kxToString(value); }
  void FromString(const kxString& text, T& value) const { kxFromString(text, value); }
};

template <>
class kxStringConvert<kxString>
{
public:
  kxString ToString(const kxString& value) const { return value; }
  void FromString(const kxString& text, kxString& value) const { value = text; }
};
