/*
 * Opens the settings page in a sheet over a preferences view and checks what opening, clicking and
 * typing leave in that view, in the page's widgets and on disk. Most of the care goes to the log
 * file: the page may create and remove its own log, while a file stored or linked under another
 * path has to survive. A view is built from stored values and forced ones, and the forced ones
 * win. The page writes into the view as controls change, but removal of the log waits until the
 * sheet is accepted. Last, the log link is tried with an opener that works, fails at once or fails
 * through its callback.
 */
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDialogTestSupport.h"
#include "kxLogger.h"
#include "kxPreferences.h"
#include "kxSettingsPolicy.h"
#include "kxTestRowName.h"
#include "kxTreePropertySheetQt.h"
#include "kxVoximaFileConverterPreferencesDialogQt.h"

namespace
{
using cPage = kxVoximaFileConverterPreferencesDialogQt;

// The fixed values are what later tests start from: 8 threads in the field,
// "Filename_a_Imagename.vxf" as the preview and the dark theme's button checked.
kxSectionContainer MakeValues(const kxString& logging, const kxString& logPath)
{
  kxSectionContainer values;
  values.GetOrCreateSection("Graphics").SetParameter("NumberOfThreads", "8");
  values.GetOrCreateSection("Logger").SetParameter("EnableLogging", logging);
  values.GetOrCreateSection("Logger").SetParameter("LoggingFilePath", logPath);
  values.GetOrCreateSection("MultipleFilenamesSuffix").SetParameter("Alphabetic", "true");
  values.GetOrCreateSection("MultipleFilenamesSuffix").SetParameter("InsertImageNames", "true");
  values.GetOrCreateSection("Settings").SetParameter("StyleSheet", ":/qdarkstyle/darkstyle.qss");
  return values;
}

// The page inside a sheet, as the opener builds it.
class kxSettingsPageTest : public testing::Test
{
protected:
  kxSettingsPageTest() : mEnvironment(kxInstallDialogTestEnvironment()) {}

  cPage* Open(kxPreferences& view)
  {
    // The sheet deletes the page. The page keeps working on `view` itself, which is how the tests
    // read the effect of a click from their own object.
    auto* page = new cPage(nullptr, Qt::WindowFlags());
    mSheet.AddPage(page, "Settings", true, nullptr);
    page->SetPreferences(&view);
    return page;
  }

