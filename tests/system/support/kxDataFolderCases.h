#pragma once

#include <functional>
#include <string>

#include "kxScopedEnvironmentVariable.h"
#include "kxTestSandbox.h"
#include "kxTestUser.h"

// The environments in which a folder of the user's data is easily got wrong:
// a relative XDG_DATA_HOME names no folder (it would be looked for wherever
// the program started), and without HOME the account's home is the user's.
struct cDataFolderCase
{
  const char* mName;
  // Null unsets.
  const char* mDataHome;
  bool mHome;
};

inline const cDataFolderCase kDataFolderCases[] = {{"RelativeDataHome", "data", true},
                                                   {"NoHome", nullptr, false}};

// Runs body in the environment of `row`, among accounts whose user has a
// home in the sandbox, with the maker's folder of the user's data that it
// must find there (with a trailing "/").
inline void kxRunInDataFolderCase(const cDataFolderCase& row,
                                  const std::function<void(const std::string& folder)>& body)
{
  const std::string account = kxTestSandbox::MakeFolder("account-home");
  const std::string home = kxTestSandbox::MakeFolder("variable-home");
  kxTestUser::RunWithAccounts("me:x:0:0::" + account + ":/bin/sh\n", "me:x:0:\n", [&] {
    const kxScopedEnvironmentVariable homeVariable("HOME", row.mHome ? home.c_str() : nullptr);
    const kxScopedEnvironmentVariable dataHome("XDG_DATA_HOME", row.mDataHome);
    body((row.mHome ? home : account) + ".local/share/Tarnhold/");
  });
}
