#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

// A folder of the benchmark's own under TMPDIR for its inputs and outputs,
// removed when the run ends. Its path ends in "/"; empty when it could not
// be made.
class kxBenchFolder
{
public:
  explicit kxBenchFolder(const std::string& name)
  {
    const char* temp = std::getenv("TMPDIR");
    std::string pattern = std::string(temp && *temp ? temp : "/tmp") + "/" + name + "-XXXXXX";
    if (mkdtemp(pattern.data()))
      mPath = pattern + "/";
  }
  ~kxBenchFolder()
  {
    std::error_code ignored;
    if (!mPath.empty())
      std::filesystem::remove_all(mPath, ignored);
  }
  kxBenchFolder(const kxBenchFolder&) = delete;
  kxBenchFolder& operator=(const kxBenchFolder&) = delete;

  const std::string& GetPath() const { return mPath; }

private:
  std::string mPath;
};
