#pragma once

#include <functional>
#include <string>
#include <vector>

// Runs a part of a test as an ordinary user, so that permission checks bind
// even when the tests run as root (as in CI), or among accounts of the
// test's own making.
class kxTestUser
{
public:
  // The user id a root test run drops to.
  static constexpr unsigned kNobody = 65534;

  // Runs body directly when this process is no superuser. Otherwise body runs
  // in a forked child that takes the nobody user's ids; the given sandbox
  // folders and what lies in them belong to that user meanwhile. The child's
  // failed expectations fail the test. Where the ids cannot be dropped, the
  // test is skipped with the reason.
  static void RunAsOrdinaryUser(const std::vector<std::string>& ownFolders,
                                const std::function<void()>& body);
  // Runs body in a forked child, in a private user and mount namespace in
  // which this user is uid and gid 0 and the account database is the given
  // text of /etc/passwd and /etc/group (mounted over them there). The
  // child's failed expectations fail the test; where the namespace cannot be
  // made, the test is skipped with the reason.
  static void RunWithAccounts(const std::string& passwd, const std::string& group,
                              const std::function<void()>& body);
  // Runs body in a forked child, in a private user and mount namespace (as
  // this user) in which `folder` is a tiny file system without a byte free,
  // as a full disk is. The child's failed expectations fail the test; where
  // the namespace or the file system cannot be made, the test is skipped
  // with the reason.
  static void RunOnFullFileSystem(const std::string& folder, const std::function<void()>& body);
  // The same with `folder` an empty file system of `size` (tmpfs's "size=",
  // such as "6m"), as a small disk is.
  static void RunOnSmallFileSystem(const std::string& folder, const std::string& size,
                                   const std::function<void()>& body);
  // Runs body in a forked child that is process `processId` of a private
  // pid namespace (in a private user namespace, as this user), as a
  // converter in a container sharing a folder is: its id there names no
  // process here, or another one. The child's failed expectations fail the
  // test; where the namespace or the id cannot be had, the test is skipped
  // with the reason.
  static void RunInPidNamespace(int processId, const std::function<void()>& body);
};
