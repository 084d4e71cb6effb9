#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <regex>

#include <gmock/gmock.h>

#include "kxMockEnv.h"
#include "kxTestSandbox.h"
#include "kxTestStandardPaths.h"
#include "kxTestSysInfo.h"

// The process that the usage tests pretend to be: "VoximaFileConverter" with
// id 4321, whose temporary folder is the sandbox's.
class kxUsageTestSysInfo : public kxTestSysInfo
{
public:
  static constexpr uint32_t kProcessId = 4321;

  kxUsageTestSysInfo() : kxTestSysInfo(kProcessId, {kProcessId}) {}

  kxString GetTempPath() const override { return GetTempFolder(); }

  static kxString GetTempFolder() { return kxTestSandbox::GetRoot() + "tmp/"; }
};

// Lets `factory` make a kxUsageTestSysInfo and a kxTestStandardPaths on
// every request, which is what usage logging needs.
inline void kxServeUsageTestFactory(kxMockEnvFactory& factory)
{
  ON_CALL(factory, CreateSysInfo()).WillByDefault([] { return new kxUsageTestSysInfo(); });
  ON_CALL(factory, CreateStandardPaths()).WillByDefault([] { return new kxTestStandardPaths(); });
}

// Installs, once per process, an environment whose factory serves usage
// logging, and returns the factory so that a test can change what it makes.
inline testing::NiceMock<kxMockEnvFactory>& kxInstallUsageTestEnvironment()
{
  testing::NiceMock<kxMockEnvFactory>& factory = kxInstallMockEnvFactory();
  static const bool served = [&factory] {
    kxServeUsageTestFactory(factory);
    return true;
  }();
  (void)served;
  return factory;
}

// An event log with the time of every event line replaced by "TIME".
inline kxString kxWithoutEventTimes(const kxString& log)
{
  return std::regex_replace(log, std::regex(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\t)"), "TIME\t");
}

// Stamps the file as last changed an hour ago, before this process started:
// what an earlier run with the same process id left (in a process-id
// namespace every run gets the same id).
inline void kxStampAsEarlierRun(const std::string& path)
{
  std::filesystem::last_write_time(path,
                                   std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
}

// Takes the names "<head>-<n><extension>" for n = 1 to `count`, as the files
// that earlier runs with the same process id left set aside; the first is a
// folder, which takes a name as well as a file does.
inline void kxTakeSetAsideNames(const std::string& head, const std::string& extension, int count)
{
  for (int n = 1; n <= count; ++n)
  {
    const std::string name = head + "-" + std::to_string(n) + extension;
    if (n == 1)
      std::filesystem::create_directory(name);
    else
      std::ofstream(name) << "run " << n << "\n";
  }
}
