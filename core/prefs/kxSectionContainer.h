#pragma once

#include <map>
#include <memory>
#include <ostream>

#include "kxParameterSection.h"
#include "kxString.h"

// Two-level store of text values addressed by section name and key: the form
// in which every preference and parameter set travels. Owns its sections;
// copies are deep. Takes no lock. Its file forms are kxSectionContainerFiles
// in the system library, beside the file tools.
class kxSectionContainer
{
public:
  using cMap = std::map<kxString, std::unique_ptr<kxParameterSection>>;
  using cIterator = cMap::iterator;
  using cConstIterator = cMap::const_iterator;

  kxSectionContainer() = default;
  kxSectionContainer(const kxSectionContainer& other);
  kxSectionContainer(kxSectionContainer&& other) noexcept;
  explicit kxSectionContainer(const std::map<kxString, std::map<kxString, kxString>>& sections);
  virtual ~kxSectionContainer();

  kxSectionContainer& operator=(const kxSectionContainer& other);
  // Exchanges the contents: the source keeps the target's former sections.
  kxSectionContainer& operator=(kxSectionContainer&& other) noexcept;

  // Throws kxNoSuchSectionException when absent.
  kxParameterSection& GetSection(const kxString& name);
  const kxParameterSection& GetSection(const kxString& name) const;
  kxParameterSection& GetOrCreateSection(const kxString& name);
  bool HasSection(const kxString& name) const;
  bool HasParameter(const kxString& section, const kxString& key) const;
  const kxString& GetParameter(const kxString& section, const kxString& key) const;
  // Never creates the section: throws kxNoSuchSectionException when absent.
  void SetParameter(const kxString& section, const kxString& key, const kxString& value);
  // Takes ownership. When the name exists, the values are merged into the
  // existing section, `section` is deleted and the existing one returned.
  kxParameterSection& AddSection(const kxString& name, std::unique_ptr<kxParameterSection> section);
  void RemoveSection(const kxString& name);
  // Throws kxArgumentException when the new name exists (also when equal to the old).
  void RenameSection(const kxString& oldName, const kxString& newName);
  void Merge(const kxSectionContainer& other);
  void Clear();
  bool IsEmpty() const;

  kxString ToString() const;
  std::ostream& Print(std::ostream& stream) const;

  cIterator Begin() { return mSections.begin(); }
  cIterator End() { return mSections.end(); }
  cConstIterator Begin() const { return mSections.begin(); }
  cConstIterator End() const { return mSections.end(); }

private:
  cMap mSections;
};
