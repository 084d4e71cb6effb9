#include "kxTestUser.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <sched.h>
#include <linux/capability.h>
#include <linux/sched.h>
#include <sys/prctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kxProcFile.h"
#include "kxTestSandbox.h"

namespace
{
namespace stdfs = std::filesystem;

// Exit status of a child that could not make its world.
constexpr int kCannotPrepare = 77;

void ChangeOwner(const std::string& folder, uid_t user)
{
  ::lchown(folder.c_str(), user, user);
  for (const stdfs::directory_entry& entry : stdfs::recursive_directory_iterator(folder))
    ::lchown(entry.path().c_str(), user, user);
}

// The sandbox root and the folders below it down to the given ones are made
// by root with private modes; the ordinary user must pass through them.
void OpenTheWayTo(const std::string& folder)
{
  const stdfs::path root = stdfs::path(kxTestSandbox::GetRoot()).parent_path();
  stdfs::path own(folder);
  if (!own.has_filename())
    own = own.parent_path();
  for (stdfs::path at = own.parent_path(); !at.empty(); at = at.parent_path())
  {
    struct stat status
    {
    };
    if (::stat(at.c_str(), &status) == 0)
      ::chmod(at.c_str(), (status.st_mode & 07777) | S_IXOTH);
    if (at == root || at == at.root_path())
      break;
  }
}

// Drops every id to nobody's. Only the right to pass through and read folders
// is kept (also across exec), so that a build tree inside a private home
// stays reachable; writing is checked as for any user.
bool DropToNobody(std::string& why)
{
  const auto fail = [&why](const char* step) {
    why = std::string(step) + ": " + std::strerror(errno);
    return false;
  };
  if (::setgroups(0, nullptr) != 0)
    return fail("setgroups");
  if (::setgid(kxTestUser::kNobody) != 0)
    return fail("setgid");
  if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
    return fail("keeping capabilities");
  if (::setuid(kxTestUser::kNobody) != 0)
    return fail("setuid");
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct data[2]{};
  const unsigned bit = 1u << CAP_DAC_READ_SEARCH;
  data[0].effective = data[0].permitted = data[0].inheritable = bit;
  if (::syscall(SYS_capset, &header, data) != 0)
    return fail("capset");
  if (::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_RAISE, CAP_DAC_READ_SEARCH, 0, 0) != 0)
    return fail("ambient capability");
  return true;
}

// Makes this process enter a private user namespace, and the namespaces of
// `flags` besides, in which this user's ids are `user` and `group`; false
// with the step that failed.
bool EnterUserNamespace(int flags, uid_t user, gid_t group, std::string& step)
{
  const std::string uidMap = std::to_string(user) + " " + std::to_string(::getuid()) + " 1";
  const std::string gidMap = std::to_string(group) + " " + std::to_string(::getgid()) + " 1";
  step = "unshare";
  if (::unshare(CLONE_NEWUSER | flags) != 0)
    return false;
  step = "mapping the ids";
  return kxWriteProcFile("/proc/self/setgroups", "deny") &&
         kxWriteProcFile("/proc/self/uid_map", uidMap) && kxWriteProcFile("/proc/self/gid_map", gidMap);
}

// Waits for the child and ends this process as it ended.
[[noreturn]] void EndAsChild(pid_t child)
{
  int status = 0;
  while (::waitpid(child, &status, 0) == -1 && errno == EINTR)
  {
  }
  ::_exit(WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
}

// Runs body in a forked child once `prepare` has made the child's world; a
// reason from `prepare` skips the test. The child never returns into the
// test program, which would run on.
void RunInChild(const std::function<bool(std::string&)>& prepare, const std::function<void()>& body)
{
  // Why the child could not prepare comes back through a pipe.
  int reason[2];
  ASSERT_EQ(::pipe(reason), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1) << std::strerror(errno);
  if (child == 0)
  {
    ::close(reason[0]);
    std::string why;
    if (!prepare(why))
    {
      (void)!::write(reason[1], why.data(), why.size());
      ::_exit(kCannotPrepare);
    }
    ::close(reason[1]);
    try
    {
      body();
    }
    catch (const std::exception& error)
    {
      ADD_FAILURE() << "exception: " << error.what();
    }
    catch (...)
    {
      ADD_FAILURE() << "unknown exception";
    }
    std::fflush(nullptr);
    ::_exit(testing::Test::HasFailure() ? 1 : 0);
  }
  ::close(reason[1]);
  std::string why;
  char buffer[256];
  for (ssize_t got; (got = ::read(reason[0], buffer, sizeof buffer)) > 0;)
    why.append(buffer, static_cast<size_t>(got));
  ::close(reason[0]);
  int status = 0;
  while (::waitpid(child, &status, 0) == -1 && errno == EINTR)
  {
  }
  if (WIFEXITED(status) && WEXITSTATUS(status) == kCannotPrepare && !why.empty())
    GTEST_SKIP() << why;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
    << "the part run in a child process failed (see above), status " << status;
}
} // namespace

