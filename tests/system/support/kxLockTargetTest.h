#pragma once

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "kxLockTestSupport.h"
#include "kxTestSandbox.h"

// Fixture of the lock tests: a target "data.txt" in a fresh folder, and an
// environment that names the locks after this process.
class kxLockTargetTest : public testing::Test
{
protected:
  void SetUp() override
  {
    kxInstallLockTestEnvironment();
    mFolder = kxTestSandbox::MakeFolder("locks");
    mTarget = mFolder + "data.txt";
  }

  // The target's companion folder of a kind such as ".wlock_".
  std::string Companion(const std::string& kind) const { return mFolder + kind + "data.txt"; }

  std::string RefusalOf(int32_t mode) const { return kxRefusalOf(mTarget, mode); }

  // The error text of a refused lock of `modeText` on the companion `kind`.
  std::string Refused(const std::string& modeText, const std::string& kind) const
  {
    return "kxFileLockHandle: Could not acquire " + modeText + " " + Companion(kind);
  }

  // The names in a folder.
  static std::set<std::string> NamesIn(const std::string& folder)
  {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      names.insert(entry.path().filename().string());
    return names;
  }

  std::string mFolder;
  std::string mTarget;
};
