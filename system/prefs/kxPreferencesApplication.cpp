/*
 * Keeps one container of live preferences behind a singleton and hands out a pointer to it, so
 * that its users all change the same object.
 */
#include "kxPreferencesApplication.h"

#include "kxSingleton.h"
#include "kxStyleSheetManager.h"

kxPreferencesApplication::~kxPreferencesApplication() = default;

kxPreferencesApplication* kxPreferencesApplication::GetInstance()
{
  return kxGetSingleton<kxPreferencesApplication>("kxPreferencesApplication", &CreateInstance);
}

kxPreferencesApplication* kxPreferencesApplication::CreateInstance()
{
  return new kxPreferencesApplication();
}

kxSectionContainer* kxPreferencesApplication::GetSectionContainer()
{
  return &mContainer;
}

void kxPreferencesApplication::SetSectionContainer(const kxSectionContainer& container)
{
  mContainer = container;
}

bool kxPreferencesApplication::IsDarkStyle()
{
  // The temporary manager works on the live container, so the answer follows the preferences as
  // they are now.
  return kxStyleSheetManager(&mContainer).IsDarkTheme();
}
