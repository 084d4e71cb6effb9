#include <unistd.h>

#include <QFile>
#include <QIcon>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTableWidget>

#include <gtest/gtest.h>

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
  const QImage shown = decoration.value<QIcon>().pixmap(24, 24).toImage().convertToFormat(QImage::Format_ARGB32);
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
} // namespace

// A 40-page LZW stack cut to half its bytes, as a broken copy leaves it,
// taken through the window and the real converter: the row is marked before
// Start on top of its voxel-size colour, the queue tells the job from a clean
// success, and the file written says it is incomplete.
TEST(kxWarningsEndToEndTest, ACutStackIsMarkedInTheRowTheQueueAndTheFile)
{
  const std::string folder = kxTestSandbox::MakeFolder("cut-stack");
  const std::string input = folder + "cut.tif";
  kxTestTiffWriter writer;
  writer.mWidth = 64;
  writer.mHeight = 64;
  writer.mBits = 16;
  writer.mPages = 40;
  writer.mRowsPerStrip = 16;
  writer.mCompression = 5;
  writer.Write(input);
  ASSERT_EQ(::truncate(input.c_str(), QFile(QString::fromStdString(input)).size() / 2), 0);

  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  kxVoximaFileConverterMainWindowQt& window = *application.GetMainWindow();
  Ui::kxVoximaFileConverterMainWindowQtClass& form = window.GetForm();
  application.RemoveAllFiles();
  application.UseSpecialOutputFolder();
  application.SetSpecialOutputFolder(kxTestSandbox::MakeFolder("cut-stack-out"));
  application.AddFilesLocked({input});
  ASSERT_EQ(application.GetNumberOfFiles(), 1u);
  window.UpdateFileTable();

  // The pages before the cut, as the converter described them.
  const int pages = static_cast<int>(application.GetImageSizes(0).at(0).mZ);
  ASSERT_GT(pages, 1);
  ASSERT_LT(pages, 40);
  const QString full =
    QString("The file ends early: no page after page %1 can be read.").arg(pages);
  QTableWidget* table = form.mFileTableWidget;
  const auto checkRow = [&](const char* when) {
    QTableWidgetItem* item = table->item(0, 0);
    EXPECT_EQ(item->text(), QString::fromStdString(input) + QString("\nends early: %1 pages").arg(pages)) << when;
    EXPECT_TRUE(kxIsIcon(item->data(Qt::DecorationRole), ":/kxVoximaFileConverter/kxIconWarning024Colored.png"))
      << when;
    EXPECT_TRUE(item->toolTip().split('\n').contains(full)) << when << ": " << item->toolTip().toStdString();
    // The voxel-size colour of the row stays under the mark.
    EXPECT_EQ(item->background(), table->item(0, 2)->background()) << when;
  };
  // No voxel size in the file: red until the user gives one.
  EXPECT_NE(table->item(0, 2)->background().color(), application.GetSuccessColor());
  checkRow("uncalibrated");
  application.SetVoxelSize(0, 0.5f, 0.5f, 2.0f);
  window.UpdateFileTable();
  EXPECT_EQ(table->item(0, 2)->background().color(), application.GetSuccessColor());
  checkRow("calibrated");

  const QString output = QString::fromStdString(application.GetOutputPath(0));
  window.RequestUserInterfaceUpdate();
  ASSERT_TRUE(form.mStartPushButton->isEnabled());
  form.mStartPushButton->click();
  kxFileConversionQueueModelQt* model = window.GetQueueView()->GetModel();
  const auto tip = [&]() {
    const int row = kxFindQueueRow(*model, output);
    return row < 0 ? QString() : model->data(model->index(row, 1), Qt::ToolTipRole).toString();
  };
  ASSERT_TRUE(kxWaitFor([&]() { return tip().contains("File succeeded") || tip().contains("File failed."); },
                        120000));
  const QStringList lines = tip().split('\n');
  EXPECT_TRUE(lines.contains("File succeeded with warnings.")) << tip().toStdString();
  EXPECT_FALSE(lines.contains("File succeeded.")) << tip().toStdString();
  EXPECT_TRUE(lines.contains(full)) << tip().toStdString();
  const int row = kxFindQueueRow(*model, output);
  EXPECT_TRUE(kxIsIcon(model->data(model->index(row, 1), Qt::DecorationRole),
                       ":/qt/fileconversionqueue/res/kxFileConversionQueueQt/kxIconWarning024Colored.png"));

  const QJsonObject document =
    QJsonDocument::fromJson(QByteArray::fromStdString(kxReadVxfTestMetadata(output.toStdString()))).object();
  EXPECT_EQ(document.value("size").toObject().value("z").toInt(), pages);
  EXPECT_EQ(document.value("source").toObject().value("warnings").toArray(),
            QJsonArray({QString("the file ends early: no page after page %1 can be read").arg(pages)}));
  EXPECT_TRUE(kxWaitFor([&]() { return !form.mStopPushButton->isEnabled(); }, 10000));
}
