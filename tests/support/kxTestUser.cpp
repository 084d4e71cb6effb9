#include "kxTestUser.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>

#include <grp.h>
#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "kxTestSandbox.h"

namespace
{
namespace stdfs = std::filesystem;

// Exit status of a child that could not become the ordinary user.
constexpr int cCannotDrop = 77;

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
    struct stat status{};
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
  if (::setgid(kxTestUser::cNobody) != 0)
    return fail("setgid");
  if (::prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0)
    return fail("keeping capabilities");
  if (::setuid(kxTestUser::cNobody) != 0)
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
} // namespace

void kxTestUser::RunAsOrdinaryUser(const std::vector<std::string>& ownFolders, const std::function<void()>& body)
{
  if (::geteuid() != 0)
  {
    body();
    return;
  }
  for (const std::string& folder : ownFolders)
  {
    OpenTheWayTo(folder);
    ChangeOwner(folder, cNobody);
  }
  // Why the child could not drop its ids comes back through a pipe.
  int reason[2];
  ASSERT_EQ(::pipe(reason), 0);
  std::fflush(nullptr);
  const pid_t child = ::fork();
  ASSERT_NE(child, -1) << std::strerror(errno);
  if (child == 0)
  {
    ::close(reason[0]);
    std::string why;
    if (!DropToNobody(why))
    {
      (void)!::write(reason[1], why.data(), why.size());
      ::_exit(cCannotDrop);
    }
    ::close(reason[1]);
    // The child never returns into the test program, which would run on.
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
  for (const std::string& folder : ownFolders)
    ChangeOwner(folder, 0);
  if (WIFEXITED(status) && WEXITSTATUS(status) == cCannotDrop && !why.empty())
    GTEST_SKIP() << "cannot run as the ordinary user " << cNobody << ": " << why;
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
    << "the part run as user " << cNobody << " failed (see above), status " << status;
}
