#include <unistd.h>

#include <QDialogButtonBox>
#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "kxConverterProtocol.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxGuiTestSupport.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "kxVxfTestReader.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
bool kxIsIcon(const QVariant& decoration, const char* resource)
{
  const QImage shown =
    decoration.value<QIcon>().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
  return !shown.isNull() && shown == QImage(resource).convertToFormat(QImage::Format_ARGB32);
}

// The queue row of the job that writes `output`; -1 when there is none.
int kxFindQueueRow(const kxFileConversionQueueModelQt& model, const QString& output)
{
  for (int row = 0; row < model.rowCount(); ++row)
    if (model.data(model.index(row, 1), Qt::DisplayRole).toString() == output)
      return row;
  return -1;
}

class kxWarningsEndToEndTest : public testing::Test
{
protected:
  void SetUp() override
  {
    mApplication.RemoveAllFiles();
    mApplication.UseSpecialOutputFolder();
    mApplication.SetSpecialOutputFolder(kxTestSandbox::MakeFolder("warned-out"));
  }

  void TearDown() override { mApplication.RemoveAllFiles(); }

  // The only row, before Start: marked with the sign and `mark` on top of
  // its voxel-size colour, its tool tip giving `warning` in full.
  void CheckRow(const kxString& input, const QString& mark, const kxString& warning, const char* when)
  {
    mWindow.UpdateFileTable();
    QTableWidget* table = mForm.mFileTableWidget;
    ASSERT_EQ(table->rowCount(), 1) << when;
    QTableWidgetItem* item = table->item(0, 0);
    EXPECT_EQ(item->text(), QString::fromStdString(input) + "\n" + mark) << when;
    EXPECT_TRUE(
      kxIsIcon(item->data(Qt::DecorationRole), ":/kxVoximaFileConverter/kxIconWarning024Colored.png"))
      << when;
    const QString sentence = QString::fromStdString(kxToSentence(warning));
    EXPECT_TRUE(item->toolTip().split('\n').contains(sentence))
      << when << ": " << item->toolTip().toStdString();
    EXPECT_EQ(item->background(), table->item(0, 2)->background()) << when;
  }

  // Gives the only row a voxel size (the row turns to the valid colour, amber
  // when the file loses `partLost` pixels, and keeps its mark), starts it and
  // checks the queue row and the file.
  void ConvertAndCheck(const kxString& input, const QString& mark, const kxString& warning, bool partLost)
  {
    QTableWidget* table = mForm.mFileTableWidget;
    EXPECT_NE(table->item(0, 2)->background().color(), mApplication.GetSuccessColor());
    CheckRow(input, mark, warning, "uncalibrated");
    mApplication.SetVoxelSize(0, 0.5f, 0.5f, 2.0f);
    CheckRow(input, mark, warning, "calibrated");
    EXPECT_EQ(table->item(0, 2)->background().color(),
              partLost ? QColor(255, 170, 0, 80) : QColor(mApplication.GetSuccessColor()));
    // The output says it as the input does, green or amber; the voxel size
    // of an amber row says what is lost as well.
    const QString sentence = QString::fromStdString(kxToSentence(warning));
    EXPECT_EQ(table->item(0, 1)->toolTip().split('\n').count(sentence), 1);
    EXPECT_EQ(table->item(0, 2)->toolTip().split('\n').contains(sentence), partLost);

    const QString output = QString::fromStdString(mApplication.GetOutputPath(0));
    mWindow.RequestUserInterfaceUpdate();
    ASSERT_TRUE(mForm.mStartPushButton->isEnabled());
    mForm.mStartPushButton->click();
    kxFileConversionQueueModelQt* model = mWindow.GetQueueView()->GetModel();
    const auto tip = [&]() {
      const int row = kxFindQueueRow(*model, output);
      return row < 0 ? QString() : model->data(model->index(row, 1), Qt::ToolTipRole).toString();
    };
    ASSERT_TRUE(kxWaitFor(
      [&]() { return tip().contains("File succeeded") || tip().contains("File failed."); }, 120000));
    const QStringList lines = tip().split('\n');
    EXPECT_TRUE(lines.contains("File succeeded with warnings.")) << tip().toStdString();
    EXPECT_FALSE(lines.contains("File succeeded.")) << tip().toStdString();
    EXPECT_TRUE(lines.contains(QString::fromStdString(kxToSentence(warning)))) << tip().toStdString();
    const int row = kxFindQueueRow(*model, output);
    EXPECT_TRUE(
      kxIsIcon(model->data(model->index(row, 1), Qt::DecorationRole),
               ":/qt/fileconversionqueue/res/kxFileConversionQueueQt/kxIconWarning024Colored.png"));

    const QJsonObject document =
      QJsonDocument::fromJson(QByteArray::fromStdString(kxReadVxfTestMetadata(output.toStdString())))
        .object();
    EXPECT_EQ(document.value("source").toObject().value("warnings").toArray(),
              QJsonArray({QString::fromStdString(warning)}));
    EXPECT_TRUE(kxWaitFor([&]() { return !mForm.mStopPushButton->isEnabled(); }, 10000));
  }

