#pragma once

#include "kxString.h"

// Reads the float at the start of `text` (leading blanks skipped, the rest
// ignored) into `value`; text without a number there leaves `value` as it was.
void kxStringToFloat(const kxString& text, float& value);
