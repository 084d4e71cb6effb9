#pragma once

#include <memory>

#include "kxStringConvert.h"
#include "kxXmlAttr.h"

// A typed XML attribute: the owning class reads and writes mValue directly;
// the text form is the converter's.
template <class T, class TConvert = kxStringConvert<T>>
class kxXmlAttrT : public kxXmlAttr
{
public:
  explicit kxXmlAttrT(const kxString& name, const T& value = T()) : kxXmlAttr(name), mValue(value) {}
  kxXmlAttrT(const kxString& name, kxXmlTag& owner, const T& value = T())
    : kxXmlAttr(name, owner), mValue(value)
  {
  }
  kxXmlAttrT(const kxXmlAttrT& other) = default;
  kxXmlAttrT& operator=(const kxXmlAttrT& other) = default;

  std::shared_ptr<kxXmlAttr> Clone() const override { return std::make_shared<kxXmlAttrT>(*this); }
  kxString ToString() const override { return mConvert.ToString(mValue); }
  void FromString(const kxString& text) override { mConvert.FromString(text, mValue); }

  T mValue;
  TConvert mConvert;
};
