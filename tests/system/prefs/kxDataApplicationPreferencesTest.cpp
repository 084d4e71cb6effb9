/*
 * Tests the remembered application settings: folders, filter numbers and flags, kept as text under
 * a section and key in the shared preferences container. Folder setters store the folder part of a
 * path. Folder getters check that the stored folder exists and otherwise return a standard folder,
 * which they also store, so reading can change the container. The environment is mocked to hand
 * out standard folders, and the fixture empties the container first and checks at the end that the
 * objects handed out were deleted.
 */
#include <cstdint>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDataApplicationPreferences.h"
#include "kxEnv.h"
#include "kxFacadeTestSupport.h"
#include "kxMockEnv.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxTestSandbox.h"
#include "kxTestStandardPaths.h"

using testing::Return;
using cPrefs = kxDataApplicationPreferences;

namespace
{
// The container belongs to a process-wide object, so whatever one test leaves in it would be seen
// by the next in the same process.
kxSectionContainer& Live()
{
  return *kxPreferencesApplication::GetInstance()->GetSectionContainer();
}

// The sandbox's standard folders, recording the kinds asked for and how many
// objects are still alive.
class cCountedStandardPaths : public kxTestStandardPaths
{
public:
  // Both references point into the fixture, so the records can still be read after the object has
  // been deleted.
  cCountedStandardPaths(std::vector<uint32_t>& kinds, int& alive) : mKinds(kinds), mAlive(alive)
  {
    ++mAlive;
  }
  ~cCountedStandardPaths() override { --mAlive; }

  kxString GetPath(uint32_t kind) override
  {
    mKinds.push_back(kind);
    return kxTestStandardPaths::GetPath(kind);
  }

private:
  std::vector<uint32_t>& mKinds;
  int& mAlive;
};

class kxDataApplicationPreferencesTest : public testing::Test
{
protected:
  void SetUp() override { Live().Clear(); }

  void TearDown() override { EXPECT_EQ(mAlive, 0) << "every standard-paths object is deleted"; }

  // The environment hands out standard-paths objects, as after start-up.
  void ProvideStandardPaths()
  {
    // Each call gets a new object that the caller owns and has to delete; mAlive shows whether it
    // did.
    EXPECT_CALL(kxInstallMockEnvFactory(), CreateStandardPaths()).WillRepeatedly([this] {
      return new cCountedStandardPaths(mKinds, mAlive);
    });
  }

  // Taken from an object that isn't counted, so mKinds and mAlive show just what the settings code
  // asks for.
  const kxString mDocuments = kxTestStandardPaths().GetPath(kxStandardPaths::Documents);
  std::vector<uint32_t> mKinds;
  int mAlive = 0;
};

// One remembered setting: where it is stored and its two accessors.
template <class Value, class Argument = Value>
struct cSetting
{
  const char* mSection;
  const char* mKey;
  Value (*mGet)();
  // Argument differs from Value for folders: their setters take a const reference, while the
  // getters return by value.
  void (*mSet)(Argument);
};
using cFolderSetting = cSetting<kxString, const kxString&>;
using cIntSetting = cSetting<int32_t>;
using cFlagSetting = cSetting<bool>;

// Keys don't always follow the accessor names, as Last and StatisticsExport show. Saved
// preferences contain these keys, so a value saved under one would no longer be found after a
// change.
const cFolderSetting gFolders[] = {
  {"Paths", "ColocStatisticsPath", &cPrefs::GetColocStatisticsPath, &cPrefs::SetColocStatisticsPath},
  {"Paths", "ExportCreationParametersPath", &cPrefs::GetExportCreationParametersPath,
   &cPrefs::SetExportCreationParametersPath},
  {"Paths", "StatisticsExport", &cPrefs::GetExportStatisticsPath, &cPrefs::SetExportStatisticsPath},
  {"Paths", "ImportCreationParametersPath", &cPrefs::GetImportCreationParametersPath,
   &cPrefs::SetImportCreationParametersPath},
  {"Paths", "Last", &cPrefs::GetLastPath, &cPrefs::SetLastPath},
  {"MachineLearning", "ModelPath", &cPrefs::GetModelPath, &cPrefs::SetModelPath},
  {"MachineLearning", "TrainingDataPath", &cPrefs::GetModelTrainingDataPath,
   &cPrefs::SetModelTrainingDataPath},
  {"Paths", "SaveImage", &cPrefs::GetSaveImagePath, &cPrefs::SetSaveImagePath},
  {"Paths", "SaveMoviePath", &cPrefs::GetSaveMoviePath, &cPrefs::SetSaveMoviePath},
  {"Snapshot", "CustomDirectory", &cPrefs::GetSnapshotCustomDirectory,
   &cPrefs::SetSnapshotCustomDirectory},
};

const cIntSetting gInts[] = {
  {"Paths", "LastFilter", &cPrefs::GetLastFilter, &cPrefs::SetLastFilter},
  {"Paths", "SaveFilter", &cPrefs::GetSaveFilter, &cPrefs::SetSaveFilter},
  {"Paths", "SaveMovieFilter", &cPrefs::GetSaveMovieFilter, &cPrefs::SetSaveMovieFilter},
  {"Paths", "SaveMovieSliceAnimationFilter", &cPrefs::GetSaveMovieSliceAnimationFilter,
   &cPrefs::SetSaveMovieSliceAnimationFilter},
};

const cFlagSetting gFlags[] = {
  {"Paths", "PlayMovie", &cPrefs::GetPlayMovie, &cPrefs::SetPlayMovie},
  {"Paths", "Clipboard", &cPrefs::GetSaveToClipboard, &cPrefs::SetSaveToClipboard},
  {"Paths", "SaveToFile", &cPrefs::GetSaveToFile, &cPrefs::SetSaveToFile},
};

// The live preferences hold exactly one value, `value` at section/key.
void ExpectOnlyValue(const char* section, const char* key, const kxString& value)
{
  // Comparing the whole container also catches a value that was written to a second place.
  EXPECT_EQ(Live().ToString(), kxSectionContainer({{section, {{key, value}}}}).ToString());
}
} // namespace

