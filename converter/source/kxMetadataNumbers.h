#pragma once

#include <cstdint>
#include <string>

// Numbers in metadata text, read strictly: nothing but decimal digits for
// counts, a finite C-locale number for measures.

// False (value unchanged) unless `text` is a decimal count that fits.
bool kxParseCount(const std::string& text, uint64_t& value);

// The number at the start of `text`, 0 when there is none or it is not finite.
double kxParseMeasure(const std::string& text);

// A 32-bit float tag as the decimal its writer meant: through its shortest
// round-trip text, so 5.0f stays 5 and 0.1f becomes 0.1, not 0.100000001.
double kxWidenFloat(float value);
