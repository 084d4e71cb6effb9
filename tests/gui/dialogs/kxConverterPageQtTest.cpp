/*
 * Runs the converter preferences page, and the version probes it relies on, against shell scripts
 * that stand in for a real converter. The page fixture opens a page over preferences held in
 * memory, and the tests then read its status label, check box and stored values. Version answers
 * come back through the event loop, so tests that expect one poll with WaitFor instead of checking
 * at once. The last three tests leave the page out and call the version query and the probe timer
 * directly. The test environment must be installed before a script is written, because installing
 * it creates the program folder.
 */
#include <csignal>
#include <fstream>

#include <QElapsedTimer>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "cQTimerImpl.h"
#include "kxConverterProbes.h"
#include "kxDialogTestSupport.h"
#include "kxPRLoadingFileFormatQt.h"
#include "kxPreferences.h"
#include "kxTreePropertySheetQt.h"

namespace
{
const char* const kNotSupported = "This is not a supported VoximaConvertBioformats executable.";

// A converter stand-in: a shell script in the sandbox's program folder.
kxString WriteFakeConverter(const kxString& name, const kxString& body)
{
  // The program folder ends in a slash, so the plain name can be appended to it.
  const kxString path = kxDialogTestEnvironment::GetProgramFolder() + name;
  kxWriteTestFile(path, "#!/bin/sh\n" + body, true);
  return path;
}

const kxString kGoodBody = "echo 'Voxima Convert Bioformats 1.4.0'\n";

// Runs the event loop until `done` or the time is up.
bool WaitFor(const std::function<bool()>& done, int timeoutMs)
{
  QElapsedTimer timer;
  timer.start();
  // The condition is tested before any event is processed and once more after the loop, so an
  // answer that arrives in the last pass still counts. A predicate is therefore called repeatedly
  // and must tolerate that.
  while (!done() && timer.elapsed() < timeoutMs)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

class kxConverterPageTest : public testing::Test
{
protected:
  kxConverterPageTest() : mEnvironment(kxInstallDialogTestEnvironment()) {}

  // The page over a view whose second converter is `path`; in the sheet
  // unless the test deletes it itself.
  kxPRLoadingFileFormatQt* Open(const kxString& path, bool inSheet = true)
  {
    // With an empty path the FileConverter section is not created at all. The tests of a missing
    // converter, of the first choice and of the show button start from that state.
    if (!path.empty())
    {
      kxParameterSection& section = mView.GetValues().GetOrCreateSection("FileConverter");
      section.SetParameter("FileConverterInstallations", "VoximaConvertBioformats");
      section.SetParameter("VoximaConvertBioformats", path);
      section.SetParameter("VoximaConvertBioformats_Enabled", "true");
    }
    auto* page = new kxPRLoadingFileFormatQt(&mSheet, nullptr);
    if (inSheet)
      mSheet.AddPage(page, "Bio-Formats", true, nullptr);
    page->SetPreferences(&mView);
    return page;
  }

  static QString Status(kxPRLoadingFileFormatQt* page) { return page->mConverterVersionLabel->text(); }

  // Members are built in this order, so the mock environment is in place before the preferences
  // and the sheet exist. Destruction runs the other way: the sheet goes while the preferences set
  // on its page are still alive.
  kxDialogTestEnvironment mEnvironment;
  kxPreferences mView{kxSectionContainer(), kxSectionContainer()};
  kxTreePropertySheetQt mSheet{nullptr, "Preferences", {}};
};

TEST_F(kxConverterPageTest, AGoodVersionAnswerTurnsTheLabelGreen)
{
  kxPRLoadingFileFormatQt* page = Open(WriteFakeConverter("good", kGoodBody));
  // The test has not run the event loop yet, so this is the state of the check box while the
  // version answer is still out.
  EXPECT_FALSE(page->mShowBioformatsButtonCheckBox->isEnabled());
  EXPECT_FALSE(page->mShowBioformatsButtonCheckBox->isChecked());
  ASSERT_TRUE(WaitFor([page] { return Status(page).contains("Voxima Convert Bioformats"); }, 5000));
  EXPECT_EQ(Status(page), "Voxima Convert Bioformats 1.4.0");
  EXPECT_EQ(page->mConverterVersionLabel->property("kxStatus").toString(), "good");
}

TEST_F(kxConverterPageTest, FailingAndFloodingConvertersAreToldApart)
{
  // The first row prints a good version line but exits with 2, and the second exits with 0 but
  // names another tool. Both must be refused, so neither the text nor the exit code is enough
  // alone.
  struct cCase
  {
    const char* mName;
    kxString mBody;
    QString mStatus;
  };
  const cCase cases[] = {
    {"exit2", kGoodBody + "exit 2\n", kNotSupported},
    {"other", "echo 'Some Other Tool 2.0'\n", kNotSupported},
    // A megabyte on standard error must not block the child.
    {"flood", "head -c 1048576 /dev/zero >&2\n" + kGoodBody, "Voxima Convert Bioformats 1.4.0"},
  };
  for (const cCase& row : cases)
  {
    // The page stays out of the sheet because each row deletes its own page before the next one
    // opens.
    kxPRLoadingFileFormatQt* page = Open(WriteFakeConverter(row.mName, row.mBody), false);
    EXPECT_TRUE(WaitFor([&] { return Status(page) == row.mStatus; }, 5000)) << row.mName;
    delete page;
  }
}

TEST_F(kxConverterPageTest, AMissingOrUnnamedConverterSaysSo)
{
  kxPRLoadingFileFormatQt* page = Open("");
  EXPECT_THAT(Status(page).toStdString(),
              testing::StartsWith("Could not find a VoximaConvertBioformats installation."));
  EXPECT_TRUE(page->mShowBioformatsButtonCheckBox->isChecked());
  // A path that is set but names no file gives a different message from no path at all. Both texts
  // are expected at once, without running the event loop.
  page->SetConverterPath(kxDialogTestEnvironment::GetProgramFolder() + "absent");
  page->UpdatePage();
  EXPECT_EQ(Status(page), "File does not exist.");
}

// "Detect Installed" says what it found: the installation, named with its
// version and path once it has answered, or that there is none.
TEST_F(kxConverterPageTest, DetectingSaysWhatWasFound)
{
  const kxString found = WriteFakeConverter("detected", kGoodBody);
  const struct
  {
    kxString mSearchResult;
    QString mStatus;
  } cases[] = {
    {found, QString::fromStdString("Found Voxima Convert Bioformats 1.4.0 in " + found)},
    {"", "No VoximaConvertBioformats installation was found. Please download and install it, "
         "then click Detect Installed VoximaConvertBioformats again."},
  };
  for (const auto& row : cases)
  {
    kxPRLoadingFileFormatQt* page = Open("", false);
    // Hands the page a search result directly, so no real search runs. An empty result means that
    // nothing was found.
    page->OnUpdateSearchConverter(row.mSearchResult);
    EXPECT_TRUE(WaitFor([&] { return Status(page) == row.mStatus; }, 5000)) << Status(page).toStdString();
    delete page;
  }
}

TEST_F(kxConverterPageTest, AChoiceCreatesTheSectionSortsTheIdsAndMarksChanges)
{
  kxPRLoadingFileFormatQt* page = Open("");
  page->StoreConverterChoices("Zeiss", "VoximaConvertBioformats");
  kxSectionContainer& values = mView.GetValues();
  EXPECT_EQ(values.GetParameter("FileConverter", "FileFormatConverterChoice"), "Zeiss");
  // The list is stored unsorted on purpose: adding Olympus to "Nikon;Leica" must give
  // "Leica;Nikon;Olympus", not just an appended name.
  values.SetParameter("FileConverter", "FileFormatConverterChoice", "Nikon;Leica");
  // The click below names column 2, whose header is the converter name expected as the stored
  // value for Olympus.
  page->mConverterSelectionTableWidget->setColumnCount(3);
  page->mConverterSelectionTableWidget->setHorizontalHeaderLabels(
    {"File Format", "VoximaConvert", "VoximaConvertBioformats"});
  page->OnRadioButtonClicked("Olympus", 2);
  EXPECT_EQ(values.GetParameter("FileConverter", "FileFormatConverterChoice"), "Leica;Nikon;Olympus");
  EXPECT_EQ(values.GetParameter("FileConverter", "Olympus"), "VoximaConvertBioformats");
  // The registry lives as long as the process, so a count of 1 also requires that no earlier test
  // in the same run has raised this counter.
  EXPECT_EQ(mEnvironment.mRegistry.GetCounter("FirstBioformatsChoice"), 1);
  EXPECT_TRUE(mSheet.GetChangesPending());
}

TEST_F(kxConverterPageTest, TheShowButtonKeyIsWrittenOnlyWhenItExists)
{
  kxPRLoadingFileFormatQt* page = Open("");
  page->mShowBioformatsButtonCheckBox->click();
  EXPECT_FALSE(mView.GetValues().HasParameter("FileConverter", "ShowBioformatsButton"));
  // Once the key exists with "true" and the page has been refreshed from it, the same click must
  // store "false".
  mView.GetValues().GetOrCreateSection("FileConverter").SetParameter("ShowBioformatsButton", "true");
  page->UpdatePage();
  page->mShowBioformatsButtonCheckBox->click();
  EXPECT_EQ(mView.GetValues().GetParameter("FileConverter", "ShowBioformatsButton"), "false");
}

TEST_F(kxConverterPageTest, DestroyingThePageEndsAHangingChild)
{
  // The shell writes its own process id and then replaces itself with sleep through exec, which
  // keeps the id. The number in the file is thus that of the hanging process itself.
  const kxString pidFile = kxDialogTestEnvironment::GetTempFolder() + "child.pid";
  kxPRLoadingFileFormatQt* page =
    Open(WriteFakeConverter("hang", "echo $$ > '" + pidFile + "'\nexec sleep 60\n"), false);
  ASSERT_TRUE(WaitFor([&] { return kxTestFileExists(pidFile); }, 5000));
  pid_t pid = 0;
  // The shell creates the file before it writes the number, so the file can exist and still be
  // empty. Each try opens it afresh until a positive id is read.
  WaitFor([&] { return (std::ifstream(pidFile) >> pid) && pid > 0; }, 2000);
  ASSERT_GT(pid, 0);
  // Signal 0 delivers nothing and only asks whether the process exists. A killed child that nobody
  // has waited for would still answer, so the check after the delete covers reaping too.
  ASSERT_EQ(::kill(pid, 0), 0);
  delete page;
  // Killed and reaped: the process id no longer names a process.
  EXPECT_NE(::kill(pid, 0), 0);
}

TEST(kxConverterProbeTest, AProbeStillRunningAtTheLimitReportsTimeout)
{
  kxInstallDialogTestEnvironment();
  const kxString path = WriteFakeConverter("slow", "exec sleep 30\n");
  // The timer ticks every 50 ms with a limit of 200 ms: the ticks at 50, 100 and 150 report
  // "Checking" and the one at 200 reports "Timeout". The script's 30 s and the query's own 20 s
  // are far longer, so neither can end the probe first.
  cQTimerImpl probe(
    nullptr, "Checking",
    [path](const kxStringAsync::cCancel& cancel) {
      return kxQueryConverterVersion(path, cancel, std::chrono::milliseconds(20000));
    },
    200);
  std::vector<kxString> statuses;
  QObject::connect(&probe, &cQTimerImpl::TimeOut,
                   [&](const kxString& text) { statuses.push_back(text); });
  probe.StartTimer(50);
  ASSERT_TRUE(WaitFor([&] { return !probe.IsTimerActive(); }, 3000));
  EXPECT_EQ(statuses, std::vector<kxString>({"Checking", "Checking", "Checking", "Timeout"}));
}

TEST(kxConverterProbeTest, ResultsLoseOnlyTheirLastLineBreak)
{
  kxInstallDialogTestEnvironment();
  const kxString path = WriteFakeConverter("lines", "printf 'one\\ntwo\\n'\n");
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  // The query itself returns the output unchanged, with both line breaks. The probe below drops
  // the final one and keeps the one between the words.
  EXPECT_EQ(kxQueryConverterVersion(path, cancel, std::chrono::milliseconds(5000)), "one\ntwo\n");
  cQTimerImpl probe(
    nullptr, "Checking",
    [path](const kxStringAsync::cCancel& flag) {
      return kxQueryConverterVersion(path, flag, std::chrono::milliseconds(5000));
    },
    -1);
  kxString last;
  QObject::connect(&probe, &cQTimerImpl::TimeOut, [&](const kxString& text) { last = text; });
  probe.StartTimer(20);
  ASSERT_TRUE(WaitFor([&] { return !last.empty() && last != "Checking"; }, 5000));
  EXPECT_EQ(last, "one\ntwo");
}

TEST(kxConverterProbeTest, ATimedOutChildGivesNothing)
{
  kxInstallDialogTestEnvironment();
  // The version line is printed before the script hangs, so the empty result shows that output
  // already received is dropped when the time limit of 300 ms ends the query.
  const kxString path = WriteFakeConverter("sleepy", kGoodBody + "exec sleep 30\n");
  const auto cancel = std::make_shared<std::atomic<bool>>(false);
  EXPECT_EQ(kxQueryConverterVersion(path, cancel, std::chrono::milliseconds(300)), "");
}
} // namespace
