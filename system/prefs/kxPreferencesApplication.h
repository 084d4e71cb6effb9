#pragma once

#include "kxSectionContainer.h"

// The process-wide owner of the live preferences, registered as
// "kxPreferencesApplication" and never destroyed. The container has no lock:
// it belongs to the GUI thread.
class kxPreferencesApplication
{
public:
  virtual ~kxPreferencesApplication();

  // Never null.
  static kxPreferencesApplication* GetInstance();
  // A new instance with empty preferences; the creator of the singleton.
  static kxPreferencesApplication* CreateInstance();

  kxSectionContainer* GetSectionContainer();
  // Replaces the live preferences by a deep copy of `container`.
  void SetSectionContainer(const kxSectionContainer& container);
  // Whether the style sheet the preferences choose is a dark one.
  bool IsDarkStyle();

private:
  kxPreferencesApplication() = default;

  kxSectionContainer mContainer;
};
