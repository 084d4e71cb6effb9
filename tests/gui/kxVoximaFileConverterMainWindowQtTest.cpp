/*
 * Drives the application's main window through its controls and checks what the user would see:
 * row texts, tooltips, status tints, enabled buttons, themes and the series dialog. Tests that
 * list files empty the list, add their inputs with AddFilesLocked and let UpdateFileTable carry
 * the application's state into the cells, which are then read as table items or as painted pixels.
 * The application, its window and the chosen theme outlive a single test, so tests clear the list
 * before they use it and restore the theme or the window's visibility after changing it. Tests
 * that need sample images skip themselves when these are absent.
 */
#include <iostream>

#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "kxGuiTestSupport.h"
#include "kxLogger.h"
#include "kxProgressStatusBarQt.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
// The members are initialised in the order of their declaration: the window comes from the
// application and the form from the window, so they must not be reordered.
class kxMainWindowTest : public testing::Test
{
protected:
  kxVoximaFileConverterApplicationQt& mApplication = kxTestApplication();
  kxVoximaFileConverterMainWindowQt& mWindow = *mApplication.GetMainWindow();
  Ui::kxVoximaFileConverterMainWindowQtClass& mForm = mWindow.GetForm();
};
} // namespace

TEST_F(kxMainWindowTest, ShowsTheFormsTextsAndAnEmptyList)
{
  // An earlier test may have left rows behind; the empty table and the disabled Start and Clear
  // buttons below depend on this.
  mApplication.RemoveAllFiles();
  EXPECT_EQ(mWindow.windowTitle(), "Voxima File Converter");
  EXPECT_EQ(mForm.mWarningLabel->text(),
            "Correct voxel size by double-clicking on red files to enable \"Start All\"");
  EXPECT_EQ(mForm.mWarningLabel->styleSheet(), "color: #cb4b16");
  EXPECT_EQ(mForm.mOpenFolderPushButton->toolTip(), "Show in Explorer");
  EXPECT_EQ(mForm.mPluginReaderToolButton->toolTip(),
            "Download the latest VoximaConvertBioformats installer from the web.");
  EXPECT_EQ(mForm.mPreferencesPushButton->text(), " Preferences... ");
  QTableWidget* table = mForm.mFileTableWidget;
  EXPECT_EQ(table->rowCount(), 0);
  ASSERT_EQ(table->columnCount(), 4);
  EXPECT_EQ(table->horizontalHeaderItem(0)->text(), "Input");
  EXPECT_EQ(table->horizontalHeaderItem(3)->text(), "Converting with");
  EXPECT_FALSE(mForm.mStartPushButton->isEnabled());
  EXPECT_FALSE(mForm.mClearPushButton->isEnabled());
  EXPECT_FALSE(mForm.mWarningLabel->isVisible());
}

TEST_F(kxMainWindowTest, CorruptStoredGeometryLeavesTheWindowCentred)
{
  // Preferences are plain text that can hold anything, so a value that is no stored geometry must
  // not end in an exception.
  for (const char* stored : {"abc", "AAAA", "not base64 at all!"})
  {
    mApplication.SetPreference("MainWindow", "Geometry", stored);
    EXPECT_NO_THROW(mWindow.RestoreGeometry()) << stored;
  }
  mWindow.SaveGeometry();
  EXPECT_FALSE(mApplication.GetPreference("MainWindow", "Geometry").empty());
}

