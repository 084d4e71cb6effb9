#pragma once

#include <string>

#include <sys/types.h>

#include "kxString.h"

// The one rule for the files that steer the program, such as its settings,
// and for the files that are the user's alone. Whoever can change a settings
// file can make the program run a command of theirs (a forced setting may
// name the converter), so exactly this is checked:
// - An entry (links followed) is trusted when it is missing, or when it
//   belongs to this user or root, others may not write it, and its group may
//   write it only when that group is the owner's private group.
// - A group is the owner's private group when it is named after the owner,
//   is the owner's primary group, and no entry of the group database with
//   its id lists a member but the owner and no other account of the account
//   database has it as its primary group (such accounts are never listed as
//   members, yet write as the group). A database that cannot be read, or an
//   entry of it, leaves the members unknown: the group counts as shared.
//   Desktops give users such a group and the umask 002, so that their own
//   files are group-writable without anybody else being able to write them.
// - A settings file is read or written only when both it and its folder are
//   trusted. Each entry is decided at its first look-up in a run and the
//   decision kept: what the program trusted then is what it uses. Each entry
//   that is not trusted is named in a warning, once.
// What the program makes gets the modes below whatever the umask, so that
// nobody but its owner may change it. Accounts are looked up reentrantly;
// any thread may call. Paths are native (kxFileTools::ToFilesystemPath).
class kxSettingsPolicy
{
public:
  kxSettingsPolicy() = delete;

  // The user's folders, the user's alone as the desktop's rule for what an
  // application makes there asks: settings, usage data, private files.
  static constexpr mode_t kUserFolderMode = 0700;
  // The system scope's settings folders, which every user reads.
  static constexpr mode_t kSystemFolderMode = 0755;
  // Settings files and the usage ID: anybody reads them, the owner alone
  // changes them.
  static constexpr mode_t kOwnFileMode = 0644;
  // Usage data, crash reports and credentials (the user's proxy settings).
  static constexpr mode_t kPrivateFileMode = 0600;

  enum class cSettingsFile
  {
    User,
    // The user's settings that may carry credentials.
    UserPrivate,
    System
  };

  // Whether the entry is trusted, as above. `reason` tells why not, as
  // "<path> <reason>" reads.
  static bool IsTrusted(const std::string& nativePath, kxString& reason);
  // Whether the settings file and its folder are trusted, as decided at
  // their first look-up in this run; warns of the first that is not, once.
  static bool IsTrustedSettingsFile(const std::string& nativePath);
  // Makes the settings file's missing folders (the user's with
  // kUserFolderMode, the system's with kSystemFolderMode) and the file,
  // empty, when nothing of that name exists (kOwnFileMode, kPrivateFileMode
  // for UserPrivate). A writer that keeps an existing file's permissions,
  // and makes missing ones with the umask's, then writes it.
  static void MakeSettingsFile(const std::string& nativePath, cSettingsFile kind);
  // Makes the folder and its missing parents, each with `mode` at most (the
  // umask may take more away); false unless a folder is there then.
  static bool MakeFolders(const std::string& nativePath, mode_t mode);
};
