#pragma once

#include <cstdint>
#include <vector>

#include "kxColorRGB.h"
#include "kxMatrix3.h"
#include "kxString.h"
#include "kxVector3.h"

// Lists travel as one text with a separator between the elements.

// Replaces the content of `values` with one element per piece of `text` split
// at the (non-empty) separator; empty first and last pieces are dropped, inner
// ones kept. A piece becomes an element as kxFromString reads it into a zero,
// so a piece without a leading number gives 0. Built for the integers of every
// width, float, double and kxString (whose elements are the pieces).
template <class T>
void kxFromString(const kxString& text, std::vector<T>& values, kxString separator);

// Element texts inside a range: integers in decimal (8-bit ones as numbers),
// float and double with 3 decimals, vectors as "x y z" and matrices in their
// three-line form, colours with 8 decimals, texts unchanged.
kxString kxToRangeElementText(int8_t value);
kxString kxToRangeElementText(uint8_t value);
kxString kxToRangeElementText(int16_t value);
kxString kxToRangeElementText(uint16_t value);
kxString kxToRangeElementText(int32_t value);
kxString kxToRangeElementText(uint32_t value);
kxString kxToRangeElementText(int64_t value);
kxString kxToRangeElementText(uint64_t value);
kxString kxToRangeElementText(float value);
kxString kxToRangeElementText(double value);
kxString kxToRangeElementText(const kxVector3& value);
kxString kxToRangeElementText(const kxMatrix3& value);
kxString kxToRangeElementText(const kxColorRGB& value);
kxString kxToRangeElementText(const kxString& value);

// The element texts of [first, last) joined by the separator; "" for an empty
// range. Takes two pointers into an array or the iterators of a standard
// container (a set is written in its ascending order).
template <class Iterator>
kxString kxToString(Iterator first, Iterator last, kxString separator)
{
  kxString text;
  for (Iterator element = first; element != last; ++element)
  {
    if (element != first)
      text += separator;
    text += kxToRangeElementText(*element);
  }
  return text;
}
