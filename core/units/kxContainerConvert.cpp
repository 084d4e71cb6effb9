#include "kxContainerConvert.h"

#include "kxStringTools.h"

namespace
{
template <class T>
void ReadElement(const kxString& piece, T& value)
{
  kxFromString(piece, value);
}

void ReadElement(const kxString& piece, kxString& value)
{
  value = piece;
}
} // namespace

template <class T>
void kxFromString(const kxString& text, std::vector<T>& values, kxString separator)
{
  values.clear();
  const kxStringList pieces = kxSplit(text, separator);
  values.reserve(pieces.size());
  for (const auto& piece : pieces)
  {
    T value{};
    ReadElement(piece, value);
    values.push_back(value);
  }
}

template void kxFromString(const kxString&, std::vector<int8_t>&, kxString);
template void kxFromString(const kxString&, std::vector<uint8_t>&, kxString);
template void kxFromString(const kxString&, std::vector<int16_t>&, kxString);
template void kxFromString(const kxString&, std::vector<uint16_t>&, kxString);
template void kxFromString(const kxString&, std::vector<int32_t>&, kxString);
template void kxFromString(const kxString&, std::vector<uint32_t>&, kxString);
template void kxFromString(const kxString&, std::vector<int64_t>&, kxString);
template void kxFromString(const kxString&, std::vector<uint64_t>&, kxString);
template void kxFromString(const kxString&, std::vector<float>&, kxString);
template void kxFromString(const kxString&, std::vector<double>&, kxString);
template void kxFromString(const kxString&, std::vector<kxString>&, kxString);

kxString kxToRangeElementText(float value)
{
  return kxToString(value, int16_t{3});
}

kxString kxToRangeElementText(double value)
{
  return kxToString(value, int16_t{3});
}

kxString kxToRangeElementText(const kxColorRGB& value)
{
  return kxToString(value, int16_t{8});
}
