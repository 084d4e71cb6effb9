#pragma once

#include <map>

#include "kxString.h"

using kxKeyValueMap = std::map<kxString, kxString>;

// One GET through a new session of the installed factory, its body read as
// key=value lines. A failed request gives the single entry "networkerror"
// with the session's error text. Any thread; blocks it.
kxKeyValueMap kxHttpRequestKeyValues(const kxString& url);

// The key=value lines of an answer body: lines without "=" give nothing, the
// key ends at the first "=", both sides are trimmed, later keys win.
kxKeyValueMap kxParseKeyValueLines(const kxString& body);