  kxVoximaFileConverterApplicationQt& mApplication = kxTestApplication();
  kxVoximaFileConverterMainWindowQt& mWindow = *mApplication.GetMainWindow();
  Ui::kxVoximaFileConverterMainWindowQtClass& mForm = mWindow.GetForm();
};
} // namespace

// A 40-page LZW stack cut to half its bytes, as a broken copy leaves it,
// through the window and the real converter: the row is amber before Start,
// the pages before the cut are converted, and the row, the queue and the
// file say that there were more.
TEST_F(kxWarningsEndToEndTest, ACutStackIsMarkedInTheRowTheQueueAndTheFile)
{
  const std::string input = kxTestSandbox::MakeFolder("cut-stack") + "cut.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 64;
  writer.mHeight = 64;
  writer.mBits = 16;
  writer.mPages = 40;
  writer.mRowsPerStrip = 16;
  writer.mCompression = 5;
  writer.Write(input);
  ASSERT_EQ(::truncate(input.c_str(), QFile(QString::fromStdString(input)).size() / 2), 0);
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);

  const int pages = static_cast<int>(mApplication.GetImageSizes(0).at(0).mZ);
  ASSERT_GT(pages, 1);
  ASSERT_LT(pages, 40);
  ConvertAndCheck(input, QString("ends early: %1 pages").arg(pages),
                  kxConverterProtocol::FormatEndsEarlyText(static_cast<uint64_t>(pages)), true);
  EXPECT_EQ(kxReadVxfTestLevel(mApplication.GetSpecialOutputFolder() + "cut.vxf", 0).mShape[2],
            static_cast<hsize_t>(pages));
}

// Positions that no file fills, accepted in the series window ("Missing
// Files!"), are true of the output as well: shown the same way.
TEST_F(kxWarningsEndToEndTest, MissingFilesAcceptedInTheSeriesWindowAreShownTheSameWay)
{
  const std::string folder = kxTestSandbox::MakeFolder("gapped-series");
  kxTestTiffWriter writer;
  for (const char* name : {"p_z0_t0.tif", "p_z0_t1.tif", "p_z1_t0.tif"})
    writer.Write(folder + name);
  const std::string input = folder + "p_z0_t0.tif";
  mApplication.AddFilesLocked({input});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  ASSERT_TRUE(mApplication.IsSeriesAdjustable(0));

  QString summary;
  kxAnswerNextModal([&summary](QWidget* dialog) {
    // The layout by the counters of the names: two Z by two T, one file short.
    dialog->findChild<QTabWidget*>("mDimensionsTabWidget")->setCurrentIndex(0);
    summary = dialog->findChild<QLabel*>("mSummaryLabel")->text();
    dialog->findChild<QDialogButtonBox*>("mOkCancelButtonBox")->button(QDialogButtonBox::Ok)->click();
  });
  mApplication.ApplyFileSeriesSettings(0);
  EXPECT_TRUE(summary.endsWith("Missing Files!")) << summary.toStdString();
  ConvertAndCheck(input, "1 position empty", kxConverterProtocol::FormatEmptyPositionsText(1), false);
}