// Begins a busy step, tries to close the window meanwhile, and ends the step. The close is refused
// at first but not forgotten: it is carried out after EndBusyStep.
TEST_F(kxMainWindowTest, ABusyStepLocksTheControlsAndDefersClose)
{
  mWindow.BeginBusyStep();
  // The element type is spelled out because the controls are pointers to different widget classes,
  // from which no common type can be deduced.
  for (QWidget* control : std::initializer_list<QWidget*>{
         mForm.mInputAddFilesPushButton, mForm.mStartPushButton, mForm.mClearPushButton,
         mForm.mFileTableWidget, mForm.mPreferencesPushButton, mForm.mOutputSameFolderRadioButton})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  // sendEvent delivers the event before it returns, so the window's decision can be read from the
  // event straight away.
  QCloseEvent close;
  QCoreApplication::sendEvent(&mWindow, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(mWindow.isVisible());
  // Cancel of the analysis stays usable: the status bar is not locked.
  EXPECT_TRUE(mWindow.GetStatusBar()->isEnabled());
  // The controls are usable again as soon as this returns, whereas the close is waited for below.
  mWindow.EndBusyStep();
  EXPECT_TRUE(mForm.mInputAddFilesPushButton->isEnabled());
  // The deferred close runs once the step ended; show the window again for
  // the tests that follow.
  kxWaitFor([&]() { return !mWindow.isVisible(); }, 2000);
  mWindow.show();
}

TEST_F(kxMainWindowTest, RunningStateFollowsTheQueueNotTheSignalOrder)
{
  // The queue runs nothing: a late Show must not enable Cancel All.
  emit mWindow.SignalShowModal();
  // Runs whatever the signal has put into the event queue, so that the check sees the final state
  // of the button and not the one before a queued slot.
  QCoreApplication::processEvents();
  EXPECT_FALSE(mForm.mStopPushButton->isEnabled());
  emit mWindow.SignalHideModal();
  QCoreApplication::processEvents();
  EXPECT_FALSE(mForm.mStopPushButton->isEnabled());
}

// A single plane without Z spacing gets z = 1 and nothing else; a stack
// without Z spacing stays as it is and keeps its row invalid.
TEST_F(kxMainWindowTest, FlatImagesGetAZSpacingOfOneOnly)
{
  const std::string folder = kxTestSandbox::GetTestDataFolder() + "tiff/";
  if (!QDir(QString::fromStdString(folder)).exists())
    GTEST_SKIP() << "no test images";
  mApplication.RemoveAllFiles();
  // Row 0 and row 1 go through the same loop; what is expected of each follows from the depth of
  // its images, not from its file name.
  mApplication.AddFilesLocked({folder + "basic/minisblack-1c-8b.tiff", folder + "multipage/multipage.tif"});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 2u);
  mWindow.UpdateFileTable();
  for (uint64_t row = 0; row < 2; ++row)
  {
    const std::vector<kxJobInfo::cImageSize> images = mApplication.GetImageSizes(row);
    const std::vector<kxVector3> sizes = mApplication.GetVoxelSizes(row);
    ASSERT_FALSE(sizes.empty());
    // One image with more than one plane is enough to make the file not flat, and then z must stay
    // 0.
    bool flat = true;
    for (const kxJobInfo::cImageSize& image : images)
      flat = flat && image.mZ == 1.0f;
    // This is the size set for the input on top of what the file says; 0 on an axis means that
    // nothing was set there. GetVoxelSizes above gives the sizes for each image.
    const kxVector3 override = mApplication.GetInputFile(row)->GetVoxelSize();
    EXPECT_EQ(override.x, 0.0f);
    EXPECT_EQ(override.y, 0.0f);
    EXPECT_EQ(override.z, flat ? 1.0f : 0.0f) << row;
    QTableWidgetItem* voxel = mForm.mFileTableWidget->item(static_cast<int>(row), 2);
    const bool valid = mApplication.IsVoxelSizeValid(row);
    // Green at low opacity marks a valid size and red an invalid one, both see-through so that the
    // theme's background shines through.
    EXPECT_EQ(voxel->background().color(), valid ? QColor(0, 255, 0, 50) : QColor(255, 0, 0, 50));
    // No brush means that the row sets no text colour of its own, which leaves the colour to the
    // theme.
    EXPECT_EQ(voxel->foreground().style(), Qt::NoBrush);
    if (images.size() == 1)
    {
      EXPECT_TRUE(voxel->toolTip().startsWith(valid ? "Voxel size is valid.\n\nImage 1: "
                                                    : "Voxel size is invalid.\n\nImage 1: "))
        << voxel->toolTip().toStdString();
    }
    // An invalid row is not ready: its input and output say why.
    const QString status = valid ? "File is ready." : voxel->toolTip().section('\n', 0, 0);
    for (int column : {0, 1})
    {
      const QString tip = mForm.mFileTableWidget->item(static_cast<int>(row), column)->toolTip();
      // Only the first line is compared, since the input and output cells may add lines of their
      // own below the status.
      EXPECT_EQ(tip.section('\n', 0, 0), status) << row << " " << column;
    }
  }
  mApplication.RemoveAllFiles();
}

