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

#include "kxConverterProtocol.h"
#include "kxCziTestFile.h"
#include "kxFileConversionQueue.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxFileTools.h"
#include "kxGuiTestSupport.h"
#include "kxTestRowName.h"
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

struct cLossCase
{
  const char* mName;
  const char* mSample;
  // The share of the sample's bytes kept.
  double mShare;
  // A scene whose subblocks the directory says are JPEG-XR compressed, -1
  // for none.
  int32_t mJpegXrScene;
  // How the tool tips begin the warning of the lost images.
  const char* mWarning;
};

// The damaged copy of the case's sample, in a folder of its own.
std::string kxDamagedCopy(const cLossCase& loss)
{
  const std::string folder = std::string("loss-") + loss.mName;
  if (loss.mJpegXrScene >= 0)
    return kxCziTestFile::SaveWithSceneCompression(kxFileTools::GetFileName(loss.mSample), folder,
                                                   loss.mJpegXrScene, 4);
  return kxCutCopy(kxTestSandbox::GetTestDataFolder() + loss.mSample, loss.mShare, folder);
}

class kxMultiImageLossTest : public kxMultiImageEndToEndTest,
                             public testing::WithParamInterface<cLossCase>
{
};

class kxNothingWrittenTest : public kxMultiImageEndToEndTest,
                             public testing::WithParamInterface<cLossCase>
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
  EXPECT_TRUE(table->item(0, 2)->toolTip().startsWith(
    "Voxel sizes of some images are unknown: double-click the row to type them.\n"))
    << table->item(0, 2)->toolTip().toStdString();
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

// A multi-image file of which some images cannot be converted, cut short or
// of a compression that is not read: the row is amber before Start, names
// the images it loses, and its input, output and voxel-size tips give the
// reason; every image keeps the output name it has in the sound file. At
// conversion each image stands alone, so the others are written, the error
// names the first that failed and the queue's row tells each image's end.
TEST_P(kxMultiImageLossTest, TheLostImagesAreNamedBeforeStartAndTheOthersAreWritten)
{
  const std::string sample = Sample(GetParam().mSample);
  if (!QFile::exists(QString::fromStdString(sample)))
    GTEST_SKIP() << "no test data";
  const std::string input = kxDamagedCopy(GetParam());
  ASSERT_EQ(kxFileTools::GetFileName(input), kxFileTools::GetFileName(sample));
  mApplication.AddFilesLocked({sample});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  const kxStringList soundOutputs = mApplication.GetOutputFiles(0);
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  const uint64_t images = mApplication.GetNumberOfImages(0);
  const std::vector<size_t> lost = mApplication.GetIncompleteImages(0);
  ASSERT_FALSE(lost.empty());
  ASSERT_LT(lost.size(), images);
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
  {
    EXPECT_EQ(table->item(0, column)->background().color(), QColor(255, 170, 0, 80)) << column;
    const QString tip = table->item(0, column)->toolTip();
    EXPECT_TRUE(tip.contains("\n" + QString(GetParam().mWarning))) << column << ": " << tip.toStdString();
  }
  EXPECT_TRUE(table->item(0, 0)->toolTip().startsWith("File is ready.\n"));

  const kxStringList outputs = mApplication.GetOutputFiles(0);
  EXPECT_EQ(outputs, soundOutputs);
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

  // The queue's row tells the images apart: amber with the count when some
  // were written, and its tip names each output's place or the reason.
  kxFileConversionQueueModelQt* model = mWindow.GetQueueView()->GetModel();
  const QModelIndex row = model->index(model->rowCount() - 1, 1);
  const auto tip = [&] { return model->data(row, Qt::ToolTipRole).toString(); };
  const size_t written = images - lost.size();
  const QString status =
    written > 0 ? QString("\n%1 of %2 images written.\n").arg(written).arg(images) : "\nFile failed.\n";
  ASSERT_TRUE(kxWaitFor([&] { return tip().contains(status); }, 10000)) << tip().toStdString();
  EXPECT_EQ(model->data(row, Qt::BackgroundRole).value<QColor>(),
            written > 0 ? QColor::fromRgbF(0.95f, 0.7f, 0.1f)
                        : QColor::fromRgbF(0.7929f, 0.293f, 0.086f));
  for (size_t image = 0; image < images; ++image)
  {
    const QString line = QString("\nImage %1 of %2 ").arg(image + 1).arg(images);
    const bool failed = std::find(lost.begin(), lost.end(), image) != lost.end();
    // The outputs lie in the Output line's folder: each by its name alone.
    EXPECT_TRUE(tip().contains(
      failed ? line + "not written: "
             : line + "written: " + QString::fromStdString(kxFileTools::GetFileName(outputs[image]))))
      << tip().toStdString();
  }
}

