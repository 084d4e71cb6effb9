#pragma once

#include <cstdint>
#include <vector>

#include "kxColorRGB.h"
#include "kxMatrix3.h"
#include "kxString.h"
#include "kxStringConvert.h"
#include "kxVector3.h"

// Lists travel as one text with a separator between the elements.

// Replaces the content of `values` with one element per piece of `text` split
// at the (non-empty) separator; empty first and last pieces are dropped, inner
// ones kept. A piece becomes an element as kxFromString reads it into a zero,
// so a piece without a leading number gives 0. Built for the integers of every
// width, float, double and kxString (whose elements are the pieces).
template <class T>
void kxFromString(const kxString& text, std::vector<T>& values, kxString separator);

// Element texts inside a range: float and double with 3 decimals, colours
// with 8 decimals, every other element (integers of every width, kxVector3,
// kxMatrix3, kxString) as its kxToString text.
kxString kxToRangeElementText(float value);
kxString kxToRangeElementText(double value);
kxString kxToRangeElementText(const kxColorRGB& value);
template <class T>
kxString kxToRangeElementText(const T& value)
{
  return kxToString(value);
}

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
