/*
 * Resolves the stored style sheet path to a theme and builds the list of themes to choose from.
 * Built-in themes carry fixed values, while both routes to a user's theme go through
 * MakeCustomTheme, which judges the sheet by its path alone. A missing, empty or unmatched
 * preference falls back to the default theme.
 */
#include "kxStyleSheetManager.h"

#include <filesystem>

#include "kxFileTools.h"
#include "kxSectionContainer.h"
#include "kxStringTools.h"
#include "kxUserFolders.h"

kxStyleSheetManager::kxStyleSheetManager(const kxSectionContainer* preferences)
  : mPreferences(preferences)
{
}

kxStyleSheetManager::cTheme kxStyleSheetManager::GetCurrentTheme() const
{
  if (!mPreferences || !mPreferences->HasParameter("Settings", "StyleSheet"))
    return GetDefaultTheme();
  const kxString& value = mPreferences->GetParameter("Settings", "StyleSheet");
  if (value.empty())
    return GetDefaultTheme();
  // A prefix is enough, so a value with text after a built-in path still selects that theme. No
  // existence test is made for these paths.
  for (const cTheme& builtIn : {GetNativeTheme(), GetDarkTheme(), GetDarkBlueTheme()})
    if (kxStartsWith(value, builtIn.mPath))
      return builtIn;
  if (kxFileTools::Exists(value))
    return MakeCustomTheme(value);
  return GetDefaultTheme();
}

bool kxStyleSheetManager::IsDarkTheme() const
{
  return GetCurrentTheme().mDark;
}

const kxStyleSheetManager::cThemeList& kxStyleSheetManager::GetThemes()
{
  // The default theme goes in first, so a filled list is never empty, even when no user sheet is
  // found.
  if (!mThemes.empty())
    return mThemes;
  mThemes.push_back(GetDefaultTheme());
  mThemes.push_back(GetNativeTheme());
  const kxString folder = kxGetUserDataFolder() + kMakerFolderName + "/styles";
  for (const kxString& name : kxFileTools::GetDirectories(folder))
  {
    const kxString candidate = kxFileTools::ToNativePath(folder + "/" + name + "/style.qss");
    if (kxFileTools::Exists(candidate))
      mThemes.push_back(MakeCustomTheme(candidate));
  }
  return mThemes;
}

kxStyleSheetManager::cTheme kxStyleSheetManager::MakeCustomTheme(const kxString& path)
{
  // For "styles/MyDark/style.qss" the name is "MyDark", which makes the theme dark.
  const kxString name = std::filesystem::path(path).parent_path().filename().string();
  return {name, path, kxContainsSubstring(name, "Dark")};
}

kxStyleSheetManager::cTheme kxStyleSheetManager::GetDarkTheme()
{
  return {"Dark Theme", ":/qdarkstyle/darkstyle.qss", true};
}

kxStyleSheetManager::cTheme kxStyleSheetManager::GetDarkBlueTheme()
{
  return {"Dark Blue Theme", ":/qdarkbluestyle/darkbluestyle.qss", true};
}

kxStyleSheetManager::cTheme kxStyleSheetManager::GetNativeTheme()
{
  return {"Native Theme (from OS)", ":/qnativestyle/nativestyle.qss", false};
}

kxStyleSheetManager::cTheme kxStyleSheetManager::GetDefaultTheme()
{
  return GetDarkTheme();
}
