#pragma once

#include <string>

// The user's own folders by the base-directory rule, for every part of the
// program that keeps files of the user's (crash reports, settings, the log),
// whatever toolkit it uses: $XDG_DATA_HOME, $XDG_CONFIG_HOME and
// $XDG_STATE_HOME when they hold an absolute path; otherwise
// ~/.local/share, ~/.config and ~/.local/state, where ~ is $HOME when it is
// absolute, else the home folder of the account database ("" when that has
// none). A relative value names no folder of the user's: it would be looked
// for in whatever the working folder is. Every result ends with "/";
// nothing is made. Throws nothing.

// The folder named after the maker, inside the user's folders and the
// folder of installed programs.
extern const char* const kMakerFolderName;

std::string kxGetUserDataFolder();
std::string kxGetUserConfigFolder();
std::string kxGetUserStateFolder();
