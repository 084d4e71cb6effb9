// Files that hold several images, through the window and the real converter:
// each image keeps what is its own.

#include <QDialogButtonBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "kxFileConversionQueue.h"
#include "kxFileTools.h"
#include "kxGuiTestSupport.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "kxVxfTestReader.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
class kxMultiImageEndToEndTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mApplication.RemoveAllFiles();
    mApplication.UseSpecialOutputFolder();
    mOut = kxTestSandbox::MakeFolder("multi-out");
    mApplication.SetSpecialOutputFolder(mOut);
  }

  void TearDown() override { mApplication.RemoveAllFiles(); }

  static std::string Sample(const std::string& name) { return kxTestSandbox::GetTestDataFolder() + name; }

  // Starts the listed rows and waits until the queue job writing `output`
  // has ended; that job.
  kxJobInfo StartAndWait(const kxString& output)
  {
    mWindow.RequestUserInterfaceUpdate();
    EXPECT_TRUE(mForm.mStartPushButton->isEnabled());
    mForm.mStartPushButton->click();
    kxJobInfo ended;
    EXPECT_TRUE(kxWaitFor(
      [&]() {
        for (const kxJobInfo& job : kxFileConversionQueue::GetInstance()->GetJobs())
          if (!job.mOutputFiles.empty() &&
              kxFileTools::GetFileName(job.mOutputFiles.back()) == kxFileTools::GetFileName(output) &&
              (job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed))
          {
            ended = job;
            return true;
          }
        return false;
      },
      120000));
    EXPECT_TRUE(kxWaitFor([&]() { return !mForm.mStopPushButton->isEnabled(); }, 10000));
    return ended;
  }

  kxVoximaFileConverterApplicationQt& mApplication = kxTestApplication();
  kxVoximaFileConverterMainWindowQt& mWindow = *mApplication.GetMainWindow();
  Ui::kxVoximaFileConverterMainWindowQtClass& mForm = mWindow.GetForm();
  kxString mOut;
};
} // namespace

// The wavelength sweep holds two flat images without a Z size and a stack of
// 0.5 µm steps. The Z typed for the red row goes to the flat images alone:
// every output keeps the sizes its image had, and the row says where they
// differ and which are the user's.
TEST_F(kxMultiImageEndToEndTest, ATypedSizeGoesOnlyWhereASizeIsMissing)
{
  const std::string input = Sample("lif/LeicaLASX_wavelength-sweep_example.lif");
  if (!QFile::exists(QString::fromStdString(input)))
    GTEST_SKIP() << "no test data";
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  const std::vector<kxVector3> file = mApplication.GetVoxelSizes(0);
  ASSERT_EQ(file.size(), 3u);
  EXPECT_EQ(file[0].z, 0.0f);
  EXPECT_EQ(file[1].z, 0.0f);
  EXPECT_NEAR(file[2].z, 0.5, 0.001);
  const kxStringList outputs = mApplication.GetOutputFiles(0);
  ASSERT_EQ(outputs.size(), 3u);
  QTableWidget* table = mForm.mFileTableWidget;
  mWindow.UpdateFileTable();
  EXPECT_NE(table->item(0, 2)->background().color(), mApplication.GetSuccessColor());

  table->selectRow(0);
  QString listed;
  kxAnswerNextModal([&listed](QWidget* modal) {
    listed = modal->findChild<QLabel*>("mImagesLabel")->text();
    QTest::keyClicks(modal->findChild<QLineEdit*>("mInputZ"), "1");
    modal->findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Save)->click();
  });
  emit table->doubleClicked(table->model()->index(0, 0));
  // The dialog showed each image's known sizes.
  const QStringList lines = listed.split('\n');
  ASSERT_EQ(lines.size(), 4) << listed.toStdString();
  EXPECT_TRUE(lines[1].startsWith("Image 1: ") && lines[1].contains(", ?")) << listed.toStdString();
  EXPECT_TRUE(lines[3].startsWith("Image 3: ") && lines[3].contains(", 0.50")) << listed.toStdString();

  QTableWidgetItem* voxel = table->item(0, 2);
  EXPECT_EQ(voxel->background().color(), mApplication.GetSuccessColor());
  EXPECT_TRUE(voxel->text().endsWith("\nZ differs by image (yours on images 1, 2)"))
    << voxel->text().toStdString();
  const QStringList tip = voxel->toolTip().split('\n');
  ASSERT_GE(tip.size(), 5) << voxel->toolTip().toStdString();
  EXPECT_TRUE(tip[2].contains(", 1.000 (Z yours)")) << voxel->toolTip().toStdString();
  EXPECT_FALSE(tip[4].contains("yours")) << voxel->toolTip().toStdString();

  const kxJobInfo job = StartAndWait(outputs.back());
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
  for (size_t image = 0; image < 3; ++image)
  {
    // Z, Y, X.
    const std::array<double, 3> written = kxReadVxfTestLevel(outputs[image], 0).mVoxelSize;
    EXPECT_NEAR(written[0], image < 2 ? 1.0 : file[2].z, 1e-5) << outputs[image];
    EXPECT_NEAR(written[1], file[image].y, 1e-5) << outputs[image];
    EXPECT_NEAR(written[2], file[image].x, 1e-5) << outputs[image];
  }
}