  // Members are built in this order and destroyed in reverse, so the environment is there before
  // the sheet and outlasts it.
  kxDialogTestEnvironment mEnvironment;
  kxTreePropertySheetQt mSheet{nullptr, "Preferences", {}};
  const kxString mOwnLog = kxTestSandbox::GetRoot() + "state/Tarnhold/VoximaFileConverter.log";
  // Stands for a file of the user's that has nothing to do with logging; the tests put text in it
  // to see whether the page touches it.
  const kxString mForeignFile = kxTestSandbox::GetRoot() + "home/report.txt";
};

TEST_F(kxSettingsPageTest, OpeningWithLoggingOnCreatesTheOwnLogAndStoresItsPath)
{
  kxPreferences view(MakeValues("true", "/elsewhere/old.log"), {});
  cPage* page = Open(view);
  EXPECT_TRUE(kxTestFileExists(mOwnLog));
  // The stored "/elsewhere/old.log" is replaced as the page opens, so the log's place does not
  // depend on what the preferences held.
  EXPECT_EQ(view.GetParameter("Logger", "LoggingFilePath"), mOwnLog);
  // The path shown may break after each "/".
  const QString shown = QString::fromStdString(mOwnLog).replace('/', QString("/") + QChar(0x200B));
  // The href keeps the plain path, because the zero-width spaces put in for line breaks would make
  // it name another file.
  EXPECT_EQ(page->findChild<QLabel*>("mLogFileLabel")->text(),
            "<a href=\"file://" + QString::fromStdString(mOwnLog) + "\">Show Log File</a> " + shown);
  // In a folder of the user's alone, as the user's private file.
  struct stat status = {};
  ASSERT_EQ(::stat((kxTestSandbox::GetRoot() + "state/Tarnhold").c_str(), &status), 0);
  // The mask drops the file type bits that stat() returns along with the permissions.
  EXPECT_EQ(status.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(mOwnLog.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0600u);
}

// A link planted at the log's name makes the page write into no other
// file: the log is refused with one warning that names it.
TEST_F(kxSettingsPageTest, ALinkAtTheLogsNameIsRefusedWithAWarning)
{
  kxWriteTestFile(mForeignFile, "keep");
  // The folder has to exist before symlink() can put a link into it.
  ASSERT_TRUE(kxSettingsPolicy::MakeFolders(kxTestSandbox::GetRoot() + "state/Tarnhold", 0700));
  ASSERT_EQ(::symlink(mForeignFile.c_str(), mOwnLog.c_str()), 0);
  // The capture starts before the page opens, since the warning comes during opening.
  kxLogger::StartCapture(kxLogger::LevelWarning);
  kxPreferences view(MakeValues("true", ""), {});
  Open(view);
  kxLogger::StopCapture(kxLogger::LevelWarning);
  // One matcher in ElementsAre also demands that there is exactly one line; EndsWith leaves what
  // the logger writes ahead of the tab open.
  EXPECT_THAT(kxLogger::GetCapturedLines(kxLogger::LevelWarning),
              testing::ElementsAre(testing::EndsWith("\tNot keeping the log file " + mOwnLog +
                                                     ": it is no private file of this user.\n")));
  kxLogger::ClearCapturedLines(kxLogger::LevelWarning);
  std::string kept;
  std::getline(std::ifstream(mForeignFile), kept);
  EXPECT_EQ(kept, "keep");
  ::unlink(mOwnLog.c_str());
}

TEST_F(kxSettingsPageTest, OpeningWithLoggingOffDeletesNothing)
{
  kxWriteTestFile(mForeignFile, "keep");
  ASSERT_TRUE(kxSettingsPolicy::MakeFolders(kxTestSandbox::GetRoot() + "state/Tarnhold", 0700));
  kxWriteTestFile(mOwnLog, "log");
  kxPreferences view(MakeValues("false", mForeignFile), {});
  Open(view);
  EXPECT_TRUE(kxTestFileExists(mForeignFile));
  EXPECT_TRUE(kxTestFileExists(mOwnLog));
  // Opening with logging off empties the stored path, yet neither the file it named nor the own
  // log is removed.
  EXPECT_EQ(view.GetParameter("Logger", "LoggingFilePath"), "");
}

TEST_F(kxSettingsPageTest, UncheckingRemovesTheOwnLogOnlyWhenTheSheetIsAccepted)
{
  // The rejected round comes first and leaves the log behind; the accepted round then opens a new
  // sheet and page and has to remove it.
  for (const bool accept : {false, true})
  {
    kxTreePropertySheetQt sheet(nullptr, "Preferences", {});
    // Without the converter the logger group is disabled, and click() on a disabled check box does
    // nothing.
    kxWriteTestFile(cPage::GetConverterPath(), "#!/bin/sh\n", true);
    kxPreferences view(MakeValues("true", ""), {});
    auto* page = new cPage(nullptr, Qt::WindowFlags());
    sheet.AddPage(page, "Settings", true, nullptr);
    page->SetPreferences(&view);
    ASSERT_TRUE(kxTestFileExists(mOwnLog));
    page->findChild<QCheckBox*>("mEnableLoggingCheckBox")->click();
    EXPECT_EQ(page->findChild<QLabel*>("mLogFileLabel")->text(), "No log file available.");
    // The label changes with the click, but the file has to wait for the sheet's end so that
    // rejecting can still keep it.
    EXPECT_TRUE(kxTestFileExists(mOwnLog));
    accept ? sheet.accept() : sheet.reject();
    EXPECT_EQ(kxTestFileExists(mOwnLog), !accept) << accept;
    // Holds in both rounds: rejecting the sheet does not take back what the click wrote into the
    // view.
    EXPECT_EQ(view.GetParameter("Logger", "EnableLogging"), "false");
  }
}

TEST_F(kxSettingsPageTest, AStoredPathElsewhereIsNeverDeleted)
{
  kxWriteTestFile(mForeignFile, "keep");
  // A forced path overrides the one the page stores on opening, so the view still names the
  // foreign file when the sheet is accepted. Deleting whatever path the view gives would remove
  // it.
  kxSectionContainer forced;
  forced.GetOrCreateSection("Logger").SetParameter("LoggingFilePath", mForeignFile);
  kxWriteTestFile(cPage::GetConverterPath(), "#!/bin/sh\n", true);
  kxPreferences view(MakeValues("true", mForeignFile), forced);
  cPage* page = Open(view);
  page->findChild<QCheckBox*>("mEnableLoggingCheckBox")->click();
  mSheet.accept();
  EXPECT_TRUE(kxTestFileExists(mForeignFile));
}

TEST_F(kxSettingsPageTest, TheLoggerNeedsTheConverterNextToTheProgram)
{
  kxPreferences view(MakeValues("false", ""), {});
  cPage* page = Open(view);
  EXPECT_FALSE(page->findChild<QGroupBox*>("mLoggerGroupBox")->isEnabled());
  kxWriteTestFile(cPage::GetConverterPath(), "#!/bin/sh\n", true);
  // Loading again looks for the converter anew, so the same page enables the group without being
  // rebuilt.
  page->LoadFromPreferences();
  EXPECT_TRUE(page->findChild<QGroupBox*>("mLoggerGroupBox")->isEnabled());
}

TEST_F(kxSettingsPageTest, ThreadCountsAreStoredAsPlainNumbersButAForcedCountStays)
{
  kxPreferences view(MakeValues("false", ""), {});
  cPage* page = Open(view);
  auto* field = page->findChild<QLineEdit*>("mNumberOfThreadsLineEdit");
  EXPECT_EQ(field->text(), "8");
  field->setText("0012");
  // setText() does not emit editingFinished, so the test sends it as leaving the field would.
  emit field->editingFinished();
  EXPECT_EQ(view.GetParameter("Graphics", "NumberOfThreads"), "12");
  EXPECT_EQ(field->text(), "12");

  kxSectionContainer forced;
  forced.GetOrCreateSection("Graphics").SetParameter("NumberOfThreads", "3");
  kxPreferences forcedView(MakeValues("false", ""), forced);
  // The same page is pointed at a second view, and its field has to follow.
  page->SetPreferences(&forcedView);
  EXPECT_EQ(field->text(), "3");
  field->setText("40");
  emit field->editingFinished();
  // Neither the stored 8 nor the typed 40 is left in the values: the forced 3 stands, and the
  // field goes back to it.
  EXPECT_EQ(forcedView.GetValues().GetParameter("Graphics", "NumberOfThreads"), "3");
  EXPECT_EQ(field->text(), "3");
}

TEST_F(kxSettingsPageTest, ThePreviewFollowsTheSuffixChoices)
{
  kxPreferences view(MakeValues("false", ""), {});
  cPage* page = Open(view);
  auto* preview = page->findChild<QLabel*>("mPreviewValueLabel");
  EXPECT_EQ(preview->text(), "Filename_a_Imagename.vxf");
  page->findChild<QRadioButton*>("mSuffixNumericRadioButton")->click();
  EXPECT_EQ(preview->text(), "Filename_1_Imagename.vxf");
  page->findChild<QCheckBox*>("mSuffixImageNames")->click();
  // Without image names the whole "_Imagename" part goes, its underscore included.
  EXPECT_EQ(preview->text(), "Filename_1.vxf");
  EXPECT_EQ(view.GetParameter("MultipleFilenamesSuffix", "Alphabetic"), "false");
  EXPECT_EQ(view.GetParameter("MultipleFilenamesSuffix", "InsertImageNames"), "false");
}

// Each theme has a button of its own: a click puts its sheet into the view
// only, and the page opened again over that view shows it chosen.
TEST_F(kxSettingsPageTest, AThemeChoiceGoesIntoTheViewOnly)
{
  // The dark theme is chosen at the start, so it comes last: each click then changes the choice,
  // where a click on a checked radio button would not.
  const struct
  {
    const char* mButton;
    const char* mSheet;
  } themes[] = {{"mNativeThemeRadioButton", ":/qnativestyle/nativestyle.qss"},
                {"mDarkBlueThemeRadioButton", ":/qdarkbluestyle/darkbluestyle.qss"},
                {"mDarkThemeRadioButton", ":/qdarkstyle/darkstyle.qss"}};
  kxPreferences view(MakeValues("false", ""), {});
  cPage* page = Open(view);
  EXPECT_TRUE(page->findChild<QRadioButton*>("mDarkThemeRadioButton")->isChecked());
  for (const auto& theme : themes)
  {
    page->findChild<QRadioButton*>(theme.mButton)->click();
    EXPECT_EQ(view.GetParameter("Settings", "StyleSheet"), theme.mSheet);
    cPage* again = Open(view);
    // Both references point into the same array, so comparing addresses tells whether `other` is
    // the theme just clicked.
    for (const auto& other : themes)
      EXPECT_EQ(again->findChild<QRadioButton*>(other.mButton)->isChecked(), &other == &theme)
        << theme.mButton << " " << other.mButton;
  }
}
} // namespace

namespace
{
struct cLogOpenerCase
{
  const char* mName;
  // What the desktop's opener does with the log.
  bool mStarted;
  // The opener calls the failure callback it was given.
  bool mFailsLater;
  // The user is told once where the log is.
  bool mTold;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the struct's namespace;
// failures then print the row's name instead of its bytes.
void PrintTo(const cLogOpenerCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxShowLogFileTest : public kxSettingsPageTest, public testing::WithParamInterface<cLogOpenerCase>
{
};
} // namespace

// "Show Log File" hands the log to the desktop's opener and, when no
// program takes it, at once or later, says so and where the log is.
TEST_P(kxShowLogFileTest, SaysWhereTheLogIsWhenNoProgramShowsIt)
{
  const cLogOpenerCase& row = GetParam();
  kxPreferences view(MakeValues("true", ""), {});
  QLabel* label = Open(view)->findChild<QLabel*>("mLogFileLabel");
  const QString link = "file://" + QString::fromStdString(mOwnLog);
  ASSERT_TRUE(label->text().startsWith("<a href=\"" + link + "\">Show Log File</a>"));
  // If the label opened links itself, Qt would not emit linkActivated and the page could not learn
  // of a failure.
  EXPECT_FALSE(label->openExternalLinks());

  EXPECT_CALL(mEnvironment.mUtils, OpenUrl(link.toStdString(), testing::_))
    .WillOnce([&row](const kxString&, std::function<void()> failed) {
      // The callback runs before OpenUrl returns, so the page has to cope with a failure reported
      // ahead of the result true.
      if (row.mFailsLater)
        failed();
      return row.mStarted;
    });
  EXPECT_CALL(
    mEnvironment.mEnv,
    DisplayInformation("No program could show the log file. Open it in a text editor:\n\n" + mOwnLog,
                       "Information"))
    .Times(row.mTold ? 1 : 0);
  emit label->linkActivated(link);
}

INSTANTIATE_TEST_SUITE_P(Opener, kxShowLogFileTest,
                         testing::Values(cLogOpenerCase{"ShowsIt", true, false, false},
                                         cLogOpenerCase{"FindsNoProgramLater", true, true, true},
                                         cLogOpenerCase{"CannotStart", false, false, true}),
                         kxTestRowName());
