#include "kxTestSandbox.h"

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>

#include <unistd.h>

namespace
{
std::string gRoot;
std::atomic<int> gFolderCounter{0};

void SetVariable(const char* name, const std::string& value)
{
  setenv(name, value.c_str(), 1);
}
} // namespace

void kxTestSandbox::Enter()
{
  const std::string parent = KX_TEST_SANDBOX_PARENT;
  std::filesystem::create_directories(parent);
  std::string pattern = parent + "/run-XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr)
    throw std::runtime_error("kxTestSandbox: cannot create " + pattern);
  gRoot = pattern + "/";
  for (const char* folder :
       {"home", "config", "data", "cache", "state", "runtime", "tmp", "etcxdg", "share"})
    std::filesystem::create_directories(gRoot + folder);
  std::filesystem::permissions(gRoot + "runtime", std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  SetVariable("HOME", gRoot + "home");
  SetVariable("XDG_CONFIG_HOME", gRoot + "config");
  SetVariable("XDG_DATA_HOME", gRoot + "data");
  SetVariable("XDG_CACHE_HOME", gRoot + "cache");
  SetVariable("XDG_STATE_HOME", gRoot + "state");
  SetVariable("XDG_RUNTIME_DIR", gRoot + "runtime");
  SetVariable("XDG_CONFIG_DIRS", gRoot + "etcxdg");
  SetVariable("XDG_DATA_DIRS", gRoot + "share");
  SetVariable("TMPDIR", gRoot + "tmp");
  // Off screen unless the test is run on a real X server on purpose.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
}

void kxTestSandbox::Leave()
{
  if (gRoot.empty())
    return;
  std::error_code ignored;
  std::filesystem::remove_all(gRoot, ignored);
  gRoot.clear();
}

std::string kxTestSandbox::GetRoot()
{
  return gRoot;
}

std::string kxTestSandbox::MakeFolder(const std::string& name)
{
  std::string folder = gRoot + "work/" + name + "-" + std::to_string(++gFolderCounter) + "/";
  std::filesystem::create_directories(folder);
  return folder;
}

std::string kxTestSandbox::GetTestDataFolder()
{
  return KX_TEST_DATA_FOLDER;
}
