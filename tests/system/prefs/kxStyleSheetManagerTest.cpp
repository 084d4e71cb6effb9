/*
 * Checks which theme a stored style sheet value leads to, and which themes are offered to the
 * user. Parameterised rows send a value through a section container into the manager and compare
 * name, path and darkness. The other tests leave the value out, go through the preferences
 * singleton, or point the data folder into the sandbox and count the sheets found there. The
 * sheets written are empty, so the expectations rest on a sheet's path and its folder's name, not
 * on its content.
 */
#include <filesystem>
#include <fstream>
#include <ostream>
#include <set>
#include <tuple>

#include <gtest/gtest.h>

#include "kxDataFolderCases.h"
#include "kxPreferencesApplication.h"
#include "kxScopedEnvironmentVariable.h"
#include "kxSectionContainer.h"
#include "kxStyleSheetManager.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"

namespace
{
using cTheme = kxStyleSheetManager::cTheme;

// Places an empty style.qss into `folder`/`name`/ and returns its path.
kxString MakeSheet(const kxString& folder, const kxString& name)
{
  // `folder` must end in a slash, because `name` is appended to it directly.
  const kxString sheetFolder = folder + name + "/";
  std::filesystem::create_directories(sheetFolder);
  const kxString path = sheetFolder + "style.qss";
  // The temporary stream closes at the end of the statement, so the file exists before its path is
  // returned.
  std::ofstream(path) << "";
  return path;
}

struct cThemeCase
{
  const char* mName;
  // "{styles}" stands for a folder holding MyDarkTheme/style.qss and
  // mydark/style.qss.
  kxString mValue;
  // Its path may begin with "{styles}" too; the test expands it together with the value.
  cTheme mExpected;
};

using kxStyleSheetManagerThemeTest = testing::TestWithParam<cThemeCase>;
} // namespace

TEST_P(kxStyleSheetManagerThemeTest, ChoosesTheThemeTheValueNames)
{
  const kxString styles = kxTestSandbox::MakeFolder("styles");
  MakeSheet(styles, "MyDarkTheme");
  MakeSheet(styles, "mydark");
  const cThemeCase& c = GetParam();
  // Copies are needed because the parameter is const and the sandbox folder is known only at run
  // time.
  kxString value = c.mValue;
  cTheme expected = c.mExpected;
  // rfind from position 0 matches at the very start only, and 8 is the length of "{styles}".
  // "{styles}mydark/style.qss" thus becomes the folder followed by "mydark/style.qss".
  for (kxString* text : {&value, &expected.mPath})
    if (text->rfind("{styles}", 0) == 0)
      text->replace(0, 8, styles);

  const kxSectionContainer preferences({{"Settings", {{"StyleSheet", value}}}});
  const kxStyleSheetManager manager(&preferences);
  const cTheme theme = manager.GetCurrentTheme();
  EXPECT_EQ(theme.mName, expected.mName);
  EXPECT_EQ(theme.mPath, expected.mPath);
  EXPECT_EQ(theme.mDark, expected.mDark);
  EXPECT_EQ(manager.IsDarkTheme(), expected.mDark);
}

// An empty value and a missing file both fall back to the dark theme. Text after a semicolon does
// not change the choice of the native theme. For a custom sheet the case of the folder name
// counts: "MyDarkTheme" is dark, "mydark" is not.
INSTANTIATE_TEST_SUITE_P(
  Values, kxStyleSheetManagerThemeTest,
  testing::Values(
    cThemeCase{"Empty", "", kxStyleSheetManager::GetDarkTheme()},
    cThemeCase{"NoSuchFile", "{styles}Nothing/style.qss", kxStyleSheetManager::GetDarkTheme()},
    cThemeCase{"Native", ":/qnativestyle/nativestyle.qss", kxStyleSheetManager::GetNativeTheme()},
    cThemeCase{"NativeWithMore", ":/qnativestyle/nativestyle.qss;:/more.qss",
               kxStyleSheetManager::GetNativeTheme()},
    cThemeCase{"Dark", ":/qdarkstyle/darkstyle.qss", kxStyleSheetManager::GetDarkTheme()},
    cThemeCase{"DarkBlue",
               ":/qdarkbluestyle/darkbluestyle.qss",
               {"Dark Blue Theme", ":/qdarkbluestyle/darkbluestyle.qss", true}},
    cThemeCase{"CustomDark",
               "{styles}MyDarkTheme/style.qss",
               {"MyDarkTheme", "{styles}MyDarkTheme/style.qss", true}},
    cThemeCase{
      "CustomLowerCase", "{styles}mydark/style.qss", {"mydark", "{styles}mydark/style.qss", false}}),
  kxTestRowName());