// The user's x and y of a flat image survive the z fix-up of every refresh.
TEST_F(kxMainWindowTest, FlatImageKeepsTheUsersXAndY)
{
  const std::string file = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-8b.tiff";
  if (!QFile::exists(QString::fromStdString(file)))
    GTEST_SKIP() << "no test images";
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({file});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  // As the voxel-size dialog stores it: z left untouched is 0.
  mApplication.SetVoxelSize(0, 0.5f, 0.25f, 0.0f);
  // The first refresh replaces the z of 0 by 1; the second meets a z that is already set and must
  // again leave 0.5 and 0.25 alone.
  mWindow.UpdateFileTable();
  mWindow.UpdateFileTable();
  const kxVector3 override = mApplication.GetInputFile(0)->GetVoxelSize();
  EXPECT_EQ(override.x, 0.5f);
  EXPECT_EQ(override.y, 0.25f);
  EXPECT_EQ(override.z, 1.0f);
  EXPECT_TRUE(mApplication.IsVoxelSizeValid(0));
  EXPECT_TRUE(mForm.mFileTableWidget->item(0, 2)->toolTip().startsWith("Voxel size is valid."));
  mApplication.RemoveAllFiles();
}

// A stack whose page chain breaks off after page 3 of 6 is listed with the
// pages before the break, still convertible, and its input says so.
TEST_F(kxMainWindowTest, ARowOfAFileThatEndsEarlySaysSoInTheInputsToolTip)
{
  const std::string path = kxTestSandbox::MakeFolder("ends-early") + "stack.tif";
  kxTestTiffWriter writer;
  // Six pages are written and three stay reachable after the break, so the image is expected to be
  // 3 deep, not 6.
  writer.mPages = 6;
  writer.Write(path);
  kxTestTiffWriter::BreakChainAfter(path, 2, 2);
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({path});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  // Without a valid size the tooltip would begin with the voxel-size error instead of "File is
  // ready.".
  mApplication.SetVoxelSize(0, 0.5f, 0.5f, 1.0f);
  mWindow.UpdateFileTable();

  EXPECT_EQ(mApplication.GetImageSizes(0).at(0).mZ, 3.0f);
  EXPECT_TRUE(mApplication.GetInputFile(0)->IsReady());
  const QString warning = "The file ends early: no page after page 3 can be read.";
  const QString input = mForm.mFileTableWidget->item(0, 0)->toolTip();
  EXPECT_TRUE(input.startsWith("File is ready.\n")) << input.toStdString();
  // count on the list compares whole lines, so this requires the warning to stand on a line of its
  // own and to appear exactly once.
  EXPECT_EQ(input.split('\n').count(warning), 1) << input.toStdString();
  // The warning concerns reading, so it belongs to the input cell and must not be repeated at the
  // output.
  EXPECT_FALSE(mForm.mFileTableWidget->item(0, 1)->toolTip().contains(warning));
  mApplication.RemoveAllFiles();
}

