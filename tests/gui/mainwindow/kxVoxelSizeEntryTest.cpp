#include <array>
#include <vector>

#include <QDialogButtonBox>
#include <QFile>
#include <QItemSelectionModel>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include <gtest/gtest.h>

#include "kxFileConversionQueueQt.h"
#include "kxGuiTestSupport.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "kxVxfTestReader.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
// One run of the voxel-size dialog: the rows selected, then per axis the
// text typed over the field, or null to leave the field as shown.
struct cVoxelEdit
{
  std::vector<int> mRows;
  std::array<const char*, 3> mTyped;
};

struct cVoxelEntryCase
{
  const char* mName;
  // Under the shared test images' "tiff/".
  std::vector<const char*> mFiles;
  std::vector<cVoxelEdit> mEdits;
  // Per row: the voxel-size cell after the last edit and the size the
  // converter writes.
  std::vector<const char*> mShown;
  std::vector<std::array<double, 3>> mWritten;
};

void PrintTo(const cVoxelEntryCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxVoxelSizeEntryTest : public testing::TestWithParam<cVoxelEntryCase>
{
protected:
  void TearDown() override
  {
    mApplication.RemoveAllFiles();
    // The finished conversions leave the queue view as the user would clear it.
    QMetaObject::invokeMethod(mWindow.GetQueueView(), "OnRemoveProcessedConversions");
  }

  // Selects the rows, opens the dialog with Set Voxel Size, types and saves.
  void Edit(const cVoxelEdit& edit)
  {
    QTableWidget* table = mForm.mFileTableWidget;
    table->clearSelection();
    for (int row : edit.mRows)
      table->selectionModel()->select(table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
    bool answered = false;
    kxAnswerNextModal([&](QWidget* dialog) {
      for (int axis = 0; axis < 3; ++axis)
        if (const char* typed = edit.mTyped[static_cast<size_t>(axis)])
        {
          auto* field = dialog->findChild<QLineEdit*>(QString("mInput") + "XYZ"[axis]);
          field->selectAll();
          QTest::keyClick(field, Qt::Key_Backspace);
          QTest::keyClicks(field, typed);
        }
      QPushButton* save =
        dialog->findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Save);
      answered = save->isEnabled();
      save->click();
    });
    mForm.mSetVoxelSizeButton->click();
    QCoreApplication::processEvents();
    EXPECT_TRUE(answered) << "Save was disabled";
  }

  kxVoximaFileConverterApplicationQt& mApplication = kxTestApplication();
  kxVoximaFileConverterMainWindowQt& mWindow = *mApplication.GetMainWindow();
  Ui::kxVoximaFileConverterMainWindowQtClass& mForm = mWindow.GetForm();
};
} // namespace

// What the user entered before stays when a later edit changes another axis:
// in the table, and in what the converter writes.
TEST_P(kxVoxelSizeEntryTest, AnAxisLeftAsShownKeepsItsSize)
{
  const cVoxelEntryCase& row = GetParam();
  const std::string folder = kxTestSandbox::GetTestDataFolder() + "tiff/";
  kxStringList inputs;
  for (const char* file : row.mFiles)
    inputs.push_back(folder + file);
  for (const kxString& input : inputs)
    if (!QFile::exists(QString::fromStdString(input)))
      GTEST_SKIP() << "no test image " << input;
  const std::string output = kxTestSandbox::MakeFolder("voxel-entry");
  mApplication.RemoveAllFiles();
  mApplication.UseSpecialOutputFolder();
  mApplication.SetSpecialOutputFolder(output);
  mApplication.AddFilesLocked(inputs);
  ASSERT_EQ(mApplication.GetNumberOfFiles(), inputs.size());
  mWindow.RequestUserInterfaceUpdate();
  // The table lists in input order here: every row is one of ours.
  for (size_t index = 0; index < inputs.size(); ++index)
    ASSERT_EQ(mApplication.GetInputPath(index), inputs[index]);

  for (const cVoxelEdit& edit : row.mEdits)
    Edit(edit);

  QTableWidget* table = mForm.mFileTableWidget;
  ASSERT_EQ(table->rowCount(), static_cast<int>(row.mShown.size()));
  kxStringList outputs;
  for (int index = 0; index < table->rowCount(); ++index)
  {
    EXPECT_EQ(table->item(index, 2)->text().toStdString(), row.mShown[static_cast<size_t>(index)]);
    EXPECT_TRUE(mApplication.IsVoxelSizeValid(static_cast<uint64_t>(index))) << index;
    outputs.push_back(mApplication.GetOutputPath(static_cast<uint64_t>(index)));
  }
  ASSERT_TRUE(mForm.mStartPushButton->isEnabled());
  mForm.mStartPushButton->click();
  ASSERT_TRUE(kxWaitFor(
    [&] {
      for (const kxString& path : outputs)
        if (!QFile::exists(QString::fromStdString(path)))
          return false;
      return !mForm.mStopPushButton->isEnabled();
    },
    120000));

  for (size_t index = 0; index < outputs.size(); ++index)
  {
    const QJsonObject size =
      QJsonDocument::fromJson(QByteArray::fromStdString(kxReadVxfTestMetadata(outputs[index])))
        .object()
        .value("voxelSize")
        .toObject();
    const std::array<double, 3>& written = row.mWritten[index];
    EXPECT_NEAR(size.value("x").toDouble(), written[0], 1e-5) << index;
    EXPECT_NEAR(size.value("y").toDouble(), written[1], 1e-5) << index;
    EXPECT_NEAR(size.value("z").toDouble(), written[2], 1e-5) << index;
  }
}

INSTANTIATE_TEST_SUITE_P(
  Inputs, kxVoxelSizeEntryTest,
  testing::Values(
    // The file's own 264.62 µm must not come back.
    cVoxelEntryCase{"CalibratedFile",
                    {"compressed/hopper_lzw.tif"},
                    {{{0}, {"0.3", "0.3", nullptr}}, {{0}, {nullptr, nullptr, "4"}}},
                    {"0.300, 0.300, 4.00"},
                    {{0.3, 0.3, 4.0}}},
    // Nothing of the file's to fall back on: the row would turn invalid.
    cVoxelEntryCase{"UncalibratedFile",
                    {"multipage/multipage.tif"},
                    {{{0}, {"0.3", "0.3", "2"}}, {{0}, {nullptr, nullptr, "4"}}},
                    {"0.300, 0.300, 4.00"},
                    {{0.3, 0.3, 4.0}}},
    // X differs between the rows and shows "*": each keeps its own.
    cVoxelEntryCase{
      "TwoRowsWithTheirOwnEntries",
      {"compressed/hopper_lzw.tif", "multipage/multipage.tif"},
      {{{0}, {"0.3", "0.3", nullptr}}, {{1}, {"0.5", "0.3", "2"}}, {{0, 1}, {nullptr, nullptr, "4"}}},
      {"0.300, 0.300, 4.00", "0.500, 0.300, 4.00"},
      {{0.3, 0.3, 4.0}, {0.5, 0.3, 4.0}}}),
  kxTestRowName());
