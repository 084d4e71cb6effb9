#include "kxXmlAttr.h"

#include "kxXmlTag.h"

kxXmlAttr::kxXmlAttr(const kxString& name) : mName(name)
{
}

kxXmlAttr::kxXmlAttr(const kxString& name, kxXmlTag& owner) : mName(name)
{
  owner.AddAttr(this);
}

kxXmlAttr::kxXmlAttr(const kxXmlAttr& other) = default;

kxXmlAttr& kxXmlAttr::operator=(const kxXmlAttr& other) = default;

kxXmlAttr::~kxXmlAttr() = default;

const kxString& kxXmlAttr::GetName() const
{
  return mName;
}

void kxXmlAttr::SetName(const kxString& name)
{
  mName = name;
}
