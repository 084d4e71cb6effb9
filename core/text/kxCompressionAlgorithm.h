#pragma once

#include <cstdint>

#include "kxString.h"

// The compression of the native-format writer, identified by the integer code
// that travels in every conversion job: 0 none, 1..9 gzip, 11..19 shuffle and
// gzip (level = last digit), 21 LZ4, 31 shuffle and LZ4, 41 dynamic range.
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
// 1..9 for the gzip codes, 0 for every other code.
int32_t kxGetCompressionGzipLevel(const kxCompressionAlgorithm& algorithm);

// Stores the code of a known name; an unknown name leaves `algorithm` as it
// was, so callers set their default first.
void kxCompressionAlgorithmFromName(const kxString& name, kxCompressionAlgorithm& algorithm);
// An unknown code gives the name of code 0.
kxString kxCompressionAlgorithmToName(const kxCompressionAlgorithm& algorithm);
