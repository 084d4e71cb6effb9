#pragma once

#include <memory>

#include "kxStringConvert.h"
#include "kxXmlTag.h"

// A tag with a typed text value: the element's text is mValue through the
// converter.
template <class T, class TConvert = kxStringConvert<T>>
class kxXmlTagT : public kxXmlTag
{
public:
  explicit kxXmlTagT(const kxString& name, const T& value = T()) : kxXmlTag(name), mValue(value) {}
  kxXmlTagT(const kxXmlTagT& other) = default;
  kxXmlTagT& operator=(const kxXmlTagT& other) = default;

  std::unique_ptr<kxXmlTag> Clone() const override { return std::make_unique<kxXmlTagT>(*this); }
  kxString ToString() const override { return mConvert.ToString(mValue); }
  void FromString(const kxString& text) override { mConvert.FromString(text, mValue); }

  T mValue;
  TConvert mConvert;
};