TEST(kxStyleSheetManager, WithoutTheValueTheDefaultIsDark)
{
  const kxSectionContainer withoutKey({{"Settings", {{"Other", "x"}}}});
  // The cast gives both list elements one pointer type; with a bare nullptr the list's type could
  // not be deduced.
  for (const kxSectionContainer* preferences :
       {&withoutKey, static_cast<const kxSectionContainer*>(nullptr)})
  {
    const cTheme theme = kxStyleSheetManager(preferences).GetCurrentTheme();
    EXPECT_EQ(theme.mPath, ":/qdarkstyle/darkstyle.qss");
    EXPECT_EQ(theme.mName, "Dark Theme");
    EXPECT_TRUE(theme.mDark);
  }
  EXPECT_EQ(kxStyleSheetManager::GetNativeTheme().mName, "Native Theme (from OS)");
}

TEST(kxStyleSheetManager, PreferencesSingletonTellsADarkSheet)
{
  kxSectionContainer* preferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
  EXPECT_TRUE(kxPreferencesApplication::GetInstance()->IsDarkStyle());
  // Stored after a first answer was given, so the second check shows that IsDarkStyle follows a
  // change of the value.
  preferences->GetOrCreateSection("Settings")
    .SetParameter("StyleSheet", ":/qnativestyle/nativestyle.qss");
  EXPECT_FALSE(kxPreferencesApplication::GetInstance()->IsDarkStyle());
}

TEST(kxStyleSheetManager, OffersTheUsersSheetsOnce)
{
  const kxString root = kxTestSandbox::MakeFolder("share");
  // Must be set before the manager looks for sheets, as it decides where the user's folder is.
  const kxScopedEnvironmentVariable dataHome("XDG_DATA_HOME", root.c_str());
  const kxString styles = root + "Tarnhold/styles/";
  const kxString ocean = MakeSheet(styles, "Dark Ocean");
  const kxString plain = MakeSheet(styles, "Plain");
  // A folder without a style.qss must not be offered, so it adds nothing to the count of four.
  std::filesystem::create_directories(styles + "Empty");

  kxStyleSheetManager manager(nullptr);
  const kxStyleSheetManager::cThemeList themes = manager.GetThemes();
  // Default, native and two sheets make four. The assertion stops the test here, since the lines
  // below index into the list.
  ASSERT_EQ(themes.size(), 4u);
  EXPECT_EQ(themes[0].mPath, kxStyleSheetManager::GetDefaultTheme().mPath);
  EXPECT_EQ(themes[1].mPath, kxStyleSheetManager::GetNativeTheme().mPath);
  // The folder listing has no order of its own.
  std::set<std::tuple<kxString, kxString, bool>> offered;
  for (size_t i = 2; i < themes.size(); ++i)
    offered.emplace(themes[i].mName, themes[i].mPath, themes[i].mDark);
  EXPECT_EQ(offered, (std::set<std::tuple<kxString, kxString, bool>>{{"Dark Ocean", ocean, true},
                                                                     {"Plain", plain, false}}));

  // The same manager keeps the list it has already gathered, so a sheet added later leaves the
  // count at four.
  MakeSheet(styles, "Later");
  EXPECT_EQ(manager.GetThemes().size(), 4u);
}

using kxStyleSheetManagerFolderTest = testing::TestWithParam<cDataFolderCase>;

TEST_P(kxStyleSheetManagerFolderTest, FindsTheSheetsInTheUsersFolders)
{
  kxRunInDataFolderCase(
    GetParam(),
    [](const kxString& folder) {
      const kxString sheet = MakeSheet(folder + "styles/", "Mine");
      kxStyleSheetManager manager(nullptr);
      const kxStyleSheetManager::cThemeList themes = manager.GetThemes();
      // Two built-in themes come first, so the single user sheet is at index 2. A failure leaves
      // the lambda, not the whole test.
      ASSERT_EQ(themes.size(), 3u);
      EXPECT_EQ(themes[2].mPath, sheet);
    });
}

INSTANTIATE_TEST_SUITE_P(Environments, kxStyleSheetManagerFolderTest, testing::ValuesIn(kDataFolderCases),
                         kxTestRowName());