TEST_F(kxDataApplicationPreferencesTest, GenericValuesAreReadWithoutCreatingAnything)
{
  EXPECT_EQ(cPrefs::GetValue("Settings", "InternetTimeout"), "");
  EXPECT_FALSE(cPrefs::HasValue("Settings", "InternetTimeout"));
  // Reading and asking must not leave an empty section or key behind.
  EXPECT_TRUE(Live().IsEmpty());

  cPrefs::SetValue("Settings", "InternetTimeout", "30");
  EXPECT_TRUE(cPrefs::HasValue("Settings", "InternetTimeout"));
  cPrefs::SetValue("Settings", "InternetTimeout", "");
  ExpectOnlyValue("Settings", "InternetTimeout", "");
  // An empty value still counts as present. GetValue returns the same text for it as for an absent
  // key, so HasValue is needed to tell them apart.
  EXPECT_TRUE(cPrefs::HasValue("Settings", "InternetTimeout"));
  EXPECT_FALSE(cPrefs::HasValue("Settings", "Other"));
  EXPECT_EQ(cPrefs::GetValue("Settings", "Other"), "");
}

TEST_F(kxDataApplicationPreferencesTest, EverySettingHasItsOwnSectionAndKey)
{
  ProvideStandardPaths();
  for (const auto& setting : gFolders)
  {
    SCOPED_TRACE(setting.mKey);
    Live().Clear();
    // The folder has to exist, or the getter below would replace it with the documents folder.
    const kxString folder = kxTestSandbox::MakeFolder(setting.mKey);
    setting.mSet(folder + "picked.tif");
    // Checked before the getter runs, since that can write to the container itself.
    ExpectOnlyValue(setting.mSection, setting.mKey, folder);
    EXPECT_EQ(setting.mGet(), folder);
  }
  for (const auto& setting : gInts)
  {
    SCOPED_TRACE(setting.mKey);
    Live().Clear();
    setting.mSet(-2);
    ExpectOnlyValue(setting.mSection, setting.mKey, "-2");
    EXPECT_EQ(setting.mGet(), -2);
  }
  for (const auto& setting : gFlags)
  {
    SCOPED_TRACE(setting.mKey);
    Live().Clear();
    setting.mSet(true);
    ExpectOnlyValue(setting.mSection, setting.mKey, "true");
    EXPECT_TRUE(setting.mGet());
    setting.mSet(false);
    ExpectOnlyValue(setting.mSection, setting.mKey, "false");
    EXPECT_FALSE(setting.mGet());
  }
}

TEST_F(kxDataApplicationPreferencesTest, NumbersAndFlagsReadFromTheirLeadingText)
{
  // A number is read from the leading part of the text: a blank and 12x give 12, and text without
  // digits gives 0. A flag is true for 1 and for true in lower case, while 3 and True give false.
  // With a null mText nothing is stored.
  const struct
  {
    const char* mText;
    int32_t mFilter;
    bool mFlag;
  } cases[] = {
    {nullptr, 0, false}, {"3", 3, false},   {"abc", 0, false},  {" 12x", 12, false},
    {"1", 1, true},      {"true", 0, true}, {"True", 0, false}, {"-7", -7, false},
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.mText ? entry.mText : "absent");
    Live().Clear();
    if (entry.mText)
    {
      cPrefs::SetValue("Paths", "LastFilter", entry.mText);
      cPrefs::SetValue("Paths", "PlayMovie", entry.mText);
    }
    EXPECT_EQ(cPrefs::GetLastFilter(), entry.mFilter);
    EXPECT_EQ(cPrefs::GetPlayMovie(), entry.mFlag);
  }
}

