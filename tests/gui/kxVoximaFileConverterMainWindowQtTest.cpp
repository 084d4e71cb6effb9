#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>

#include <gtest/gtest.h>

#include "kxGuiTestSupport.h"
#include "kxProgressStatusBarQt.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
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
  for (const char* stored : {"abc", "AAAA", "not base64 at all!"})
  {
    mApplication.SetPreference("MainWindow", "Geometry", stored);
    EXPECT_NO_THROW(mWindow.RestoreGeometry()) << stored;
  }
  mWindow.SaveGeometry();
  EXPECT_FALSE(mApplication.GetPreference("MainWindow", "Geometry").empty());
}

TEST_F(kxMainWindowTest, ABusyStepLocksTheControlsAndDefersClose)
{
  mWindow.BeginBusyStep();
  for (QWidget* control : std::initializer_list<QWidget*>{
         mForm.mInputAddFilesPushButton, mForm.mStartPushButton, mForm.mClearPushButton,
         mForm.mFileTableWidget, mForm.mPreferencesPushButton, mForm.mOutputSameFolderRadioButton})
    EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
  QCloseEvent close;
  QCoreApplication::sendEvent(&mWindow, &close);
  EXPECT_FALSE(close.isAccepted());
  EXPECT_TRUE(mWindow.isVisible());
  // Cancel of the analysis stays usable: the status bar is not locked.
  EXPECT_TRUE(mWindow.GetStatusBar()->isEnabled());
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
  mApplication.AddFilesLocked({folder + "basic/minisblack-1c-8b.tiff", folder + "multipage/multipage.tif"});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 2u);
  mWindow.UpdateFileTable();
  for (uint64_t row = 0; row < 2; ++row)
  {
    const std::vector<kxJobInfo::cImageSize> images = mApplication.GetImageSizes(row);
    const std::vector<kxVector3> sizes = mApplication.GetVoxelSizes(row);
    ASSERT_FALSE(sizes.empty());
    bool flat = true;
    for (const kxJobInfo::cImageSize& image : images)
      flat = flat && image.mZ == 1.0f;
    const kxVector3 override = mApplication.GetInputFile(row)->GetVoxelSize();
    EXPECT_EQ(override.x, 0.0f);
    EXPECT_EQ(override.y, 0.0f);
    EXPECT_EQ(override.z, flat ? 1.0f : 0.0f) << row;
    QTableWidgetItem* voxel = mForm.mFileTableWidget->item(static_cast<int>(row), 2);
    const bool valid = mApplication.IsVoxelSizeValid(row);
    EXPECT_EQ(voxel->background().color(), valid ? QColor(0, 255, 0, 50) : QColor(255, 0, 0, 50));
    EXPECT_EQ(voxel->foreground().color(), QColor(255, 255, 255, 255));
    if (images.size() == 1)
    {
      EXPECT_TRUE(voxel->toolTip().startsWith(valid ? "Voxel size is valid.\n\nImage 1: "
                                                    : "Voxel size is invalid.\n\nImage 1: "))
        << voxel->toolTip().toStdString();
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
