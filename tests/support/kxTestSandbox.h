#pragma once

#include <string>

// Every test program runs inside a throw-away folder: HOME, the XDG folders
// and TMPDIR point into it, so no test reads or writes the machine's own.
class kxTestSandbox
{
public:
  // Creates the sandbox folders and points the environment at them.
  static void Enter();
  // Removes the sandbox again.
  static void Leave();

  // The sandbox root, with a trailing "/".
  static std::string GetRoot();
  // A fresh empty folder inside the sandbox, with a trailing "/".
  static std::string MakeFolder(const std::string& name);
  // Folder of the shared real-world test images (may not exist).
  static std::string GetTestDataFolder();
};