TEST_F(kxDataApplicationPreferencesTest, FolderSettersStoreTheFolderPartWithASeparator)
{
  // Whatever follows the last slash is cut off as a file name, so /data/run1 is stored as /data/
  // and only a closing slash keeps run1. A backslash is an ordinary character.
  const struct
  {
    const char* mGiven;
    const char* mStored;
  } cases[] = {
    {"/data/run1/image.tif", "/data/run1/"},
    {"/data/run1/", "/data/run1/"},
    {"/data/run1", "/data/"},
    {"/data/a\\b/image.tif", "/data/a\\b/"},
    {"/image.tif", "/"},
  };
  for (const auto& entry : cases)
  {
    SCOPED_TRACE(entry.mGiven);
    cPrefs::SetSaveImagePath(entry.mGiven);
    EXPECT_EQ(cPrefs::GetValue("Paths", "SaveImage"), entry.mStored);
  }
}

TEST_F(kxDataApplicationPreferencesTest, AFolderGetterKeepsAFolderThatExists)
{
  ProvideStandardPaths();
  const kxString folder = kxTestSandbox::MakeFolder("run1");
  const kxString withoutSeparator = folder.substr(0, folder.size() - 1);
  // Stored with SetValue because the setter would cut off the last part. The getter returns the
  // text as it stands and adds no separator.
  cPrefs::SetValue("Paths", "SaveImage", withoutSeparator);

  EXPECT_EQ(cPrefs::GetSaveImagePath(), withoutSeparator);
  EXPECT_EQ(cPrefs::GetValue("Paths", "SaveImage"), withoutSeparator);
  cPrefs::SetValue("Paths", "SaveImage", folder);
  EXPECT_EQ(cPrefs::GetSaveImagePath(), folder);
  // The standard folder is asked for on both reads, although the stored folder exists and is the
  // one returned.
  EXPECT_EQ(mKinds, (std::vector<uint32_t>{kxStandardPaths::Documents, kxStandardPaths::Documents}));
}

TEST_F(kxDataApplicationPreferencesTest, AFolderGetterFallsBackToTheDocumentsFolderAndKeepsIt)
{
  ProvideStandardPaths();
  const kxString gone = kxTestSandbox::GetRoot() + "removed/";
  // In turn: nothing stored, a value under another key, a folder that doesn't exist, and an empty
  // value. The second row shows that the last used path is not borrowed.
  const std::vector<kxSectionContainer> stored = {
    kxSectionContainer(),
    kxSectionContainer({{"Paths", {{"Last", "/"}}}}),
    kxSectionContainer({{"Paths", {{"SaveImage", gone}}}}),
    kxSectionContainer({{"Paths", {{"SaveImage", ""}}}}),
  };
  for (const auto& preferences : stored)
  {
    SCOPED_TRACE(preferences.ToString());
    Live() = preferences;
    EXPECT_EQ(cPrefs::GetSaveImagePath(), mDocuments);
    // The fallback is stored as well, replacing the unusable value.
    EXPECT_EQ(cPrefs::GetValue("Paths", "SaveImage"), mDocuments);
  }
}

TEST_F(kxDataApplicationPreferencesTest, APathFallsBackToTheStandardFolderOfTheGivenKind)
{
  ProvideStandardPaths();
  const kxString dataFolder = kxTestStandardPaths().GetPath(kxStandardPaths::ApplicationData);
  // If both folders were equal, the test couldn't tell the given kind from the documents folder.
  ASSERT_NE(dataFolder, mDocuments);
  EXPECT_EQ(cPrefs::GetPath("Custom", "Folder", kxStandardPaths::ApplicationData), dataFolder);
  EXPECT_EQ(cPrefs::GetValue("Custom", "Folder"), dataFolder);
  EXPECT_EQ(mKinds, std::vector<uint32_t>{kxStandardPaths::ApplicationData});
}

TEST(kxDataApplicationPreferences, WithoutAFactoryTheStoredFolderIsReturnedUnchecked)
{
  // Fetched before the environment is replaced, so the container already exists when there is no
  // factory.
  kxSectionContainer& live = Live();
  kxMockEnvImpl& env = kxInstallMock<kxMockEnvImpl>(&kxEnv::SetEnvImpl);
  EXPECT_CALL(env, GetFactory()).WillRepeatedly(Return(nullptr));
  // Without a factory there is no standard folder to fall back to, so the getter writes nothing
  // and an unset key stays unset.
  EXPECT_EQ(cPrefs::GetSaveImagePath(), "");
  EXPECT_TRUE(live.IsEmpty());
  cPrefs::SetValue("Paths", "SaveImage", "/removed/run1");
  EXPECT_EQ(cPrefs::GetSaveImagePath(), "/removed/run1");
  EXPECT_EQ(cPrefs::GetValue("Paths", "SaveImage"), "/removed/run1");
  // Verifies the mock here instead of waiting for its destruction.
  testing::Mock::VerifyAndClearExpectations(&env);
}