// Two fields of a CZI scene lie 90,000 px apart: the row is amber before
// Start though no image is lost, and the image converts whole, every tile
// in its place.
TEST_F(kxMultiImageEndToEndTest, TilesFarApartTurnTheRowAmberAndTheImageConvertsWhole)
{
  kxCziTestFile file;
  file.mXml = "<ImageDocument><Metadata><Scaling><Items>";
  for (const char* axis : {"X", "Y", "Z"})
    file.mXml += std::string("<Distance Id=\"") + axis + "\"><Value>1e-7</Value></Distance>";
  file.mXml += "</Items></Scaling></Metadata></ImageDocument>";
  for (int32_t field : {0, 90000})
    for (int32_t y : {0, 2})
      for (int32_t x : {0, 2})
        file.mSubblocks.push_back(kxCziTestFile::MakeSubblock(field + x, y, 2, 2, std::string(8, '\1')));
  const std::string input = kxTestSandbox::MakeFolder("fields") + "fields.czi";
  kxCziTestFile::Save(input, file.Write());
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  const kxString warning = "tiles far apart: the image spans 11250 times the area its tiles cover, "
                           "mostly empty; the tile farthest from the others "
                           "lies at x 90002, y 2 (subblock 8)";
  ASSERT_EQ(mApplication.GetInputWarnings(0), kxStringList{warning});
  EXPECT_TRUE(mApplication.GetIncompleteImages(0).empty());

  mWindow.UpdateFileTable();
  QTableWidget* table = mForm.mFileTableWidget;
  EXPECT_EQ(table->item(0, 0)->text().toStdString(),
            input + "\n" + kxConverterProtocol::SummarizeWarnings({warning}));
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(table->item(0, column)->background().color(), QColor(255, 170, 0, 80)) << column;

  const kxStringList outputs = mApplication.GetOutputFiles(0);
  ASSERT_EQ(outputs.size(), 1u);
  const kxJobInfo job = StartAndWait();
  EXPECT_EQ(job.mStatus, kxJobInfo::StatusSucceeded) << job.mErrorText;
  EXPECT_EQ(job.mWarnings, kxStringList{warning});
  const kxVxfTestLevel level = kxReadVxfTestLevel(outputs[0], 0);
  EXPECT_EQ(level.mShape, (std::array<hsize_t, 5>{1, 1, 1, 4, 90004}));
  EXPECT_EQ(level.At(0, 0, 0, 0, 0), 257);
  EXPECT_EQ(level.At(0, 0, 0, 2, 45000), 0);
  EXPECT_EQ(level.At(0, 0, 0, 3, 90003), 257);
}

INSTANTIATE_TEST_SUITE_P(
  Samples, kxMultiImageLossTest,
  testing::Values(cLossCase{"LifInTheLastImage", "lif/LeicaLASX_wavelength-sweep_example.lif", 0.9, -1,
                            "Image incomplete: the file is cut short"},
                  cLossCase{"CziInTheLastSubblock", "czi/S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi", 0.995, -1,
                            "Image incomplete: the file is cut short"},
                  // The scene in the middle: the last keeps its letter.
                  cLossCase{"CziJpegXrScene", "czi/S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi", 1.0, 1,
                            "Image unreadable: image P1 is JPEG-XR compressed, which is not read."}),
  kxTestRowName());

// A file none of whose images can be converted would write nothing: its row
// is red before Start like any file the converter cannot read, and says why
// instead of "File is ready.".
TEST_P(kxNothingWrittenTest, IsRedWithTheReason)
{
  const std::string sample = Sample(GetParam().mSample);
  if (!QFile::exists(QString::fromStdString(sample)))
    GTEST_SKIP() << "no test data";
  const std::string input = kxDamagedCopy(GetParam());
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  EXPECT_FALSE(mApplication.IsConvertible(0));
  mWindow.RequestUserInterfaceUpdate();
  QTableWidget* table = mForm.mFileTableWidget;
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), QString::fromStdString(input));
  EXPECT_EQ(table->item(0, 1)->text(), "File failed!");
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(table->item(0, column)->background().color(), QColor(255, 0, 0, 50)) << column;
  const QString tip = table->item(0, 0)->toolTip();
  EXPECT_TRUE(tip.startsWith("File failed.\n")) << tip.toStdString();
  EXPECT_TRUE(tip.contains("\n" + QString(GetParam().mWarning))) << tip.toStdString();
  EXPECT_EQ(table->item(0, 1)->toolTip(), tip);
  EXPECT_FALSE(mForm.mStartPushButton->isEnabled());
  EXPECT_EQ(mForm.mWarningLabel->text(),
            "Remove the red files that cannot be converted to enable \"Start All\"");
}

INSTANTIATE_TEST_SUITE_P(
  Samples, kxNothingWrittenTest,
  testing::Values(
    cLossCase{"CziThroughEveryScene", "czi/S3_1Pos_2Mosaic_T2Z3_CH2_sm.czi", 0.6, -1,
              "None of its 3 images can be converted.\nImage incomplete: the file is cut short"},
    cLossCase{"CziTheOnlyImage", "czi/CellDivision_T3_Z5_CH2_X240_Y170.czi", 0.995, -1,
              "Image incomplete: the file is cut short: 1 of 30 subblocks are not in it."}),
  kxTestRowName());