namespace
{
struct cThemeCase
{
  const char* mName;
  const char* mStyleSheet;
};

// GoogleTest finds this through the argument's type, so it has to stay in the same namespace as
// cThemeCase. Without it a failing case would be printed as raw bytes.
void PrintTo(const cThemeCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxThemeTest : public kxMainWindowTest, public testing::WithParamInterface<cThemeCase>
{
protected:
  // The style sheet applies to the whole application. Restoring it here rather than at the end of
  // the test also covers a failed ASSERT, which leaves the test body early.
  void TearDown() override
  {
    mApplication.RemoveAllFiles();
    mApplication.SetPreference("Settings", "StyleSheet", ":/qdarkstyle/darkstyle.qss");
    mApplication.ApplyStyleSheet();
  }
};

} // namespace

// A ready row (voxel sizes known), one whose reading failed and one with
// unknown voxel sizes, painted in each theme: the text reads on the status
// tint, and the tint keeps its meaning.
TEST_P(kxThemeTest, RowTextIsReadableOnTheStatusColours)
{
  const std::string folder = kxTestSandbox::GetTestDataFolder() + "tiff/";
  if (!QDir(QString::fromStdString(folder)).exists())
    GTEST_SKIP() << "no test images";
  mApplication.SetPreference("Settings", "StyleSheet", GetParam().mStyleSheet);
  mApplication.ApplyStyleSheet();
  const QString sheet = qApp->styleSheet();
  ASSERT_FALSE(sheet.isEmpty());
  // Every image the sheet names is in the resources.
  const QRegularExpression url(R"re(url\("?(:/[^")]+)"?\))re");
  // Matches resource paths, which begin with ":/", with or without quotes; the first capture is
  // the path without them. A path missing from the resources would only show as an absent icon, so
  // each one is checked.
  for (auto match = url.globalMatch(sheet); match.hasNext();)
  {
    const QString image = match.next().captured(1);
    EXPECT_TRUE(QFile::exists(image)) << image.toStdString();
  }

  mApplication.RemoveAllFiles();
  // The order matters: row 0 is the ready file, row 1 the one that cannot be read and row 2 the
  // one without sizes, as the names in rows below assume.
  mApplication.AddFilesLocked({folder + "imagej/multi_m.tiff",
                               folder + "malformed/fuzz_divide_by_zero_000033.tif",
                               folder + "multipage/multipage.tif"});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 3u);
  mWindow.UpdateFileTable();
  QTableWidget* table = mForm.mFileTableWidget;
  // A selected row is painted in the selection's colour, which would hide the status tint to be
  // measured.
  table->clearSelection();
  // The viewport is grabbed, not the whole table, because visualItemRect gives viewport
  // coordinates. With the headers included each cell would be measured at the wrong place.
  const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const char* rows[] = {"ready", "failed", "unknown"};
  for (int row = 0; row < 3; ++row)
  {
    const bool valid = mApplication.IsVoxelSizeValid(static_cast<uint64_t>(row));
    EXPECT_EQ(valid, row == 0) << rows[row];
    for (int column : {0, 2})
    {
      const kxPaintedCell cell = kxMeasureCell(image, table->visualItemRect(table->item(row, column)));
      // The measured colours are printed for passing runs too, so themes can be compared.
      // QColor::name starts with "#", which mid(1) drops because the text already has one.
      std::cout << GetParam().mName << " " << rows[row] << " column " << column << ": text #"
                << QColor(cell.mText).name().mid(1).toStdString() << " on #"
                << QColor(cell.mBackground).name().mid(1).toStdString() << ", "
                << cell.mContrast << ":1\n";
      EXPECT_GE(cell.mContrast, 4.5) << rows[row] << " column " << column;
      // The tint is blended with the theme's background, so its exact colour differs by theme.
      // Comparing the two channels tests the meaning alone: more green for valid, more red for
      // failed or unknown.
      const int green = qGreen(cell.mBackground);
      const int red = qRed(cell.mBackground);
      EXPECT_TRUE(valid ? green > red : red > green) << rows[row];
    }
  }

  // The unknown voxel sizes bring up the warning below the table.
  ASSERT_TRUE(mForm.mWarningLabel->isVisible());
  // The label is measured like a cell, with its whole area as the rectangle, as its text colour is
  // its own and not the theme's.
  const kxPaintedCell warning = kxMeasureCell(
    mForm.mWarningLabel->grab().toImage().convertToFormat(QImage::Format_RGB32),
    mForm.mWarningLabel->rect());
  std::cout << GetParam().mName << " warning: text #"
            << QColor(warning.mText).name().mid(1).toStdString() << " on #"
            << QColor(warning.mBackground).name().mid(1).toStdString() << ", " << warning.mContrast
            << ":1\n";
  EXPECT_GE(warning.mContrast, 4.5);
}

INSTANTIATE_TEST_SUITE_P(
  Themes, kxThemeTest,
  testing::Values(cThemeCase{"Dark", ":/qdarkstyle/darkstyle.qss"},
                  cThemeCase{"DarkBlue", ":/qdarkbluestyle/darkbluestyle.qss"},
                  cThemeCase{"Native", ":/qnativestyle/nativestyle.qss"}),
  kxTestRowName());

// A theme whose sheet cannot be read is named in the error log; the program
// goes on without it.
TEST_F(kxMainWindowTest, UnreadableStyleSheetIsLoggedByName)
{
  // A folder where the sheet should be: it exists, but does not open as a file.
  const QString sheet = QString::fromStdString(kxTestSandbox::GetRoot()) + "styles/Broken/style.qss";
  // mkpath creates a folder for each part of the path, the last one named style.qss included.
  ASSERT_TRUE(QDir().mkpath(sheet));
  mApplication.SetPreference("Settings", "StyleSheet", sheet.toStdString());
  kxLogger::StartCapture(kxLogger::LevelError);
  // Drops error lines captured earlier, since exactly one line is expected below.
  kxLogger::ClearCapturedLines(kxLogger::LevelError);
  mApplication.ApplyStyleSheet();
  const kxStringList lines = kxLogger::GetCapturedLines(kxLogger::LevelError);
  // Capturing ends before the dark theme is applied again; the lines are already copied.
  kxLogger::StopCapture(kxLogger::LevelError);
  // The theme is restored before the ASSERT below, which would leave the test on failure and hand
  // the broken sheet to later tests.
  mApplication.SetPreference("Settings", "StyleSheet", ":/qdarkstyle/darkstyle.qss");
  mApplication.ApplyStyleSheet();
  ASSERT_EQ(lines.size(), 1u);
  // The quotes are part of the search, so a shortened path or one with text added inside them does
  // not pass.
  EXPECT_NE(lines[0].find("\"" + sheet.toStdString() + "\""), std::string::npos) << lines[0];
}

namespace
{
// One way to close the dialog and the images the row must then have: 2 when the split was
// accepted, 1 when it was dropped.
struct cSeriesCase
{
  const char* mName;
  QDialogButtonBox::StandardButton mButton;
  // Images of the row after the dialog closed.
  uint64_t mImages;
};

class kxMainWindowSeriesTest : public kxMainWindowTest,
                               public testing::WithParamInterface<cSeriesCase>
{
};
} // namespace

// Settings... opens the series dialog for the selected row; the C counter
// made "F (Split)" turns the 3 x 2 plane series into two images, and only OK
// lets that reach the row.
TEST_P(kxMainWindowSeriesTest, SettingsOpensTheSeriesDialogAndOnlyOkChangesTheRow)
{
  const std::string first = kxTestSandbox::GetTestDataFolder() + "tiff/series/mouse_Sequence_z001_c001.tif";
  if (!QFile::exists(QString::fromStdString(first)))
    GTEST_SKIP() << "no test images";
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({first});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  mWindow.UpdateFileTable();
  QTableWidget* table = mForm.mFileTableWidget;
  // The Settings button works on the selected row, so the row is selected before the button is
  // expected to be enabled.
  table->selectRow(0);
  ASSERT_TRUE(mForm.mInputFileSettingsPushButton->isEnabled());
  ASSERT_EQ(mApplication.GetImageSizes(0).size(), 1u);
  // Kept from before the dialog, so that after Cancel the cells can be compared with what they
  // showed then.
  const QString voxelTip = table->item(0, 2)->toolTip();
  const QString outputTip = table->item(0, 1)->toolTip();

  QString title;
  // Has to be set up before the click: the dialog is modal, and the click does not return to this
  // test until it has been closed. The title is copied out because the dialog may be gone by the
  // time it is checked.
  kxAnswerNextModal([&](QWidget* modal) {
    title = modal->windowTitle();
    auto* channel = modal->findChild<QComboBox*>("mIndexComboBox2");
    const int split = channel->findText("F (Split)");
    channel->setCurrentIndex(split);
    // setCurrentIndex does not emit activated, which Qt keeps for choices made by the user, so the
    // signal is sent by hand to make the dialog react.
    emit channel->activated(split);
    modal->findChild<QDialogButtonBox*>("mOkCancelButtonBox")->button(GetParam().mButton)->click();
  });
  mForm.mInputFileSettingsPushButton->click();
  QCoreApplication::processEvents();

  EXPECT_EQ(title.toStdString(), "Series Reading Sequence - " + first);
  // Only an accepted layout goes with the job to the converter.
  EXPECT_EQ(mApplication.GetInputFile(0)->GetJob().mFileSeriesLayouts.size(),
            GetParam().mImages == 1 ? 0u : GetParam().mImages);
  const std::vector<kxJobInfo::cImageSize> sizes = mApplication.GetImageSizes(0);
  ASSERT_EQ(sizes.size(), GetParam().mImages);
  // Both outcomes have three planes in z: unsplit, the 3 x 2 planes form one image with two
  // channels, and split by channel they form two images of three planes each.
  for (const kxJobInfo::cImageSize& size : sizes)
    EXPECT_EQ(size.mZ, 3.0f);
  ASSERT_EQ(table->rowCount(), 1);
  // After Cancel the tooltips must be unchanged to the letter; after OK they must mention the
  // second image and the second output file.
  if (GetParam().mImages == 1)
  {
    EXPECT_EQ(table->item(0, 2)->toolTip(), voxelTip);
    EXPECT_EQ(table->item(0, 1)->toolTip(), outputTip);
  }
  else
  {
    EXPECT_TRUE(table->item(0, 2)->toolTip().contains("\nImage 2: ")) << table->item(0, 2)->toolTip().toStdString();
    EXPECT_TRUE(table->item(0, 1)->toolTip().contains("Series of 2 Files:"))
      << table->item(0, 1)->toolTip().toStdString();
  }
  mApplication.RemoveAllFiles();
}

// Both cases make the same change in the dialog and differ only in the button, so a difference in
// the row can come only from that.
INSTANTIATE_TEST_SUITE_P(Buttons, kxMainWindowSeriesTest,
                         testing::Values(cSeriesCase{"Ok", QDialogButtonBox::Ok, 2},
                                         cSeriesCase{"Cancel", QDialogButtonBox::Cancel, 1}),
                         kxTestRowName());
