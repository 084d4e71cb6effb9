#pragma once

#include <fstream>
#include <map>
#include <memory>

#include <sys/stat.h>

#include <gmock/gmock.h>

#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxEnvUtils.h"
#include "kxMockEnvUtils.h"
#include "kxQtTestSupport.h"
#include "kxTestSandbox.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"

// Usage counters kept in memory.
class kxMemoryEventRegistry : public kxUsageDataEventRegistry
{
public:
  int32_t GetCounter(const kxString& name) override { return mCounters[name]; }
  void SetCounter(const kxString& name, int32_t value) override { mCounters[name] = value; }
  void Load() override {}
  void Save() override {}

  std::map<kxString, int32_t> mCounters;
};

// The environment of the dialog tests, installed once per process: the
// lenient mock environment of the widget tests (temporary folder in the
// sandbox), mock environment utilities whose program folder is the sandbox's
// "bin/", and a usage-data store over a memory registry.
struct kxDialogTestEnvironment
{
  testing::NiceMock<kxMockEnvImpl>& mEnv;
  testing::NiceMock<kxMockEnvUtilsImpl>& mUtils;
  kxMemoryEventRegistry& mRegistry;

  static kxString GetProgramFolder() { return kxTestSandbox::GetRoot() + "bin/"; }
  static kxString GetTempFolder() { return kxTestSandbox::GetRoot() + "tmp/"; }
};

inline kxDialogTestEnvironment kxInstallDialogTestEnvironment()
{
  testing::NiceMock<kxMockEnvImpl>& env = kxInstallQtTestEnvironment();
  static testing::NiceMock<kxMockEnvUtilsImpl>* const utils = [] {
    auto* made = new testing::NiceMock<kxMockEnvUtilsImpl>();
    testing::Mock::AllowLeak(made);
    kxEnvUtils::SetEnvUtilsImpl(made);
    return made;
  }();
  static const std::shared_ptr<kxMemoryEventRegistry> registry = [] {
    auto made = std::make_shared<kxMemoryEventRegistry>();
    kxUsageDataStore::Init("host", "version", made);
    return made;
  }();
  static kxApplicationUnitImpl* const units = [] {
    auto* made = new kxApplicationUnitImpl();
    kxApplicationUnit::SetImpl(made);
    return made;
  }();
  (void)units;
  ON_CALL(*utils, GetExecutablePath())
    .WillByDefault(testing::Return(kxDialogTestEnvironment::GetProgramFolder()));
  ::mkdir(kxDialogTestEnvironment::GetProgramFolder().c_str(), 0700);
  ::mkdir(kxDialogTestEnvironment::GetTempFolder().c_str(), 0700);
  return {env, *utils, *registry};
}

// Writes a file with `text`; with `executable` it may be run.
inline void kxWriteTestFile(const kxString& path, const kxString& text, bool executable = false)
{
  {
    std::ofstream file(path, std::ios::binary | std::ios::trunc);
    file << text;
  }
  if (executable)
    ::chmod(path.c_str(), 0700);
}

inline bool kxTestFileExists(const kxString& path)
{
  struct stat info;
  return ::stat(path.c_str(), &info) == 0;
}
