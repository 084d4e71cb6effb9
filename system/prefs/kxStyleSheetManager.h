#pragma once

#include <vector>

#include "kxString.h"

class kxSectionContainer;

// Turns the preference Settings/StyleSheet, the path of the chosen style
// sheet, into a theme, and lists the themes on offer. It tests files but
// never loads a sheet. Made on the stack for each question; GUI thread only.
class kxStyleSheetManager
{
public:
  class cTheme
  {
  public:
    // The display name.
    kxString mName;
    // A compiled-in resource path or the path of a user's style.qss.
    kxString mPath;
    bool mDark = false;
  };
  using cThemeList = std::vector<cTheme>;

  // `preferences` is not owned and may be null.
  explicit kxStyleSheetManager(const kxSectionContainer* preferences);

  // The built-in sheet the value begins with, else the user's sheet the
  // value names, else the default theme. An error of the existence test
  // other than a missing file reaches the caller.
  cTheme GetCurrentTheme() const;
  bool IsDarkTheme() const;
  // The default and native themes and every "<name>/style.qss" in the
  // maker's "styles" folder of the user's data folder (kxUserFolders);
  // filled on the first call only.
  const cThemeList& GetThemes();

  // Named after the folder that holds the sheet; dark when that name
  // contains "Dark".
  static cTheme MakeCustomTheme(const kxString& path);
  static cTheme GetDarkTheme();
  static cTheme GetDarkBlueTheme();
  static cTheme GetNativeTheme();
  static cTheme GetDefaultTheme();

private:
  cThemeList mThemes;
  const kxSectionContainer* mPreferences;
};
