#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

// The text forms in which the analysis reads and writes single values and
// lists. Readers never fail: unreadable text gives what a stream extraction
// gives (0 for numbers).

// True for exactly "true" or "1".
bool kxStringToBool(const kxString& text);
void kxStringToBool(const kxString& text, bool& value);
uint64_t kxStringToUInt64(const kxString& text);
// 0 for a text without a number; kxStringToFloat(text, value) of
// kxStringConvert.h keeps the value instead.
float kxStringToFloat(const kxString& text);

// Split at " "; each piece read as a signed 32-bit number, an empty piece as 0.
std::vector<int32_t> kxParseIntList(const kxString& text);
// Split at " "; each piece read as an unsigned 64-bit number, an empty piece as 0.
std::vector<uint64_t> kxParseUInt64List(const kxString& text);

// The numbers joined by single blanks.
kxString kxJoinIntVector(const std::vector<int32_t>& values);
kxString kxJoinUInt64Vector(const std::vector<uint64_t>& values);
// "x y z", each the shortest text that reads back as the same double.
kxString kxVector3ToString(double x, double y, double z);
