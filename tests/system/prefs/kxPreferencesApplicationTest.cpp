/*
 * Checks that the application preferences are one shared object, found under its class name, and
 * that they keep their own copy of a container given to them.
 */
#include <functional>

#include <gtest/gtest.h>

#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxSingleton.h"

TEST(kxPreferencesApplication, IsTheObjectRegisteredUnderItsClassName)
{
  // As a library loaded into the process would have registered it.
  std::function<kxPreferencesApplication*()> creator = &kxPreferencesApplication::CreateInstance;
  // Fetched through the registry first, so GetInstance has to find this object instead of making a
  // second one.
  kxPreferencesApplication* registered =
    kxGetSingleton<kxPreferencesApplication>("kxPreferencesApplication", creator);
  EXPECT_EQ(kxPreferencesApplication::GetInstance(), registered);
  EXPECT_EQ(kxPreferencesApplication::GetInstance()->GetSectionContainer(),
            registered->GetSectionContainer());
}

TEST(kxPreferencesApplication, OwnsAnIndependentContainer)
{
  kxPreferencesApplication* preferences = kxPreferencesApplication::GetInstance();
  ASSERT_NE(preferences, nullptr);
  EXPECT_TRUE(preferences->GetSectionContainer()->IsEmpty());
  kxSectionContainer given({{"Settings", {{"Key", "given"}}}});
  preferences->SetSectionContainer(given);
  // Changing the original after handing it over must not reach the stored copy.
  given.SetParameter("Settings", "Key", "changed");
  EXPECT_EQ(preferences->GetSectionContainer()->GetParameter("Settings", "Key"), "given");
}
