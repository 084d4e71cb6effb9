// The settings policy's trust in group-writable settings among a site
// directory's accounts: the program runs in a private user and mount
// namespace whose /etc/passwd and /etc/group hold 100,000 accounts, each
// with a group of its own, besides the user's. A decision walks both
// databases; a start looks its settings entries up hundreds of times.

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include "kxBenchFolder.h"
#include "kxProcFile.h"
#include "kxSettingsPolicy.h"

namespace
{
constexpr int kAccounts = 100000;
// The login shell of every account written.
constexpr const char* kShell = "/bin/sh";
// Look-ups of the settings entries in one start of the program, as counted.
constexpr int kLookUpsPerStart = 603;

std::string gFolder;

// This process becomes uid 0, named alice, of namespaces whose account
// databases are generated into `folder`; false with the failed step.
bool EnterAccounts(const std::string& folder, std::string& failed)
{
  {
    std::ofstream passwd(folder + "passwd");
    std::ofstream group(folder + "group");
    passwd << "alice:x:0:0::/home/alice:" << kShell << "\n";
    group << "alice:x:0:\n";
    for (int i = 1; i <= kAccounts; ++i)
    {
      const std::string id = std::to_string(100000 + i);
      passwd << "user" << i << ":x:" << id << ":" << id << "::/home/user" << i << ":" << kShell << "\n";
      group << "user" << i << ":x:" << id << ":\n";
    }
  }
  const std::string uidMap = "0 " + std::to_string(::getuid()) + " 1";
  const std::string gidMap = "0 " + std::to_string(::getgid()) + " 1";
  failed = "unshare";
  if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0)
    return false;
  failed = "mapping the ids";
  if (!kxWriteProcFile("/proc/self/setgroups", "deny") ||
      !kxWriteProcFile("/proc/self/uid_map", uidMap) || !kxWriteProcFile("/proc/self/gid_map", gidMap))
    return false;
  failed = "mounting the databases";
  return ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
         ::mount((folder + "passwd").c_str(), "/etc/passwd", nullptr, MS_BIND, nullptr) == 0 &&
         ::mount((folder + "group").c_str(), "/etc/group", nullptr, MS_BIND, nullptr) == 0;
}

// A settings file that the user's private group may write, in a folder of
// its own: its first look-up decides.
std::string MakeGroupWritableSettings(int number)
{
  const std::string folder = gFolder + "settings-" + std::to_string(number);
  ::mkdir(folder.c_str(), 0755);
  const std::string file = folder + "/settings.conf";
  std::ofstream(file) << "[Converter]\n";
  ::chmod(file.c_str(), 0664);
  return file;
}

// One decision: both databases walked through.
void DecideGroupWritableEntry(benchmark::State& state)
{
  const std::string file = MakeGroupWritableSettings(0);
  for (auto _ : state)
  {
    kxString reason;
    benchmark::DoNotOptimize(kxSettingsPolicy::IsTrusted(file, reason));
  }
}
BENCHMARK(DecideGroupWritableEntry)->Unit(benchmark::kMillisecond);

// A start's look-ups of one settings file: the first decides, the others
// use its decision.
void LookUpsOfOneStart(benchmark::State& state)
{
  static int started = 0;
  for (auto _ : state)
  {
    state.PauseTiming();
    const std::string file = MakeGroupWritableSettings(++started);
    state.ResumeTiming();
    for (int lookUp = 0; lookUp < kLookUpsPerStart; ++lookUp)
      benchmark::DoNotOptimize(kxSettingsPolicy::IsTrustedSettingsFile(file));
  }
}
BENCHMARK(LookUpsOfOneStart)->Unit(benchmark::kMillisecond);
} // namespace

int main(int argc, char** argv)
{
  const kxBenchFolder folder("kxSettingsTrustBench");
  gFolder = folder.GetPath();
  std::string failed;
  if (gFolder.empty() || !EnterAccounts(gFolder, failed))
  {
    std::fprintf(stderr, "no private account database: %s: %s\n", failed.c_str(), std::strerror(errno));
    return 1;
  }
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
