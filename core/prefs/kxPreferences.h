#pragma once

#include "kxSectionContainer.h"
#include "kxString.h"

// What a preference dialog edits: a copy of the current values plus the
// values an administrator forced. A forced value wins on every read and
// refuses every write. Nothing reaches the live preferences until the caller
// hands GetValues over.
class kxPreferences
{
public:
  kxPreferences(const kxSectionContainer& current, const kxSectionContainer& forced);
  virtual ~kxPreferences();

  // A forced value is first written into the current values, so the current
  // values must hold its section (kxNoSuchSectionException otherwise).
  // Throws the container's exceptions when the current values lack the key.
  const kxString& GetParameter(const kxString& section, const kxString& key);
  // Ignored for a forced key; never creates a section
  // (kxNoSuchSectionException).
  void SetParameter(const kxString& section, const kxString& key, const kxString& value);
  bool IsEditable(const kxString& section, const kxString& key) const;
  bool HasParameter(const kxString& section, const kxString& key) const;
  bool HasSection(const kxString& section) const;
  kxSectionContainer& GetValues();

  kxSectionContainer::cIterator Begin() { return mCurrent.Begin(); }
  kxSectionContainer::cIterator End() { return mCurrent.End(); }

private:
  kxSectionContainer mCurrent;
  kxSectionContainer mForced;
};
