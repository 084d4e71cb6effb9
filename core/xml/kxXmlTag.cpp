#include "kxXmlTag.h"

#include <algorithm>
#include <cstring>

#include "kxArgumentException.h"
#include "kxXmlAttr.h"
#include "kxXmlTagReader.h"
#include "kxXmlTools.h"

kxXmlTag::kxXmlTag(const kxString& name) : mName(name)
{
}

kxXmlTag::kxXmlTag(const kxXmlTag& other) : mName(other.mName)
{
}

kxXmlTag& kxXmlTag::operator=(const kxXmlTag& other)
{
  mName = other.mName;
  return *this;
}

kxXmlTag::~kxXmlTag()
{
  if (mParent != nullptr)
    mParent->RemoveTag(this);
  for (kxXmlTag* tag : mTags)
    tag->mParent = nullptr;
}

kxString kxXmlTag::ToString() const
{
  return kxString();
}

void kxXmlTag::FromString(const kxString& text)
{
}

kxString kxXmlTag::ToXml() const
{
  kxString xml = "<" + mName;
  for (const kxXmlAttr* attr : mAttrs)
    xml += " " + attr->GetName() + "=\"" + kxXmlEscape(attr->ToString()) + "\"";
  kxString text = kxXmlEscape(ToString());
  if (mTags.empty())
    return xml + (text.empty() ? "/>\n" : ">" + text + "</" + mName + ">\n");
  xml += ">\n" + text;
  for (const kxXmlTag* tag : mTags)
    xml += tag->ToXml();
  return xml + "</" + mName + ">\n";
}

void kxXmlTag::FromXml(const kxString& xml)
{
  kxXmlTagReader reader(this);
  try
  {
    reader.ParseDocument(xml.c_str(), std::strlen(xml.c_str()));
  }
  catch (...)
  {
    ResetRouting();
    throw;
  }
  if (reader.GetErrorState() != 0)
  {
    // A half-read element must not swallow the next document.
    ResetRouting();
    throw kxException("kxException", reader.GetErrorText());
  }
}

bool kxXmlTag::OnStartElement(const kxString& name, const std::vector<kxString>& attributes)
{
  if (mActive != nullptr && mActive != this)
    return mActive->OnStartElement(name, attributes);
  if (mActive == nullptr)
  {
    if (name != mName)
      return false;
    mStartSubject.Notify(nullptr);
    kxString value;
    for (kxXmlAttr* attr : mAttrs)
      if (kxXmlGetAttribute(attributes, attr->GetName(), value))
        attr->FromString(value);
    mActive = this;
    return true;
  }
  // Elements nested in one that no child takes are still offered to the children.
  kxXmlTag* child = FindTag(name);
  if (child == nullptr)
    return false;
  child->OnStartElement(name, attributes);
  mActive = child;
  return true;
}

bool kxXmlTag::OnEndElement(const kxString& name, const kxString& text)
{
  if (mActive != nullptr && mActive != this)
  {
    kxXmlTag* child = mActive;
    // A refused end belongs to an element that the child ignored: the child
    // is still inside its own element.
    if (!child->OnEndElement(name, text))
      return false;
    if (child->mActive == nullptr)
      mActive = this;
    return true;
  }
  if (name != mName || mActive == nullptr)
    return false;
  if (!text.empty())
    FromString(text);
  mEndSubject.Notify(nullptr);
  mActive = nullptr;
  return true;
}

void kxXmlTag::AddAttr(kxXmlAttr* attr)
{
  mAttrs.push_back(attr);
}

void kxXmlTag::AddAttr(kxXmlAttr* attr, const kxString& name)
{
  attr->SetName(name);
  AddAttr(attr);
}

void kxXmlTag::AddTag(kxXmlTag* tag)
{
  if (tag->mParent != nullptr)
    tag->mParent->RemoveTag(tag);
  mTags.push_back(tag);
  tag->mParent = this;
}

void kxXmlTag::RemoveAttr(kxXmlAttr* attr)
{
  auto found = std::find(mAttrs.begin(), mAttrs.end(), attr);
  if (found != mAttrs.end())
    mAttrs.erase(found);
}

void kxXmlTag::RemoveTag(kxXmlTag* tag)
{
  auto found = std::find(mTags.begin(), mTags.end(), tag);
  if (found != mTags.end())
    mTags.erase(found);
  tag->mParent = nullptr;
  // Still inside this element, but no longer routing into the removed child.
  if (mActive == tag)
    mActive = this;
}

void kxXmlTag::ClearAttrs()
{
  mAttrs.clear();
}

void kxXmlTag::ClearTags()
{
  for (kxXmlTag* tag : mTags)
    tag->mParent = nullptr;
  mTags.clear();
  if (mActive != nullptr)
    mActive = this;
}

kxXmlAttr& kxXmlTag::GetAttr(const kxString& name)
{
  kxXmlAttr* attr = FindAttr(name);
  if (attr == nullptr)
    throw kxArgumentException("kxXmlTag::GetAttr(\"" + name + "\") - Attribute does not exist!");
  return *attr;
}

const kxXmlAttr& kxXmlTag::GetAttr(const kxString& name) const
{
  return const_cast<kxXmlTag*>(this)->GetAttr(name);
}

kxXmlTag& kxXmlTag::GetTag(const kxString& name)
{
  kxXmlTag* tag = FindTag(name);
  if (tag == nullptr)
    throw kxArgumentException("kxXmlTag::GetTag(\"" + name + "\") - Tag does not exist!");
  return *tag;
}

const kxXmlTag& kxXmlTag::GetTag(const kxString& name) const
{
  return const_cast<kxXmlTag*>(this)->GetTag(name);
}

bool kxXmlTag::HasAttr(const kxString& name) const
{
  return FindAttr(name) != nullptr;
}

bool kxXmlTag::HasTag(const kxString& name) const
{
  return FindTag(name) != nullptr;
}

std::vector<kxString> kxXmlTag::GetAttrNames() const
{
  std::vector<kxString> names;
  for (const kxXmlAttr* attr : mAttrs)
    names.push_back(attr->GetName());
  return names;
}

std::vector<kxString> kxXmlTag::GetTagNames() const
{
  std::vector<kxString> names;
  for (const kxXmlTag* tag : mTags)
    names.push_back(tag->mName);
  return names;
}

const kxString& kxXmlTag::GetName() const
{
  return mName;
}

kxSubject& kxXmlTag::GetStartSubject()
{
  return mStartSubject;
}

kxSubject& kxXmlTag::GetEndSubject()
{
  return mEndSubject;
}

kxXmlAttr* kxXmlTag::FindAttr(const kxString& name) const
{
  for (kxXmlAttr* attr : mAttrs)
    if (attr->GetName() == name)
      return attr;
  return nullptr;
}

kxXmlTag* kxXmlTag::FindTag(const kxString& name) const
{
  for (kxXmlTag* tag : mTags)
    if (tag->mName == name)
      return tag;
  return nullptr;
}

void kxXmlTag::ResetRouting()
{
  mActive = nullptr;
  for (kxXmlTag* tag : mTags)
    tag->ResetRouting();
}
