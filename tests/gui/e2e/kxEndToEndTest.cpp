/*
 * Runs the application from parsed arguments to finished output files, using the real window,
 * queue and converter. Two TIFF inputs become table rows, missing voxel sizes are filled in, and
 * Start All moves the rows into the queue, whose model is then polled until both jobs have ended.
 * The outputs are checked for place and format, and a picture of the window is saved. Application
 * and queue are shared within the process, so the test counts queue rows from where it found them.
 */
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

#include <gtest/gtest.h>

#include "kxCommandLine.h"
#include "kxFileConversionQueueModelQt.h"
#include "kxFileConversionQueueQt.h"
#include "kxGuiTestSupport.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
const std::string kTiffFolder = kxTestSandbox::GetTestDataFolder() + "tiff/";

// Compares the first eight bytes with the HDF5 signature. A file that cannot be opened or is
// shorter gives false.
bool kxIsHdf5File(const QString& path)
{
  QFile file(path);
  return file.open(QIODevice::ReadOnly) && file.read(8) == QByteArray("\x89HDF\r\n\x1a\n", 8);
}
} // namespace

// The program as the user drives it: inputs from the command line, voxel
// sizes fixed, Start All, the queue view follows every job to its end.
TEST(kxEndToEndTest, ConvertsTheCommandLineInputsIntoVxfFiles)
{
  if (!QDir(QString::fromStdString(kTiffFolder)).exists())
    GTEST_SKIP() << "no test images";
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  kxVoximaFileConverterMainWindowQt* window = application.GetMainWindow();
  ASSERT_NE(window, nullptr);
  Ui::kxVoximaFileConverterMainWindowQtClass& form = window->GetForm();

  const QString output = QString::fromStdString(kxTestSandbox::MakeFolder("converted"));
  application.UseSpecialOutputFolder();
  application.SetSpecialOutputFolder(output.toStdString());
  const std::string first = kTiffFolder + "basic/minisblack-1c-8b.tiff";
  const std::string second = kTiffFolder + "multipage/multipage.tif";
  // The first entry is the program's name, as in a real argv. One input comes bare and one behind
  // -i, and both have to arrive in this order.
  std::vector<std::string> arguments = {"VoximaFileConverter", first, "-i", second};
  // These pointers lead into the strings of `arguments`, which must not change while argv is in
  // use.
  std::vector<char*> argv;
  for (std::string& argument : arguments)
    argv.push_back(argument.data());
  const kxCommandLine commandLine =
    application.ParseCommandLine(static_cast<int>(argv.size()), argv.data());
  ASSERT_EQ(commandLine.GetInputs(), (kxStringList{first, second}));
  application.AddCommandLineInputs(commandLine);
  QCoreApplication::processEvents();

  QTableWidget* table = form.mFileTableWidget;
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->horizontalHeaderItem(2)->text(), "Voxel Size");
  for (int row = 0; row < 2; ++row)
    if (!application.IsVoxelSizeValid(row))
      application.SetVoxelSize(row, 0.5f, 0.5f, 1.0f);
  window->RequestUserInterfaceUpdate();
  ASSERT_TRUE(form.mStartPushButton->isEnabled());
  EXPECT_FALSE(form.mWarningLabel->isVisible());
  EXPECT_TRUE(table->item(0, 2)->toolTip().startsWith("Voxel size"));

  // The queue keeps the rows of jobs that ran before in this process; this
  // test's two jobs come after them.
  kxFileConversionQueueModelQt* model = window->GetQueueView()->GetModel();
  // Read before the click, because the click itself may add rows.
  const int firstRow = model->rowCount();
  form.mStartPushButton->click();
  const auto finished = [model, firstRow]() {
    if (model->rowCount() != firstRow + 2)
      return false;
    for (int row = firstRow; row < firstRow + 2; ++row)
    {
      const QString tip = model->data(model->index(row, 1), Qt::ToolTipRole).toString();
      // Failure ends the wait as well, so a failed job is reported below with its tool tip instead
      // of running into the timeout.
      if (!tip.contains("File succeeded.") && !tip.contains("File failed."))
        return false;
    }
    return true;
  };
  ASSERT_TRUE(kxWaitFor(finished, 240000));
  // Started files leave the table, so it is empty once both jobs are done.
  EXPECT_EQ(table->rowCount(), 0);
  EXPECT_TRUE(kxWaitFor([&]() { return !form.mStopPushButton->isEnabled(); }, 10000));
  for (int row = firstRow; row < firstRow + 2; ++row)
  {
    EXPECT_TRUE(model->data(model->index(row, 1), Qt::ToolTipRole).toString().contains("File succeeded."))
      << model->data(model->index(row, 1), Qt::ToolTipRole).toString().toStdString();
    const QString path = model->data(model->index(row, 1), Qt::DisplayRole).toString();
    EXPECT_TRUE(path.startsWith(output)) << path.toStdString();
    EXPECT_TRUE(kxIsHdf5File(path)) << path.toStdString();
  }

  window->resize(1000, 600);
  QDir().mkpath(KX_ARTIFACTS_FOLDER);
  const QByteArray name = qgetenv("KX_SCREENSHOT_NAME");
  // Folder and name are joined without a separator, so the folder macro has to end in one.
  const QString file = QString(KX_ARTIFACTS_FOLDER) +
                       (name.isEmpty() ? QString("main-window-offscreen.png") : QString(name));
  EXPECT_TRUE(window->grab().save(file));
}
