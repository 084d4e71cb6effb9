#pragma once

#include <initializer_list>
#include <map>
#include <utility>

#include "kxString.h"

using kxKeyValueMap = std::map<kxString, kxString>;

// One GET through a new session of the installed factory, its body read as
// key=value lines. A failed request gives the single entry "networkerror"
// with the session's error text. Any thread; blocks it.
kxKeyValueMap kxHttpRequestKeyValues(const kxString& url);

// Copies every present, non-empty value of `keys` out of `map` into its
// target; true when all of them were there.
bool kxTakeKeyValues(const kxKeyValueMap& map,
                     std::initializer_list<std::pair<const char*, kxString*>> keys);

// The key=value lines of an answer body: lines without "=" give nothing, the
// key ends at the first "=", both sides are trimmed, later keys win.
kxKeyValueMap kxParseKeyValueLines(const kxString& body);
