#include "kxSectionContainer.h"

#include <utility>

#include "kxArgumentException.h"
#include "kxNoSuchSectionException.h"

kxSectionContainer::kxSectionContainer(const kxSectionContainer& other)
{
  for (const auto& [name, section] : other.mSections)
    AddSection(name, std::make_unique<kxParameterSection>(*section));
}

kxSectionContainer::kxSectionContainer(kxSectionContainer&& other) noexcept
  : mSections(std::move(other.mSections))
{
  other.mSections.clear();
}

kxSectionContainer::kxSectionContainer(const std::map<kxString, std::map<kxString, kxString>>& sections)
{
  for (const auto& [name, parameters] : sections)
    AddSection(name, std::make_unique<kxParameterSection>(parameters));
}

kxSectionContainer::~kxSectionContainer() = default;

kxSectionContainer& kxSectionContainer::operator=(const kxSectionContainer& other)
{
  if (&other == this)
    return *this;
  Clear();
  for (const auto& [name, section] : other.mSections)
    AddSection(name, std::make_unique<kxParameterSection>(*section));
  return *this;
}

kxSectionContainer& kxSectionContainer::operator=(kxSectionContainer&& other) noexcept
{
  mSections.swap(other.mSections);
  return *this;
}

kxParameterSection& kxSectionContainer::GetSection(const kxString& name)
{
  auto found = mSections.find(name);
  if (found == mSections.end())
    throw kxNoSuchSectionException("kxSectionContainer::GetSection: " + name);
  return *found->second;
}

const kxParameterSection& kxSectionContainer::GetSection(const kxString& name) const
{
  return const_cast<kxSectionContainer*>(this)->GetSection(name);
}

kxParameterSection& kxSectionContainer::GetOrCreateSection(const kxString& name)
{
  auto& section = mSections[name];
  if (!section)
    section = std::make_unique<kxParameterSection>();
  return *section;
}

bool kxSectionContainer::HasSection(const kxString& name) const
{
  return mSections.count(name) != 0;
}

bool kxSectionContainer::HasParameter(const kxString& section, const kxString& key) const
{
  auto found = mSections.find(section);
  return found != mSections.end() && found->second->HasParameter(key);
}

const kxString& kxSectionContainer::GetParameter(const kxString& section, const kxString& key) const
{
  return GetSection(section).GetParameter(key);
}

void kxSectionContainer::SetParameter(const kxString& section, const kxString& key, const kxString& value)
{
  GetSection(section).SetParameter(key, value);
}

kxParameterSection& kxSectionContainer::AddSection(const kxString& name,
                                                   std::unique_ptr<kxParameterSection> section)
{
  auto found = mSections.find(name);
  if (found == mSections.end())
    return *mSections.emplace(name, std::move(section)).first->second;
  found->second->Merge(*section);
  return *found->second;
}

void kxSectionContainer::RemoveSection(const kxString& name)
{
  mSections.erase(name);
}

void kxSectionContainer::RenameSection(const kxString& oldName, const kxString& newName)
{
  if (HasSection(newName))
    throw kxArgumentException("kxSectionContainer::RenameSection: cannot rename, section exist");
  auto found = mSections.find(oldName);
  if (found == mSections.end())
    return;
  auto section = std::move(found->second);
  mSections.erase(found);
  mSections.emplace(newName, std::move(section));
}

void kxSectionContainer::Merge(const kxSectionContainer& other)
{
  if (&other == this)
    return;
  for (const auto& [name, section] : other.mSections)
  {
    auto found = mSections.find(name);
    if (found != mSections.end())
      found->second->Merge(*section);
    else
      mSections.emplace(name, std::make_unique<kxParameterSection>(*section));
  }
}

void kxSectionContainer::Clear()
{
  mSections.clear();
}

bool kxSectionContainer::IsEmpty() const
{
  return mSections.empty();
}

kxString kxSectionContainer::ToString() const
{
  kxString text;
  for (const auto& [name, section] : mSections)
    text += "[" + name + "]\n" + section->ToString();
  return text;
}

std::ostream& kxSectionContainer::Print(std::ostream& stream) const
{
  for (const auto& [name, section] : mSections)
  {
    stream << "[" << name << "]" << std::endl;
    section->Print(stream);
  }
  return stream;
}
