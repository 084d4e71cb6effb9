#include "kxCompressionAlgorithm.h"

#include "kxTwoWayMap.h"

namespace
{
using kxCompressionNameMap = kxTwoWayMap<int32_t, kxString>;

// The first row becomes the fallback name of unknown codes.
kxCompressionNameMap kxMakeCompressionNameMap()
{
  kxCompressionNameMap names;
  names.Insert(0, "eCompressionAlgorithmNone");
  names.Insert(1, "eCompressionAlgorithmGzipLevel1");
  names.Insert(2, "eCompressionAlgorithmGzipLevel2");
  names.Insert(3, "eCompressionAlgorithmGzipLevel3");
  names.Insert(4, "eCompressionAlgorithmGzipLevel4");
  names.Insert(5, "eCompressionAlgorithmGzipLevel5");
  names.Insert(6, "eCompressionAlgorithmGzipLevel6");
  names.Insert(7, "eCompressionAlgorithmGzipLevel7");
  names.Insert(8, "eCompressionAlgorithmGzipLevel8");
  names.Insert(9, "eCompressionAlgorithmGzipLevel9");
  names.Insert(11, "eCompressionAlgorithmShuffleGzipLevel1");
  names.Insert(12, "eCompressionAlgorithmShuffleGzipLevel2");
  names.Insert(13, "eCompressionAlgorithmShuffleGzipLevel3");
  names.Insert(14, "eCompressionAlgorithmShuffleGzipLevel4");
  names.Insert(15, "eCompressionAlgorithmShuffleGzipLevel5");
  names.Insert(16, "eCompressionAlgorithmShuffleGzipLevel6");
  names.Insert(17, "eCompressionAlgorithmShuffleGzipLevel7");
  names.Insert(18, "eCompressionAlgorithmShuffleGzipLevel8");
  names.Insert(19, "eCompressionAlgorithmShuffleGzipLevel9");
  names.Insert(21, "eCompressionAlgorithmLZ4");
  names.Insert(31, "eCompressionAlgorithmShuffleLZ4");
  names.Insert(41, "eCompressionAlgorithmDynamicRange");
  return names;
}

bool kxIsGzipCode(int32_t code)
{
  return (code >= 1 && code <= 9) || (code >= 11 && code <= 19);
}
} // namespace

kxCompressionAlgorithm::kxCompressionAlgorithm(int32_t code) : mCode(code)
{
}

int32_t kxCompressionAlgorithm::GetCode() const
{
  return mCode;
}

void kxCompressionAlgorithm::SetCode(int32_t code)
{
  mCode = code;
}

bool kxIsCompressionNone(const kxCompressionAlgorithm& algorithm)
{
  return algorithm.GetCode() == 0;
}

bool kxIsCompressionGzip(const kxCompressionAlgorithm& algorithm)
{
  return kxIsGzipCode(algorithm.GetCode());
}

bool kxIsCompressionLZ4(const kxCompressionAlgorithm& algorithm)
{
  return algorithm.GetCode() == 21 || algorithm.GetCode() == 31;
}

bool kxIsCompressionShuffle(const kxCompressionAlgorithm& algorithm)
{
  int32_t code = algorithm.GetCode();
  return (code >= 11 && code <= 19) || code == 31;
}

bool kxIsCompressionSupported(const kxCompressionAlgorithm& algorithm)
{
  return kxIsCompressionNone(algorithm) || kxIsCompressionGzip(algorithm) ||
         kxIsCompressionLZ4(algorithm);
}

int32_t kxGetCompressionGzipLevel(const kxCompressionAlgorithm& algorithm)
{
  int32_t code = algorithm.GetCode();
  return kxIsGzipCode(code) ? code % 10 : 0;
}

void kxCompressionAlgorithmFromName(const kxString& name, kxCompressionAlgorithm& algorithm)
{
  static const kxCompressionNameMap names = kxMakeCompressionNameMap();
  int32_t code = algorithm.GetCode();
  names.GetA(name, code);
  algorithm.SetCode(code);
}

kxString kxCompressionAlgorithmToName(const kxCompressionAlgorithm& algorithm)
{
  static const kxCompressionNameMap names = kxMakeCompressionNameMap();
  return names.GetB(algorithm.GetCode());
}
