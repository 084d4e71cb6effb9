#pragma once

#include <cstdint>

#include "kxString.h"

// The compression of the native-format writer, identified by the integer code
// that travels in every conversion job: 0 none, 1..9 gzip, 11..19 shuffle and
// gzip (level = last digit), 21 LZ4, 31 shuffle and LZ4, 41 dynamic range.
// These functions are the one place that says what a code means; the
// program, its usage records and the converter's codec all ask them.

// Gzip level 2: the code wherever no other is chosen.
constexpr int32_t kDefaultCompressionCode = 2;

class kxCompressionAlgorithm
{
public:
  explicit kxCompressionAlgorithm(int32_t code);

  int32_t GetCode() const;
  void SetCode(int32_t code);

private:
  int32_t mCode;
};

bool kxIsCompressionNone(const kxCompressionAlgorithm& algorithm);
bool kxIsCompressionGzip(const kxCompressionAlgorithm& algorithm);
bool kxIsCompressionLZ4(const kxCompressionAlgorithm& algorithm);
bool kxIsCompressionShuffle(const kxCompressionAlgorithm& algorithm);
// Whether the native writer can write the code: none, gzip or LZ4, with or
// without shuffle. Dynamic range (41) and unknown codes it cannot.
bool kxIsCompressionSupported(const kxCompressionAlgorithm& algorithm);
// 1..9 for the gzip codes, 0 for every other code.
int32_t kxGetCompressionGzipLevel(const kxCompressionAlgorithm& algorithm);

// Stores the code of a known name; an unknown name leaves `algorithm` as it
// was, so callers set their default first.
void kxCompressionAlgorithmFromName(const kxString& name, kxCompressionAlgorithm& algorithm);
// An unknown code gives the name of code 0.
kxString kxCompressionAlgorithmToName(const kxCompressionAlgorithm& algorithm);
