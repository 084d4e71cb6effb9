#pragma once

#include "kxString.h"

// The user's own conversion log. The log was meant for the temporary
// folder, which on this platform is shared: another account can plant an
// entry at any name there. So it lives in the maker's folder of the user's
// state folder (kxGetUserStateFolder) instead.
class kxOwnLogFile
{
public:
  kxOwnLogFile() = delete;

  // The log's folder, ending in "/".
  static kxString GetFolder();
  // The one log file the program creates and may remove.
  static kxString GetPath();
  // The shared name where earlier versions kept the log: a stored log path
  // equal to it stands for GetPath.
  static bool IsEarlierSharedPath(const kxString& path);
  // Makes the log's folder (kxSettingsPolicy::kUserFolderMode) and the log
  // as the user's private file; warns instead when either is not the
  // user's alone.
  static void Make();
};
