#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "kxString.h"

// Base64 of RFC 4648 with pad characters.
kxString kxBase64Encode(const uint8_t* data, size_t length);
kxString kxBase64Encode(const kxString& bytes);
// The encoding with "+" and "/" replaced, the pad characters dropped unless
// `keepPadding`.
kxString kxBase64EncodeUrl(const kxString& bytes, char plusReplacement, char slashReplacement,
                           bool keepPadding);
// Throws kxException when the length is not a multiple of 4. A character
// outside the alphabet ("=" included) is not skipped: it costs the result one
// byte from its end and restarts the group of four, so stray line breaks give
// a shorter, shifted result rather than an error. The result never shrinks
// below empty.
std::vector<uint8_t> kxBase64Decode(const char* text, size_t length);
std::vector<uint8_t> kxBase64Decode(const kxString& text);

// UTF-8 to UTF-16, up to the first zero byte. Code points beyond the Basic
// Multilingual Plane become surrogate pairs. A malformed sequence (a missing
// continuation byte, an overlong form, a value beyond U+10FFFF) is not
// decoded: its lead and the bytes that would have followed pass one unit
// each, ASCII as itself and any other byte b as 0xFF00 | b.
std::u16string kxUtf8ToUtf16(const kxString& text);
// UTF-16 to UTF-8, up to the first zero unit. A surrogate pair becomes one
// four-byte sequence; a lone surrogate becomes three bytes of its own, so that
// any unit sequence survives the way back through kxUtf8ToUtf16.
kxString kxUtf16ToUtf8(const std::u16string& text);
// Text in the system's encoding to UTF-8. The system encoding is UTF-8, so
// this is the text up to its first zero byte, through UTF-16 and back.
kxString kxAnsiToUtf8(const kxString& text);