void kxTestUser::RunAsOrdinaryUser(const std::vector<std::string>& ownFolders,
                                   const std::function<void()>& body)
{
  if (::geteuid() != 0)
  {
    body();
    return;
  }
  for (const std::string& folder : ownFolders)
  {
    OpenTheWayTo(folder);
    ChangeOwner(folder, kNobody);
  }
  RunInChild(
    [](std::string& why) {
      if (DropToNobody(why))
        return true;
      why = "cannot run as the ordinary user " + std::to_string(kNobody) + ": " + why;
      return false;
    },
    body);
  for (const std::string& folder : ownFolders)
    ChangeOwner(folder, 0);
}

void kxTestUser::RunWithAccounts(const std::string& passwd, const std::string& group,
                                 const std::function<void()>& body)
{
  const std::string folder = kxTestSandbox::MakeFolder("accounts");
  std::ofstream(folder + "passwd") << passwd;
  std::ofstream(folder + "group") << group;
  RunInChild(
    [&folder](std::string& why) {
      const auto fail = [&why](const std::string& step) {
        why = "no private account database: " + step + ": " + std::strerror(errno);
        return false;
      };
      std::string step;
      if (!EnterUserNamespace(CLONE_NEWNS, 0, 0, step))
        return fail(step);
      if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        return fail("making the mounts private");
      for (const char* name : {"passwd", "group"})
      {
        const std::string target = std::string("/etc/") + name;
        if (::mount((folder + name).c_str(), target.c_str(), nullptr, MS_BIND, nullptr) != 0)
          return fail("mounting over " + target);
      }
      return true;
    },
    body);
}

namespace
{
// In a private user and mount namespace (as this user), a tmpfs of `size`
// over `folder`; false with the failed step in `step`.
bool MountSmallFileSystem(const std::string& folder, const std::string& size, std::string& step)
{
  if (!EnterUserNamespace(CLONE_NEWNS, ::getuid(), ::getgid(), step))
    return false;
  step = "making the mounts private";
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return false;
  step = "mounting a tmpfs";
  return ::mount("none", folder.c_str(), "tmpfs", 0, ("size=" + size).c_str()) == 0;
}
} // namespace

void kxTestUser::RunOnSmallFileSystem(const std::string& folder, const std::string& size,
                                      const std::function<void()>& body)
{
  RunInChild(
    [&](std::string& why) {
      std::string step;
      if (MountSmallFileSystem(folder, size, step))
        return true;
      why = "no small file system: " + step + ": " + std::strerror(errno);
      return false;
    },
    body);
}

void kxTestUser::RunOnFullFileSystem(const std::string& folder, const std::function<void()>& body)
{
  RunInChild(
    [&folder](std::string& why) {
      const auto fail = [&why](const std::string& step) {
        why = "no full file system: " + step + ": " + std::strerror(errno);
        return false;
      };
      std::string step;
      if (!MountSmallFileSystem(folder, "256k", step))
        return fail(step);
      // A filler takes every byte and stays open, unlinked, while the child
      // lives.
      const std::string filler = folder + "/filler";
      const int file = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
      if (file < 0 || ::unlink(filler.c_str()) != 0)
        return fail("making a filler");
      const std::string block(4096, 'x');
      while (::write(file, block.data(), block.size()) > 0)
      {
      }
      while (::write(file, block.data(), 1) > 0)
      {
      }
      return errno == ENOSPC || fail("filling it");
    },
    body);
}

void kxTestUser::RunInPidNamespace(int processId, const std::function<void()>& body)
{
  RunInChild(
    [processId](std::string& why) {
      const auto fail = [&why](const std::string& step) {
        why = "no private pid namespace: " + step + ": " + std::strerror(errno);
        return false;
      };
      std::string step;
      if (!EnterUserNamespace(CLONE_NEWPID, ::getuid(), ::getgid(), step))
        return fail(step);
      // This process stays outside; its first child is the namespace's
      // init, and the child that one makes gets the id asked for.
      const pid_t init = ::fork();
      if (init < 0)
        return fail("fork");
      if (init > 0)
        EndAsChild(init);
      const pid_t wanted = processId;
      clone_args arguments{};
      arguments.exit_signal = SIGCHLD;
      arguments.set_tid = reinterpret_cast<uint64_t>(&wanted);
      arguments.set_tid_size = 1;
      const long child = ::syscall(SYS_clone3, &arguments, sizeof arguments);
      if (child < 0)
        return fail("making process " + std::to_string(processId));
      if (child > 0)
        EndAsChild(static_cast<pid_t>(child));
      return true;
    },
    body);
}
