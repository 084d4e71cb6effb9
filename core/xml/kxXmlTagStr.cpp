#include "kxXmlTagStr.h"

kxXmlTagStr::kxXmlTagStr(const kxString& name, const std::vector<kxString>& attributes)
  : kxXmlTagT<kxString>(name)
{
  // Registered pointers must stay valid: no reallocation after this.
  mStringAttrs.reserve(attributes.size() / 2);
  for (size_t k = 0; k + 1 < attributes.size(); k += 2)
    mStringAttrs.emplace_back(attributes[k], attributes[k + 1]);
  RegisterStringAttrs();
}

kxXmlTagStr::kxXmlTagStr(const kxXmlTagStr& other)
  : kxXmlTagT<kxString>(other), mStringAttrs(other.mStringAttrs)
{
  RegisterStringAttrs();
}

kxXmlTagStr::~kxXmlTagStr() = default;

std::unique_ptr<kxXmlTag> kxXmlTagStr::Clone() const
{
  return std::make_unique<kxXmlTagStr>(*this);
}

std::vector<kxString> kxXmlTagStr::GetAttributeList() const
{
  std::vector<kxString> attributes;
  for (const kxXmlAttrT<kxString>& attr : mStringAttrs)
  {
    attributes.push_back(attr.GetName());
    attributes.push_back(attr.mValue);
  }
  return attributes;
}

void kxXmlTagStr::RegisterStringAttrs()
{
  for (kxXmlAttrT<kxString>& attr : mStringAttrs)
    AddAttr(&attr);
}
