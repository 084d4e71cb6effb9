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

  // Starts the only listed row and waits until its queue job has ended;
  // that job.
  kxJobInfo StartAndWait()
  {
    const size_t before = kxFileConversionQueue::GetInstance()->GetJobs().size();
    mWindow.RequestUserInterfaceUpdate();
    EXPECT_TRUE(mForm.mStartPushButton->isEnabled());
    mForm.mStartPushButton->click();
    kxJobInfo ended;
    EXPECT_TRUE(kxWaitFor(
      [&]() {
        const std::vector<kxJobInfo> jobs = kxFileConversionQueue::GetInstance()->GetJobs();
        if (jobs.size() <= before || (jobs[before].mStatus != kxJobInfo::StatusSucceeded &&
                                      jobs[before].mStatus != kxJobInfo::StatusFailed))
          return false;
        ended = jobs[before];
        return true;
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

// A copy of the first `share` of `sample`'s bytes, as a broken copy leaves
// the file, in a folder of its own.
std::string kxCutCopy(const std::string& sample, double share, const std::string& folder)
{
  QFile in(QString::fromStdString(sample));
  EXPECT_TRUE(in.open(QIODevice::ReadOnly));
  const QByteArray bytes = in.read(static_cast<qint64>(static_cast<double>(in.size()) * share));
  const std::string path = kxTestSandbox::MakeFolder(folder) + kxFileTools::GetFileName(sample);
  QFile out(QString::fromStdString(path));
  EXPECT_TRUE(out.open(QIODevice::WriteOnly));
  EXPECT_EQ(out.write(bytes), bytes.size());
  return path;
}

struct cCutCase
{
  const char* mName;
  const char* mSample;
  double mShare;
};

class kxMultiImageCutTest : public kxMultiImageEndToEndTest, public testing::WithParamInterface<cCutCase>
{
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
  // Before anything is typed the row says that the images' Z differs.
  EXPECT_TRUE(table->item(0, 2)->text().endsWith(", ?\nZ differs by image"))
    << table->item(0, 2)->text().toStdString();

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
  ASSERT_EQ(lines.size(), 5) << listed.toStdString();
  EXPECT_EQ(lines[4], "A size entered in an empty field goes only to the images without one.");
  EXPECT_TRUE(lines[1].startsWith("Image 1: ") && lines[1].contains(", ?")) << listed.toStdString();
  EXPECT_TRUE(lines[3].startsWith("Image 3: ") && lines[3].contains(", 0.50")) << listed.toStdString();

  QTableWidgetItem* voxel = table->item(0, 2);
  EXPECT_EQ(voxel->background().color(), mApplication.GetSuccessColor());
  EXPECT_TRUE(voxel->text().endsWith("\nZ differs by image (yours on images 1, 2)"))
    << voxel->text().toStdString();
  const QStringList tip = voxel->toolTip().split('\n');
  ASSERT_GE(tip.size(), 5) << voxel->toolTip().toStdString();
  EXPECT_TRUE(tip[2].contains(", 1.00 (Z yours)")) << voxel->toolTip().toStdString();
  EXPECT_FALSE(tip[4].contains("yours")) << voxel->toolTip().toStdString();

  const kxJobInfo job = StartAndWait();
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

// A multi-image file cut short: the row is amber before Start and names the
// images it loses; at conversion each image stands alone, so the complete
// ones are written and the error names the first that failed.
TEST_P(kxMultiImageCutTest, TheLostImagesAreNamedBeforeStartAndTheOthersAreWritten)
{
  const std::string sample = Sample(GetParam().mSample);
  if (!QFile::exists(QString::fromStdString(sample)))
    GTEST_SKIP() << "no test data";
  const std::string input = kxCutCopy(sample, GetParam().mShare, std::string("cut-") + GetParam().mName);
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  const uint64_t images = mApplication.GetNumberOfImages(0);
  const std::vector<size_t> lost = mApplication.GetIncompleteImages(0);
  ASSERT_FALSE(lost.empty());
  for (int axis = 0; axis < 3; ++axis)
    mApplication.SetVoxelSizeOnAxis(0, axis, 1.0, true);

  mWindow.UpdateFileTable();
  QTableWidget* table = mForm.mFileTableWidget;
  QStringList numbers;
  for (size_t image : lost)
    numbers << QString::number(image + 1);
  const QString mark = QString("loses image%1 %2 of %3")
                         .arg(lost.size() == 1 ? "" : "s")
                         .arg(numbers.join(", "))
                         .arg(images);
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromStdString(input) + "\n" + mark);
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(table->item(0, column)->background().color(), QColor(255, 170, 0, 80)) << column;
  EXPECT_TRUE(table->item(0, 0)->toolTip().contains("Image incomplete: the file is cut short"))
    << table->item(0, 0)->toolTip().toStdString();

  const kxStringList outputs = mApplication.GetOutputFiles(0);
  ASSERT_EQ(outputs.size(), images);
  const kxJobInfo job = StartAndWait();
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusFailed);
  EXPECT_EQ(job.mErrorText.rfind(
              "image " + std::to_string(lost.front() + 1) + " of " + std::to_string(images) + " ", 0),
            0u)
    << job.mErrorText;
  for (size_t image = 0; image < images; ++image)
  {
    const bool failed = std::find(lost.begin(), lost.end(), image) != lost.end();
    EXPECT_EQ(kxFileTools::Exists(outputs[image]), !failed) << outputs[image];
    if (!failed)
      EXPECT_NO_THROW(kxReadVxfTestLevel(outputs[image], 0)) << outputs[image];
  }
}

INSTANTIATE_TEST_SUITE_P(
  Samples, kxMultiImageCutTest,
  testing::Values(cCutCase{"LifInTheLastImage", "lif/LeicaLASX_wavelength-sweep_example.lif", 0.9},
                  cCutCase{"CziThroughEveryScene", "czi/S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi", 0.6},
                  cCutCase{"CziInTheLastSubblock", "czi/S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi", 0.995}),
  kxTestRowName());
