#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <sstream>

#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QHelpEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QStyleOptionGroupBox>
#include <QTableWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "kxCommandLine.h"
#include "kxFileConversionQueue.h"
#include "kxFileTools.h"
#include "kxGuiTestSupport.h"
#include "kxLogger.h"
#include "kxObserver.h"
#include "kxPathItemDelegateQt.h"
#include "kxProgress.h"
#include "kxProgressDisplay.h"
#include "kxProgressDisplaySubject.h"
#include "kxProgressStatusBarQt.h"
#include "kxQtModalAnswer.h"
#include "kxSectionContainer.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTemporaryOutputPath.h"
#include "kxTestTiffWriter.h"
#include "kxTreePropertySheetQt.h"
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

// Delete in the input list removes the selected rows, as Remove Selected
// does; while the window is busy it removes nothing.
TEST_F(kxMainWindowTest, DeleteRemovesTheSelectedInputs)
{
  const std::string folder = kxTestSandbox::GetTestDataFolder() + "tiff/";
  if (!QDir(QString::fromStdString(folder)).exists())
    GTEST_SKIP() << "no test images";
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({folder + "basic/minisblack-1c-8b.tiff", folder + "multipage/multipage.tif",
                               folder + "imagej/multi_m.tiff"});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 3u);
  mWindow.UpdateFileTable();
  QTableWidget* table = mForm.mFileTableWidget;
  const QString kept = table->item(1, 0)->text();
  const auto selectFirstAndLast = [table] {
    table->clearSelection();
    for (int row : {0, 2})
      table->selectionModel()->select(table->model()->index(row, 0),
                                      QItemSelectionModel::Select | QItemSelectionModel::Rows);
  };
  selectFirstAndLast();
  mWindow.BeginBusyStep();
  QTest::keyClick(table, Qt::Key_Delete);
  mWindow.EndBusyStep();
  EXPECT_EQ(mApplication.GetNumberOfFiles(), 3u);
  selectFirstAndLast();
  QTest::keyClick(table, Qt::Key_Delete);
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  EXPECT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text(), kept);
  mApplication.RemoveAllFiles();
}

// A single plane without Z spacing gets z = 1 and nothing else, the
// program's and not the user's; a stack without Z spacing stays as it is and
// keeps its row invalid.
TEST_F(kxMainWindowTest, FlatImagesGetAZSpacingOfOneOnly)
{
  const std::string folder = kxTestSandbox::GetTestDataFolder() + "tiff/";
  if (!QDir(QString::fromStdString(folder)).exists())
    GTEST_SKIP() << "no test images";
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked(
    {folder + "basic/minisblack-1c-8b.tiff", folder + "multipage/multipage.tif"});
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
    for (const kxVector3& size : sizes)
      EXPECT_EQ(size.z, flat ? 1.0f : 0.0f) << row;
    EXPECT_TRUE(mApplication.GetUserVoxelSizes(row).empty()) << row;
    QTableWidgetItem* voxel = mForm.mFileTableWidget->item(static_cast<int>(row), 2);
    EXPECT_FALSE(voxel->toolTip().contains("yours")) << voxel->toolTip().toStdString();
    const bool valid = mApplication.IsVoxelSizeValid(row);
    EXPECT_EQ(voxel->background().color(), valid ? QColor(0, 255, 0, 50) : QColor(255, 0, 0, 50));
    EXPECT_EQ(voxel->foreground().style(), Qt::NoBrush);
    if (images.size() == 1)
    {
      EXPECT_TRUE(voxel->toolTip().startsWith(
        valid ? "Voxel size is valid.\n\nImage 1: "
              : "Voxel size is unknown: double-click the row to type it.\n\nImage 1: "))
        << voxel->toolTip().toStdString();
    }
    // An invalid row is not ready: its input and output say why.
    const QString status = valid ? "File is ready." : voxel->toolTip().section('\n', 0, 0);
    for (int column : {0, 1})
    {
      const QString tip = mForm.mFileTableWidget->item(static_cast<int>(row), column)->toolTip();
      EXPECT_EQ(tip.section('\n', 0, 0), status) << row << " " << column;
    }
  }
  mApplication.RemoveAllFiles();
}

// The user's x and y of a flat image stay beside the program's z, and only
// they are the user's.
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
  const std::vector<kxVector3> overrides = mApplication.GetUserVoxelSizes(0);
  ASSERT_EQ(overrides.size(), 1u);
  EXPECT_EQ(overrides[0].x, 0.5f);
  EXPECT_EQ(overrides[0].y, 0.25f);
  EXPECT_EQ(overrides[0].z, 0.0f);
  EXPECT_EQ(mApplication.GetVoxelSizes(0).at(0).z, 1.0f);
  EXPECT_TRUE(mApplication.IsVoxelSizeValid(0));
  EXPECT_EQ(mForm.mFileTableWidget->item(0, 2)->toolTip(),
            "Voxel size is valid.\n\nImage 1: 0.500, 0.250, 1.00 (X, Y yours)");
  mApplication.RemoveAllFiles();
}

// A stack whose page chain breaks off after page 3 of 6 is listed with the
// pages before the break, still convertible, and its input, output and
// voxel size say so.
TEST_F(kxMainWindowTest, ARowOfAFileThatEndsEarlySaysSoInItsToolTips)
{
  const std::string path = kxTestSandbox::MakeFolder("ends-early") + "stack.tif";
  kxTestTiffWriter writer;
  writer.mPages = 6;
  writer.Write(path);
  kxTestTiffWriter::BreakChainAfter(path, 2, 2);
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({path});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  mApplication.SetVoxelSize(0, 0.5f, 0.5f, 1.0f);
  mWindow.UpdateFileTable();

  EXPECT_EQ(mApplication.GetImageSizes(0).at(0).mZ, 3.0f);
  EXPECT_TRUE(mApplication.GetInputFile(0)->IsReady());
  const QString warning = "The file ends early: no page after page 3 can be read.";
  const QString input = mForm.mFileTableWidget->item(0, 0)->toolTip();
  EXPECT_TRUE(input.startsWith("File is ready.\n")) << input.toStdString();
  EXPECT_EQ(input.split('\n').count(warning), 1) << input.toStdString();
  for (int column = 1; column < 3; ++column)
  {
    const QString tip = mForm.mFileTableWidget->item(0, column)->toolTip();
    EXPECT_EQ(tip.split('\n').count(warning), 1) << tip.toStdString();
  }
  mApplication.RemoveAllFiles();
}

namespace
{
struct cThemeCase
{
  const char* mName;
  const char* mStyleSheet;
};

void PrintTo(const cThemeCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxThemeTest : public kxMainWindowTest, public testing::WithParamInterface<cThemeCase>
{
protected:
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
  for (auto match = url.globalMatch(sheet); match.hasNext();)
  {
    const QString image = match.next().captured(1);
    EXPECT_TRUE(QFile::exists(image)) << image.toStdString();
  }

  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({folder + "imagej/multi_m.tiff",
                               folder + "malformed/fuzz_divide_by_zero_000033.tif",
                               folder + "multipage/multipage.tif"});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 3u);
  // Tall enough for the three rows whatever size the tests before left.
  mWindow.resize(1000, 700);
  mWindow.UpdateFileTable();
  QCoreApplication::processEvents();
  QTableWidget* table = mForm.mFileTableWidget;
  table->clearSelection();
  const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const char* rows[] = {"ready", "failed", "unknown"};
  for (int row = 0; row < 3; ++row)
  {
    const bool valid = mApplication.IsVoxelSizeValid(static_cast<uint64_t>(row));
    EXPECT_EQ(valid, row == 0) << rows[row];
    for (int column : {0, 2})
    {
      const kxPaintedCell cell = kxMeasureCell(image, table->visualItemRect(table->item(row, column)));
      std::cout << GetParam().mName << " " << rows[row] << " column " << column << ": text #"
                << QColor(cell.mText).name().mid(1).toStdString() << " on #"
                << QColor(cell.mBackground).name().mid(1).toStdString() << ", " << cell.mContrast
                << ":1\n";
      EXPECT_GE(cell.mContrast, 4.5) << rows[row] << " column " << column;
      const int green = qGreen(cell.mBackground);
      const int red = qRed(cell.mBackground);
      EXPECT_TRUE(valid ? green > red : red > green) << rows[row];
    }
  }

  // The unknown voxel sizes bring up the warning below the table.
  ASSERT_TRUE(mForm.mWarningLabel->isVisible());
  const kxPaintedCell warning =
    kxMeasureCell(mForm.mWarningLabel->grab().toImage().convertToFormat(QImage::Format_RGB32),
                  mForm.mWarningLabel->rect());
  std::cout << GetParam().mName << " warning: text #" << QColor(warning.mText).name().mid(1).toStdString()
            << " on #" << QColor(warning.mBackground).name().mid(1).toStdString() << ", "
            << warning.mContrast << ":1\n";
  EXPECT_GE(warning.mContrast, 4.5);
}

INSTANTIATE_TEST_SUITE_P(Themes, kxThemeTest,
                         testing::Values(cThemeCase{"Dark", ":/qdarkstyle/darkstyle.qss"},
                                         cThemeCase{"DarkBlue", ":/qdarkbluestyle/darkbluestyle.qss"},
                                         cThemeCase{"Native", ":/qnativestyle/nativestyle.qss"}),
                         kxTestRowName());

namespace
{
// Where a widget draws its text, in its own coordinates; empty for a widget
// without text.
QRect TextArea(QWidget* widget)
{
  if (auto* label = qobject_cast<QLabel*>(widget))
    return label->text().trimmed().isEmpty() ? QRect() : label->contentsRect();
  if (auto* box = qobject_cast<QGroupBox*>(widget))
  {
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.textAlignment = box->alignment();
    option.lineWidth = 1;
    option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
    return box->title().isEmpty()
             ? QRect()
             : box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
  }
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button || button->text().trimmed().isEmpty())
    return QRect();
  if (qobject_cast<QCheckBox*>(button) || qobject_cast<QRadioButton*>(button))
  {
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    const auto element =
      qobject_cast<QCheckBox*>(button) ? QStyle::SE_CheckBoxContents : QStyle::SE_RadioButtonContents;
    return button->style()->subElementRect(element, &option, button);
  }
  // Inside the frame of a push or tool button.
  return button->rect().adjusted(3, 3, -3, -3);
}

// Every text the window shows reads at 4.5:1 or better on what is painted
// behind it.
void ExpectEveryTextReads(QWidget* window, const std::string& where)
{
  window->ensurePolished();
  const QImage image = window->grab().toImage().convertToFormat(QImage::Format_RGB32);
  int measured = 0;
  for (QWidget* widget : window->findChildren<QWidget*>())
  {
    if (widget->window() != window || !widget->isVisibleTo(window))
      continue;
    // Only what is not hidden by a scroll area's edge or a scroll bar.
    const QRect area = TextArea(widget) & widget->visibleRegion().boundingRect();
    if (area.isEmpty())
      continue;
    const QRect shown = QRect(widget->mapTo(window, area.topLeft()), area.size()) & image.rect();
    if (shown.width() < 6 || shown.height() < 6)
      continue;
    ++measured;
    const kxPaintedCell cell = kxMeasureCell(image, shown);
    EXPECT_GE(cell.mContrast, 4.5) << where << ": " << widget->objectName().toStdString() << " ("
                                   << widget->metaObject()->className() << ", "
                                   << (widget->isEnabled() ? "enabled" : "disabled") << ") #"
                                   << QColor(cell.mText).name().mid(1).toStdString() << " on #"
                                   << QColor(cell.mBackground).name().mid(1).toStdString();
  }
  EXPECT_GT(measured, 3) << where;
}

// The most frequent colour of the widget as painted and of its outermost
// ring of pixels.
std::pair<QRgb, QRgb> FillAndFrame(QWidget* widget)
{
  const QImage image = widget->grab().toImage().convertToFormat(QImage::Format_RGB32);
  const auto mostFrequent = [](const std::map<QRgb, int>& counts) {
    return std::max_element(counts.begin(), counts.end(),
                            [](auto& a, auto& b) { return a.second < b.second; })
      ->first;
  };
  std::map<QRgb, int> fill;
  std::map<QRgb, int> frame;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
    {
      const bool edge = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
      ++(edge ? frame : fill)[image.pixel(x, y)];
    }
  return {mostFrequent(fill), mostFrequent(frame)};
}
} // namespace

// In the main window and on every page of the preferences, each text reads
// on its background, the converter page's status and the links included.
TEST_P(kxThemeTest, EveryTextOfTheWindowsReads)
{
  mApplication.SetPreference("Settings", "StyleSheet", GetParam().mStyleSheet);
  mApplication.ApplyStyleSheet();
  mApplication.RemoveAllFiles();
  mWindow.UpdateFileTable();
  ExpectEveryTextReads(&mWindow, GetParam().mName + std::string(" main window"));
  kxAnswerNextModal([](QWidget* modal) {
    auto* sheet = qobject_cast<kxTreePropertySheetQt*>(modal);
    ASSERT_NE(sheet, nullptr);
    for (QTreeWidgetItemIterator item(sheet->mPrefTreeWidget); *item; ++item)
    {
      sheet->mPrefTreeWidget->setCurrentItem(*item);
      QApplication::processEvents();
      ExpectEveryTextReads(sheet, GetParam().mName + std::string(" ") + (*item)->text(0).toStdString());
    }
    sheet->reject();
  });
  mApplication.ShowPreferences("Settings");
}

// The title of each group box of the main window shows inside the box's
// frame with as much room after its text as before it.
TEST_P(kxThemeTest, GroupBoxTitlesFitTheirBoxes)
{
  mApplication.SetPreference("Settings", "StyleSheet", GetParam().mStyleSheet);
  mApplication.ApplyStyleSheet();
  mApplication.SetPreference("MainWindow", "Geometry", "");
  mWindow.RestoreGeometry();
  QApplication::processEvents();
  for (QGroupBox* box : mWindow.findChildren<QGroupBox*>())
  {
    if (box->title().isEmpty() || !box->isVisible())
      continue;
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect title =
      box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    // The text's columns: those of the title's rows that stand out from the
    // box's background as text does, the frame's sides left out.
    const QImage image = box->grab().toImage();
    const QRgb background = image.pixel(box->width() / 2, box->height() - 4);
    int first = box->width();
    int last = -1;
    for (int y = std::max(title.top(), 0); y <= std::min(title.bottom(), image.height() - 1); ++y)
      for (int x = 3; x < box->width() - 3; ++x)
        if (kxContrastRatio(image.pixel(x, y), background) > 4.5)
        {
          first = std::min(first, x);
          last = std::max(last, x);
        }
    ASSERT_LE(first, last) << GetParam().mName << " " << box->title().toStdString();
    EXPECT_GE(box->width() - 1 - last, first)
      << GetParam().mName << " " << box->title().toStdString() << ": text " << first << ".." << last
      << " in " << box->width();
  }
}

// A disabled control differs from an enabled one in its fill or its frame,
// not only in its text.
TEST_P(kxThemeTest, DisabledControlsLookDisabled)
{
  mApplication.SetPreference("Settings", "StyleSheet", GetParam().mStyleSheet);
  mApplication.ApplyStyleSheet();
  const std::vector<std::pair<const char*, std::function<QWidget*()>>> kinds = {
    {"push button", [] { return new QPushButton("Start All"); }},
    {"tool button",
     [] {
       auto* button = new QToolButton();
       button->setText("Browse");
       return button;
     }},
    {"line edit", [] { return new QLineEdit("/home/user"); }},
    {"spin box", [] { return new QSpinBox(); }},
    {"combo box",
     [] {
       auto* combo = new QComboBox();
       combo->addItem("Z");
       return combo;
     }},
  };
  for (const auto& [kind, make] : kinds)
  {
    QWidget panel;
    auto* layout = new QHBoxLayout(&panel);
    QWidget* enabled = make();
    QWidget* disabled = make();
    disabled->setEnabled(false);
    layout->addWidget(enabled);
    layout->addWidget(disabled);
    panel.show();
    QApplication::processEvents();
    EXPECT_NE(FillAndFrame(enabled), FillAndFrame(disabled)) << GetParam().mName << " " << kind;
  }
}

// A theme whose sheet cannot be read is named in the error log; the program
// goes on without it.
TEST_F(kxMainWindowTest, UnreadableStyleSheetIsLoggedByName)
{
  // A folder where the sheet should be: it exists, but does not open as a file.
  const QString sheet = QString::fromStdString(kxTestSandbox::GetRoot()) + "styles/Broken/style.qss";
  ASSERT_TRUE(QDir().mkpath(sheet));
  mApplication.SetPreference("Settings", "StyleSheet", sheet.toStdString());
  kxLogger::StartCapture(kxLogger::LevelError);
  kxLogger::ClearCapturedLines(kxLogger::LevelError);
  mApplication.ApplyStyleSheet();
  const kxStringList lines = kxLogger::GetCapturedLines(kxLogger::LevelError);
  kxLogger::StopCapture(kxLogger::LevelError);
  mApplication.SetPreference("Settings", "StyleSheet", ":/qdarkstyle/darkstyle.qss");
  mApplication.ApplyStyleSheet();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("\"" + sheet.toStdString() + "\""), std::string::npos) << lines[0];
}

namespace
{
struct cSeriesCase
{
  const char* mName;
  QDialogButtonBox::StandardButton mButton;
  // Images of the row after the dialog closed.
  uint64_t mImages;
};

// By name: gtest would print the bytes, padding included, which are unset.
void PrintTo(const cSeriesCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxMainWindowSeriesTest : public kxMainWindowTest, public testing::WithParamInterface<cSeriesCase>
{
};
} // namespace

// Settings... opens the series dialog for the selected row; the C counter
// made "F (Split)" turns the 3 x 2 plane series into two images, and only OK
// lets that reach the row.
TEST_P(kxMainWindowSeriesTest, SettingsOpensTheSeriesDialogAndOnlyOkChangesTheRow)
{
  const std::string first =
    kxTestSandbox::GetTestDataFolder() + "tiff/series/mouse_Sequence_z001_c001.tif";
  if (!QFile::exists(QString::fromStdString(first)))
    GTEST_SKIP() << "no test images";
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({first});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  mWindow.UpdateFileTable();
  QTableWidget* table = mForm.mFileTableWidget;
  table->selectRow(0);
  ASSERT_TRUE(mForm.mInputFileSettingsPushButton->isEnabled());
  ASSERT_EQ(mApplication.GetImageSizes(0).size(), 1u);
  const QString voxelTip = table->item(0, 2)->toolTip();
  const QString outputTip = table->item(0, 1)->toolTip();

  QString title;
  kxAnswerNextModal([&](QWidget* modal) {
    title = modal->windowTitle();
    auto* channel = modal->findChild<QComboBox*>("mIndexComboBox2");
    const int split = channel->findText("F (Split)");
    channel->setCurrentIndex(split);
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
  for (const kxJobInfo::cImageSize& size : sizes)
    EXPECT_EQ(size.mZ, 3.0f);
  ASSERT_EQ(table->rowCount(), 1);
  if (GetParam().mImages == 1)
  {
    EXPECT_EQ(table->item(0, 2)->toolTip(), voxelTip);
    EXPECT_EQ(table->item(0, 1)->toolTip(), outputTip);
  }
  else
  {
    EXPECT_TRUE(table->item(0, 2)->toolTip().contains("\nImage 2: "))
      << table->item(0, 2)->toolTip().toStdString();
    EXPECT_TRUE(table->item(0, 1)->toolTip().contains("Series of 2 Files:"))
      << table->item(0, 1)->toolTip().toStdString();
  }
  mApplication.RemoveAllFiles();
}

INSTANTIATE_TEST_SUITE_P(Buttons, kxMainWindowSeriesTest,
                         testing::Values(cSeriesCase{"Ok", QDialogButtonBox::Ok, 2},
                                         cSeriesCase{"Cancel", QDialogButtonBox::Cancel, 1}),
                         kxTestRowName());

// A small size entered through a double click shows in the row as entered,
// and the dialog opened again offers it as a valid entry with Save enabled.
TEST_F(kxMainWindowTest, ASmallVoxelSizeShowsAndReopensAsEntered)
{
  const std::string file = kxTestSandbox::GetTestDataFolder() + "tiff/basic/minisblack-1c-8b.tiff";
  if (!QFile::exists(QString::fromStdString(file)))
    GTEST_SKIP() << "no test images";
  const std::pair<const char*, QString> cases[] = {
    {"0.00114", "0.00114"}, {"0.0001", "0.000100"}, {"0.0000123", "0.0000123"}};
  for (const auto& [typed, shown] : cases)
  {
    mApplication.RemoveAllFiles();
    mApplication.AddFilesLocked({file});
    ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
    QTableWidget* table = mForm.mFileTableWidget;
    table->selectRow(0);
    kxAnswerNextModal([typed = typed](QWidget* modal) {
      for (const char* axis : {"mInputX", "mInputY"})
      {
        auto* edit = modal->findChild<QLineEdit*>(axis);
        edit->clear();
        QTest::keyClicks(edit, typed);
      }
      modal->findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Save)->click();
    });
    emit table->doubleClicked(table->model()->index(0, 0));

    EXPECT_EQ(table->item(0, 2)->text(), shown + ", " + shown + ", 1.00");
    EXPECT_TRUE(table->item(0, 2)->toolTip().contains("Image 1: " + shown + ", "))
      << table->item(0, 2)->toolTip().toStdString();

    // A double click selects its row first, as the table was drawn anew.
    table->selectRow(0);
    QString reopened;
    bool saveEnabled = false;
    kxAnswerNextModal([&](QWidget* modal) {
      reopened = modal->findChild<QLineEdit*>("mInputX")->text();
      auto* box = modal->findChild<QDialogButtonBox*>("mButtonBox");
      saveEnabled = box->button(QDialogButtonBox::Save)->isEnabled();
      box->button(QDialogButtonBox::Cancel)->click();
    });
    emit table->doubleClicked(table->model()->index(0, 0));
    EXPECT_EQ(reopened, shown);
    EXPECT_TRUE(saveEnabled) << typed;
  }
  mApplication.RemoveAllFiles();
}

namespace
{
// A flat TIFF of 1 µm pixels: its row is green as soon as it is listed.
void kxWriteValidImage(const std::string& path)
{
  kxTestTiffWriter writer;
  writer.mResolutionPerCm = 10000;
  writer.Write(path);
}

void kxWriteFile(const std::string& path, const char* text)
{
  QFile file(QString::fromStdString(path));
  ASSERT_TRUE(file.open(QIODevice::WriteOnly));
  file.write(text);
}

QString kxNotice(kxVoximaFileConverterMainWindowQt& window)
{
  return window.GetStatusBar()->findChild<QLabel*>("mNoticeLabel")->text();
}

// Whether `open` on the selected row opened a modal dialog (closed at once).
bool kxOpensADialog(QTableWidget* table, int row, const std::function<void()>& open)
{
  bool opened = false;
  QTimer::singleShot(0, [&opened] {
    if (QWidget* modal = QApplication::activeModalWidget())
    {
      opened = true;
      modal->close();
    }
  });
  table->selectRow(row);
  open();
  QCoreApplication::processEvents();
  return opened;
}

bool kxDoubleClickOpensADialog(QTableWidget* table, int row)
{
  return kxOpensADialog(
    table, row, [&] { emit table->doubleClicked(table->model()->index(row, 0)); });
}

// How many of Return and Enter on the keypad opened a dialog on the row.
int kxReturnOpensADialog(QTableWidget* table, int row)
{
  int opened = 0;
  for (const auto& [key, modifier] :
       {std::pair{Qt::Key_Return, Qt::NoModifier}, std::pair{Qt::Key_Enter, Qt::KeypadModifier}})
    opened += kxOpensADialog(
      table, row, [&, key = key, modifier = modifier] { QTest::keyClick(table, key, modifier); });
  return opened;
}
} // namespace

// The program's outputs in an added folder, finished or being written, are
// no inputs: added a second time, the folder lists its images once and
// nothing red, and the status bar says what was left out.
TEST_F(kxMainWindowTest, AFolderAddedTwiceLeavesItsOutputsOut)
{
  const std::string folder = kxTestSandbox::MakeFolder("outputs-inside");
  kxWriteValidImage(folder + "a.tif");
  kxWriteValidImage(folder + "b.tif");
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({folder});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 2u);
  EXPECT_EQ(kxNotice(mWindow), "");
  // As conversions leave them: one output done, one being written (its
  // writer holds the temporary's lock), one whose converter is gone.
  kxWriteFile(folder + "a.vxf", "done");
  kxWriteFile(folder + "b.vxf.part-4242", "writing");
  const int written = ::open((folder + "b.vxf.part-4242").c_str(), O_RDWR | O_CLOEXEC);
  ASSERT_TRUE(kxLockTemporary(written));
  kxWriteFile(folder + "c.vxf.part-4243", "gone");

  mApplication.AddFilesLocked({folder});
  QTableWidget* table = mForm.mFileTableWidget;
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), folder + "a.tif");
  EXPECT_EQ(table->item(1, 0)->text().toStdString(), folder + "b.tif");
  EXPECT_TRUE(mForm.mStartPushButton->isEnabled());
  EXPECT_FALSE(mForm.mWarningLabel->isVisible());
  EXPECT_EQ(kxNotice(mWindow), "2 converted files and 1 left-over temporary file were not added");
  ::close(written);

  // A file the user picks is listed whatever it is.
  mApplication.AddFilesLocked({folder + "a.vxf"});
  EXPECT_EQ(table->rowCount(), 3);
  EXPECT_EQ(kxNotice(mWindow), "");
  mApplication.RemoveAllFiles();
}

// A folder's images in sub-folders are added; a folder that holds nothing,
// at any depth, adds no row, and the status bar counts it with the outputs
// left out.
TEST_F(kxMainWindowTest, AFolderWithoutFilesAddsNoRow)
{
  const std::string root = kxTestSandbox::MakeFolder("folders-only");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "only-folders/inner")));
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "only-folders/empty")));
  kxWriteValidImage(root + "only-folders/inner/deep.tif");
  ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "with-output")));
  kxWriteValidImage(root + "with-output/image.tif");
  kxWriteFile(root + "with-output/image.vxf", "done");
  mApplication.RemoveAllFiles();

  mApplication.AddFilesLocked({root + "only-folders"});
  EXPECT_EQ(mForm.mFileTableWidget->rowCount(), 1);
  EXPECT_EQ(kxNotice(mWindow), "1 folder without files was not added");

  mApplication.AddFilesLocked({root + "only-folders", root + "with-output", root + "only-folders/inner"});
  ASSERT_EQ(mForm.mFileTableWidget->rowCount(), 2);
  EXPECT_EQ(kxNotice(mWindow), "1 converted file and 1 folder without files were not added");
  EXPECT_TRUE(mForm.mStartPushButton->isEnabled());
  mApplication.RemoveAllFiles();
}

// A red row that no voxel size can mend says to remove it and opens no
// voxel-size dialog; with a row that a voxel size mends beside it, the
// warning names both.
TEST_F(kxMainWindowTest, ARowOfAnUnknownTypeSaysToRemoveIt)
{
  const std::string folder = kxTestSandbox::MakeFolder("unknown-type");
  kxWriteFile(folder + "notes.txt", "no image");
  kxTestTiffWriter writer;
  writer.mPages = 3;
  writer.Write(folder + "stack.tif");
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();

  mApplication.AddFilesLocked({folder + "notes.txt"});
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 1)->text(), "Unknown input file type!");
  EXPECT_TRUE(mForm.mWarningLabel->isVisible());
  EXPECT_EQ(mForm.mWarningLabel->text(),
            "Remove the red files that cannot be converted to enable \"Start All\"");
  EXPECT_FALSE(kxDoubleClickOpensADialog(table, 0));
  EXPECT_EQ(kxReturnOpensADialog(table, 0), 0);
  EXPECT_FALSE(mForm.mSetVoxelSizeButton->isEnabled());
  EXPECT_TRUE(mForm.mOutputFileDeletePushButton->isEnabled());

  mApplication.AddFilesLocked({folder + "stack.tif"});
  ASSERT_EQ(table->rowCount(), 2);
  EXPECT_EQ(mForm.mWarningLabel->text(),
            "Remove the red files that cannot be converted and correct the voxel size of the other red "
            "files by double-clicking on them to enable \"Start All\"");
  EXPECT_TRUE(kxDoubleClickOpensADialog(table, 1));
  EXPECT_EQ(kxReturnOpensADialog(table, 1), 2);

  table->selectRow(0);
  mForm.mOutputFileDeletePushButton->click();
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(mForm.mWarningLabel->text(),
            "Correct voxel size by double-clicking on red files to enable \"Start All\"");
  mApplication.RemoveAllFiles();
}

// Paths of the command line where nothing is, or below a file, are red rows
// after the inputs that are there, each saying why in the system's words;
// Start waits until they are removed.
TEST_F(kxMainWindowTest, CommandLinePathsThatAreNotThereAreRedRowsThatSayWhy)
{
  const std::string folder = kxTestSandbox::MakeFolder("command-line-inputs");
  kxWriteValidImage(folder + "there.tif");
  std::string arguments[] = {"VoximaFileConverter", folder + "gone.tif", folder + "there.tif",
                             folder + "there.tif/inside.tif"};
  char* argv[] = {arguments[0].data(), arguments[1].data(), arguments[2].data(), arguments[3].data()};
  std::ostringstream printed;
  const kxCommandLine commandLine = kxCommandLine::Parse(4, argv, printed, printed);
  EXPECT_EQ(printed.str(), "");
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();

  mApplication.AddCommandLineInputs(commandLine);
  ASSERT_EQ(table->rowCount(), 3);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), arguments[2]);
  EXPECT_EQ(table->item(0, 1)->text().toStdString(), folder + "there.vxf");
  const std::pair<const std::string&, const char*> red[] = {{arguments[1], "No such file or directory."},
                                                            {arguments[3], "Not a directory."}};
  for (int row = 1; row < 3; ++row)
  {
    const auto& [path, why] = red[row - 1];
    EXPECT_EQ(table->item(row, 0)->text().toStdString(), path);
    EXPECT_EQ(table->item(row, 1)->text(), "File not found!");
    EXPECT_EQ(table->item(row, 0)->toolTip().toStdString(),
              std::string("File failed.\nThe command line names it, but it cannot be opened: ") + why);
  }
  EXPECT_FALSE(mForm.mStartPushButton->isEnabled());
  EXPECT_EQ(mForm.mWarningLabel->text(),
            "Remove the red files that cannot be converted to enable \"Start All\"");
  mApplication.RemoveAllFiles();
}

namespace
{
// An OIF as an instrument leaves it: NAME.oif, a UTF-16 text, and the folder
// NAME.oif.files with a plane TIFF per channel beside the planes'
// properties, lookup tables and regions. Returns the main file's path.
std::string kxWriteOif(const std::string& folder)
{
  const std::string text = "[Acquisition Parameters Common]\n"
                           "[Axis 0 Parameters Common]\nAxisCode=\"X\"\nEndPosition=3.5\nMaxSize=7\n"
                           "PixUnit=\"um\"\nStartPosition=0.0\n"
                           "[Axis 1 Parameters Common]\nAxisCode=\"Y\"\nEndPosition=2.5\nMaxSize=5\n"
                           "PixUnit=\"um\"\nStartPosition=0.0\n"
                           "[Axis 2 Parameters Common]\nAxisCode=\"C\"\nEndPosition=2\nMaxSize=2\n"
                           "PixUnit=\"Ch\"\nStartPosition=1\n";
  const QString main = QString::fromStdString(text).replace("\n", "\r\n");
  const std::string path = folder + "cell.oif";
  {
    QFile file(QString::fromStdString(path));
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("\xFF\xFE", 2);
    file.write(reinterpret_cast<const char*>(main.utf16()), main.size() * 2);
  }
  const std::string planes = path + ".files/";
  EXPECT_TRUE(QDir().mkpath(QString::fromStdString(planes)));
  for (const char* channel : {"s_C001", "s_C002"})
  {
    kxWriteValidImage(planes + channel + ".tif");
    kxWriteFile(planes + channel + ".pty", "[Axis Parameter Common]");
    kxWriteFile(planes + channel + ".lut", "lookup table");
  }
  kxWriteFile(planes + "s_C001.roi", "regions");
  return path;
}
} // namespace

// The files an input's answer names as its own are read with it, never
// listed for themselves: an OIF's folder adds no row of its own, nor an ICS
// header's data file, in whatever order they come.
TEST_F(kxMainWindowTest, AFormatsDependentFilesAreNoRowsOfTheirOwn)
{
  const std::string folder = kxTestSandbox::MakeFolder("oif-folder");
  const std::string oif = kxWriteOif(folder);
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();

  mApplication.AddFilesLocked({folder});
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), oif);
  EXPECT_TRUE(mForm.mStartPushButton->isEnabled()) << table->item(0, 1)->toolTip().toStdString();
  EXPECT_EQ(mApplication.GetInputFile(0)->GetFileNames().size(), 3u);

  const std::string ics = kxTestSandbox::GetTestDataFolder() + "ics/chromo3d.";
  if (!QFile::exists(QString::fromStdString(ics + "ics")))
    GTEST_SKIP() << "no ICS sample";
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({ics + "ids", ics + "ics"});
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), ics + "ics");
  mApplication.RemoveAllFiles();
}

// The folder of an OIF's files dropped alone is one row that names the file
// to add, not a row per file in it; with that file listed it adds nothing.
TEST_F(kxMainWindowTest, AFolderOfAFilesFilesAloneIsOneRowNamingTheFile)
{
  const std::string oif = kxWriteOif(kxTestSandbox::MakeFolder("oif-files-alone"));
  const std::string planes = oif + ".files";
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();

  mApplication.AddFilesLocked({planes});
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), planes);
  EXPECT_EQ(table->item(0, 1)->text(), "Add cell.oif instead");
  const std::string reason =
    "File failed.\nThis folder holds files of cell.oif, which are converted with it: add " + oif +
    " instead.";
  for (int column = 0; column < 3; ++column)
    EXPECT_EQ(table->item(0, column)->background().color(), QColor(255, 0, 0, 50)) << column;
  for (int column : {0, 1})
    EXPECT_EQ(table->item(0, column)->toolTip().toStdString(), reason) << column;
  EXPECT_FALSE(mForm.mStartPushButton->isEnabled());

  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({oif});
  mApplication.AddFilesLocked({planes});
  ASSERT_EQ(table->rowCount(), 1);
  EXPECT_EQ(table->item(0, 0)->text().toStdString(), oif);
  mApplication.RemoveAllFiles();
}

// A row that failed says why in its input's tool tip as in its output's:
// the converter's reason for a damaged file, "Unknown input file type!" for
// a file no reader takes.
TEST_F(kxMainWindowTest, AFailedRowGivesOneReasonInBothToolTips)
{
  const std::string folder = kxTestSandbox::MakeFolder("failed-reasons");
  {
    // A TIFF header cut after 6 of its 8 bytes.
    QFile cut(QString::fromStdString(folder + "cut.tif"));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(QByteArray("II*\0\x08\0", 6));
  }
  kxWriteFile(folder + "notes.txt", "no image");
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();

  mApplication.AddFilesLocked({folder + "cut.tif", folder + "notes.txt"});
  ASSERT_EQ(table->rowCount(), 2);
  const QString reasons[] = {"File failed.\nthe file holds no image: it ends after 6 bytes, inside the "
                             "TIFF header",
                             "File failed.\nUnknown input file type!"};
  for (int row = 0; row < 2; ++row)
    for (int column = 0; column < 2; ++column)
      EXPECT_EQ(table->item(row, column)->toolTip(), reasons[row]) << row << ", " << column;
  mApplication.RemoveAllFiles();
}

namespace
{
// Watches the status bar through the analysis: at each update whether the
// bar is full, Cancel usable and how many rows the table has; at the first
// refresh that offers Cancel (the status bar pumps events there), presses
// it when asked to.
class kxAnalysisWatcher : public kxObserver
{
public:
  struct cUpdate
  {
    bool mFull;
    bool mCancelUsable;
    int mRows;
  };

  kxAnalysisWatcher(kxVoximaFileConverterMainWindowQt& window, bool pressCancel)
    : mWindow(window), mPressCancel(pressCancel), mDisplay(*kxProgressDisplaySubject::GetInstance())
  {
    mDisplay.GetUpdateSubject().Attach(this);
    mDisplay.GetIdleSubject().Attach(this);
  }
  ~kxAnalysisWatcher() override { DetachAll(); }

  void OnUpdate(kxSubject* subject) override
  {
    auto* cancel = mWindow.GetStatusBar()->findChild<QPushButton*>("mProgressCancelPushButton");
    if (subject == &mDisplay.GetUpdateSubject())
      mUpdates.push_back({mDisplay.GetPosition() == mDisplay.GetMaximum(), cancel->isEnabled(),
                          mWindow.GetForm().mFileTableWidget->rowCount()});
    else if (mPressCancel && !mPressed && mDisplay.GetPosition() > 0)
    {
      mPressed = true;
      cancel->click();
    }
  }

  std::vector<cUpdate> mUpdates;
  bool mPressed = false;

private:
  kxVoximaFileConverterMainWindowQt& mWindow;
  bool mPressCancel;
  kxProgressDisplaySubject& mDisplay;
};

std::string kxWriteManyImages(const char* name, int count)
{
  const std::string folder = kxTestSandbox::MakeFolder(name);
  for (int i = 0; i < count; ++i)
  {
    // Letters, not digits: numbered names would make one file series.
    const std::string letters = {char('a' + i / 26 % 26), char('a' + i % 26)};
    kxWriteValidImage(folder + "image-" + letters + ".tif");
  }
  return folder;
}
} // namespace

// The bar is full only once the rows are in the table; while they are drawn
// Cancel stays usable.
TEST_F(kxMainWindowTest, TheAnalysisBarIsFullOnlyWithTheRows)
{
  const std::string folder = kxWriteManyImages("many-rows", 300);
  mApplication.RemoveAllFiles();
  kxAnalysisWatcher watcher(mWindow, false);
  mApplication.AddFilesLocked({folder});
  ASSERT_EQ(mForm.mFileTableWidget->rowCount(), 300);
  // Up to the first full bar; the levels closing after it are not painted.
  const auto full = std::find_if(watcher.mUpdates.begin(), watcher.mUpdates.end(),
                                 [](const kxAnalysisWatcher::cUpdate& update) { return update.mFull; });
  ASSERT_NE(full, watcher.mUpdates.end());
  EXPECT_EQ(full->mRows, 300);
  for (auto update = watcher.mUpdates.begin(); update != full; ++update)
    if (update->mRows > 0)
      EXPECT_TRUE(update->mCancelUsable);
  mApplication.RemoveAllFiles();
}

// Cancel in the status bar ends the analysis at the next refresh: nothing
// of the unfinished pass is listed, and the bar goes.
TEST_F(kxMainWindowTest, CancelDuringTheAnalysisListsNothing)
{
  const std::string folder = kxWriteManyImages("cancelled-rows", 676);
  mApplication.RemoveAllFiles();
  kxAnalysisWatcher watcher(mWindow, true);
  mApplication.AddFilesLocked({folder});
  EXPECT_TRUE(watcher.mPressed);
  EXPECT_EQ(mForm.mFileTableWidget->rowCount(), 0);
  EXPECT_FALSE(mForm.mWarningLabel->isVisible());
  EXPECT_TRUE(mForm.mInputAddFilesPushButton->isEnabled());
  EXPECT_EQ(mWindow.GetStatusBar()->findChild<QStackedWidget*>()->currentIndex(), 0);
}

namespace
{
// Refreshes at every step (its clock moves a second a read) and cancels, as
// the status bar's Cancel does, at the first refresh while the table is
// listed that finds `mAt` rows drawn.
class kxCancelAtRowDisplay : public kxProgressDisplay
{
public:
  kxCancelAtRowDisplay(const QTableWidget& table, int at)
    : kxProgressDisplay(0, 1000, [now = std::make_shared<int64_t>(0)] { return *now += 1000000000; }),
      mTable(table), mAt(at)
  {
    Show();
  }

protected:
  void OnIdle() override
  {
    if (GetText() != "Listing the files..." || IsCancelRequested())
      return;
    int drawn = 0;
    for (int row = 0; row < mTable.rowCount(); ++row)
      drawn += mTable.item(row, 0) != nullptr;
    if (drawn >= mAt)
      Cancel();
  }

private:
  const QTableWidget& mTable;
  int mAt;
};

struct cListingCancelCase
{
  const char* mName;
  int mCancelAt;
  // Of the 3 inputs listed before and the 12 added.
  int mListed;
};

class kxListingCancelTest : public kxMainWindowTest,
                            public testing::WithParamInterface<cListingCancelCase>
{
};
} // namespace

// Cancel while the rows are drawn leaves out the added inputs whose rows
// were not drawn yet; the inputs listed before always stay, with their rows.
TEST_P(kxListingCancelTest, LeavesOutTheRowsNotDrawn)
{
  const std::string name = std::string("listing-") + GetParam().mName;
  const std::string before = kxWriteManyImages((name + "-before").c_str(), 3);
  const std::string added = kxWriteManyImages(name.c_str(), 12);
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({before});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 3u);
  kxCancelAtRowDisplay display(*mForm.mFileTableWidget, GetParam().mCancelAt);
  kxProgressDisplay* previous = kxProgress::GetCurrentDisplay();
  kxProgress::SetCurrentDisplay(&display);
  mApplication.AddFilesLocked({added});
  kxProgress::SetCurrentDisplay(previous);

  EXPECT_TRUE(display.IsCancelRequested());
  const int listed = GetParam().mListed;
  ASSERT_EQ(mApplication.GetNumberOfFiles(), static_cast<uint64_t>(listed));
  ASSERT_EQ(mForm.mFileTableWidget->rowCount(), listed);
  for (int row = 0; row < listed; ++row)
  {
    // The first rows are the earlier inputs, then the added ones in order.
    const std::string letters = {'a', char('a' + (row < 3 ? row : row - 3))};
    const std::string expected = (row < 3 ? before : added) + "image-" + letters + ".tif";
    EXPECT_EQ(mApplication.GetInputPath(static_cast<uint64_t>(row)), expected) << row;
    ASSERT_NE(mForm.mFileTableWidget->item(row, 0), nullptr) << row;
  }
  // The status bar says what the Cancel kept.
  EXPECT_EQ(kxNotice(mWindow),
            QString("%1 of 15 files are listed: the listing was cancelled").arg(listed));
  EXPECT_TRUE(mForm.mClearPushButton->isEnabled());
  mApplication.RemoveAllFiles();
}

INSTANTIATE_TEST_SUITE_P(Rows, kxListingCancelTest,
                         testing::Values(cListingCancelCase{"AmongTheAddedRows", 8, 8},
                                         cListingCancelCase{"AmongTheEarlierRows", 1, 3}),
                         kxTestRowName());

// A tip line wider than the screen, a long file name in it, wraps inside
// the screen instead of running past its edge, and reads as the row's tip.
TEST_F(kxMainWindowTest, ALongTipWrapsInsideTheScreen)
{
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({kxWriteManyImages("long-tip", 1)});
  ASSERT_EQ(mApplication.GetNumberOfFiles(), 1u);
  QTableWidget* table = mForm.mFileTableWidget;
  // Words joined by "_", and a run of letters without any.
  QString name = QString("acquisition").repeated(12);
  for (int slice = 0; slice < 12; ++slice)
    name += QString("_2024_01_15_mouse_brain_slice_%1_488nm").arg(slice);
  const QString tip = "File is ready.\nUsing /data/" + name + ".tif for file conversion.";
  table->item(0, 1)->setToolTip(tip);

  const QPoint at = table->visualItemRect(table->item(0, 1)).center();
  QLabel* shown = kxShowToolTip(table, at);
  ASSERT_NE(shown, nullptr);
  // Below the whole path where the cell shows it shortened.
  EXPECT_TRUE(shown->text().remove(QChar(0x200B)).endsWith("\n" + tip)) << shown->text().toStdString();
  const QScreen* screen = QGuiApplication::screenAt(table->viewport()->mapToGlobal(at));
  ASSERT_NE(screen, nullptr);
  EXPECT_LE(shown->width(), screen->geometry().width());
  QToolTip::hideText();
  mApplication.RemoveAllFiles();
}

namespace
{
// Refreshes and pumps events at every step, as the status bar does on a
// machine so busy that a step takes longer than the refresh interval.
class kxRefreshEveryStepDisplay : public kxProgressDisplay
{
public:
  kxRefreshEveryStepDisplay()
    : kxProgressDisplay(0, 1000, [now = std::make_shared<int64_t>(0)] { return *now += 1000000000; })
  {
    Show();
  }

protected:
  void OnIdle() override { QCoreApplication::processEvents(); }
};

// Counts the cells the table measures.
class kxMeasureCountingDelegate : public QStyledItemDelegate
{
public:
  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
  {
    ++mMeasured;
    return QStyledItemDelegate::sizeHint(option, index);
  }

  mutable int mMeasured = 0;
};
} // namespace

namespace
{
// Refreshes and pumps events at every step like kxRefreshEveryStepDisplay,
// and notes the height of each row drawn when the listing first shows it.
class kxRowHeightDisplay : public kxRefreshEveryStepDisplay
{
public:
  explicit kxRowHeightDisplay(const QTableWidget& table) : mTable(table) {}

  std::map<int, int> mHeights;

protected:
  void OnIdle() override
  {
    kxRefreshEveryStepDisplay::OnIdle();
    if (GetText() != "Listing the files...")
      return;
    for (int row = 0; row < mTable.rowCount(); ++row)
      if (mTable.item(row, 0))
        mHeights.emplace(row, mTable.rowHeight(row));
  }

private:
  const QTableWidget& mTable;
};
} // namespace

// A row drawn during the listing is as high as when the listing has ended,
// one with a warning line as one without, though the listing ends by
// widening the voxel-size column, which narrows the paths' columns: every
// row of one line is one line high, whatever its columns' widths.
TEST_F(kxMainWindowTest, RowsKeepTheirHeightWhenTheListingEnds)
{
  // Blanks, where a path could break.
  const std::string folder = kxWriteManyImages("row heights of a listing of files", 6);
  // Listed first, so that the listing shows it before it ends.
  const std::string warned = folder + "a-stack.tif";
  kxTestTiffWriter writer;
  writer.mPages = 4;
  writer.Write(warned);
  kxTestTiffWriter::BreakChainAfter(warned, 1, 2);
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();
  kxRowHeightDisplay display(*table);
  kxProgressDisplay* previous = kxProgress::GetCurrentDisplay();
  kxProgress::SetCurrentDisplay(&display);
  mApplication.AddFilesLocked({folder});
  kxProgress::SetCurrentDisplay(previous);

  ASSERT_EQ(table->rowCount(), 7);
  ASSERT_EQ(mApplication.GetInputPath(0), warned);
  ASSERT_TRUE(display.mHeights.count(0) && display.mHeights.count(1));
  EXPECT_GT(table->rowHeight(0), table->rowHeight(1));
  for (const auto& [row, height] : display.mHeights)
    EXPECT_EQ(height, table->rowHeight(row)) << row;
  for (int row = 2; row < table->rowCount(); ++row)
    EXPECT_EQ(table->rowHeight(row), table->rowHeight(1)) << row;
  mApplication.RemoveAllFiles();
}

// Each step of the listing lets the event loop lay the table out; the
// drawing still measures each cell a few times, not every row at each step,
// and the rows come out as high as their text: a row with a warning line
// higher than one without.
TEST_F(kxMainWindowTest, ListingMeasuresTheRowsOnceNotAtEveryStep)
{
  const std::string folder = kxWriteManyImages("measured-rows", 150);
  kxTestTiffWriter writer;
  writer.mPages = 4;
  writer.Write(folder + "stack.tif");
  kxTestTiffWriter::BreakChainAfter(folder + "stack.tif", 1, 2);
  QTableWidget* table = mForm.mFileTableWidget;
  mApplication.RemoveAllFiles();
  kxMeasureCountingDelegate delegate;
  QAbstractItemDelegate* previousDelegate = table->itemDelegate();
  table->setItemDelegate(&delegate);
  kxRefreshEveryStepDisplay display;
  kxProgressDisplay* previous = kxProgress::GetCurrentDisplay();
  kxProgress::SetCurrentDisplay(&display);
  mApplication.AddFilesLocked({folder});
  kxProgress::SetCurrentDisplay(previous);
  const int measured = delegate.mMeasured;
  table->setItemDelegate(previousDelegate);

  ASSERT_EQ(table->rowCount(), 151);
  EXPECT_LT(measured, 10 * 151 * table->columnCount()) << measured;
  const int warned = static_cast<int>(
    table->findItems(QString::fromStdString(folder + "stack.tif"), Qt::MatchStartsWith).at(0)->row());
  EXPECT_TRUE(table->item(warned, 0)->text().contains('\n'));
  const int plain = warned == 0 ? 1 : 0;
  EXPECT_GE(table->rowHeight(plain), table->fontMetrics().height());
  EXPECT_GT(table->rowHeight(warned), table->rowHeight(plain));
  mApplication.RemoveAllFiles();
}

namespace
{
struct cCloseCase
{
  const char* mName;
  // The button of the question pressed; "" presses Escape; null lets the
  // conversion finish while the question is open.
  const char* mButton;
  bool mClosesAtOnce;
  bool mClosesWhenDone;
  kxJobInfo::cStatus mStatus;
};

// By name: gtest would print the bytes, padding included, which are unset.
void PrintTo(const cCloseCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxCloseDuringConversionTest : public kxMainWindowTest,
                                    public testing::WithParamInterface<cCloseCase>
{
};
} // namespace

// Close while a job converts asks; the job converts on unless the user stops
// it, and the window waits for its end when asked to.
TEST_P(kxCloseDuringConversionTest, AsksAndDoesWhatTheUserChose)
{
  const cCloseCase& row = GetParam();
  const std::string folder = kxTestSandbox::MakeFolder(std::string("close-") + row.mName);
  std::ofstream(folder + "input.tif") << "pixels";
  // The converter works until the test lets it finish.
  const std::string converter = folder + "convert";
  ASSERT_EQ(::symlink(KX_FAKE_CHILD, converter.c_str()), 0);
  std::ofstream(converter + ".steps")
    << "progress 0 0\nwrite partial\nwaitfor " << folder << " .go 1\nplace\ndone\n";
  kxJobInfo job;
  job.mInputPath = folder + "input.tif";
  job.mFileConverter = converter;
  job.mOutputFiles = {folder + "input.vxf"};
  job.mOutputPath = job.mOutputFiles.front();
  kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance();
  queue->Add(job);
  const auto status = [queue] { return queue->GetJobs().back().mStatus; };
  ASSERT_TRUE(kxWaitFor([&] { return status() == kxJobInfo::StatusProcessing; }, 10000));

  QString question;
  kxAnswerNextModal([&](QWidget* modal) {
    auto* box = qobject_cast<QMessageBox*>(modal);
    ASSERT_NE(box, nullptr);
    question = box->text();
    if (!row.mButton)
    {
      std::ofstream(folder + "now.go") << "";
      EXPECT_TRUE(kxWaitFor([box] { return !box->isVisible(); }, 10000));
      return;
    }
    for (QAbstractButton* button : box->buttons())
      if (button->text() == row.mButton)
        button->click();
    if (box->isVisible())
      QTest::keyClick(box, Qt::Key_Escape);
  });
  EXPECT_EQ(mWindow.close(), row.mClosesAtOnce);
  EXPECT_TRUE(question.startsWith("Files are still being converted.")) << question.toStdString();
  EXPECT_EQ(mWindow.windowTitle().contains("quits when the conversions are done"), row.mClosesWhenDone);
  // A stopped job must end without the converter being let finish: with
  // the go-ahead given at once, a converter faster than the stop would
  // succeed.
  if (!row.mClosesAtOnce)
    std::ofstream(folder + "now.go") << "";
  ASSERT_TRUE(kxWaitFor([&] { return status() != kxJobInfo::StatusProcessing; }, 10000));
  EXPECT_EQ(status(), row.mStatus);
  if (row.mClosesWhenDone)
    EXPECT_TRUE(kxWaitFor([&] { return !mWindow.isVisible(); }, 10000));
  else
    EXPECT_EQ(mWindow.isVisible(), !row.mClosesAtOnce);
  EXPECT_EQ(mWindow.windowTitle(), "Voxima File Converter");
  queue->RemoveProcessed();
  mWindow.show();
}

INSTANTIATE_TEST_SUITE_P(
  Answers, kxCloseDuringConversionTest,
  testing::Values(cCloseCase{"Stay", "", false, false, kxJobInfo::StatusSucceeded},
                  cCloseCase{"QuitWhenDone", "Quit When Done", false, true, kxJobInfo::StatusSucceeded},
                  cCloseCase{"StopAndQuit", "Stop and Quit", true, false, kxJobInfo::StatusFailed},
                  // Nothing left to wait for: the question goes and the window quits.
                  cCloseCase{"DoneWhileAsking", nullptr, true, false, kxJobInfo::StatusSucceeded}),
  kxTestRowName());

namespace
{
struct cSuffixCase
{
  const char* mName;
  bool mAlphabeticBefore;
  // Changes the open sheet.
  std::function<void(QDialog&)> mEdit;
  bool mAccept;
  // The first image's file after the input's name.
  const char* mFirstSuffix;
  bool mTold;
};

void PrintTo(const cSuffixCase& row, std::ostream* out)
{
  *out << row.mName;
}

void kxChooseNumeric(QDialog& sheet)
{
  sheet.findChild<QRadioButton*>("mSuffixNumericRadioButton")->click();
}

void kxChooseAlphabetic(QDialog& sheet)
{
  sheet.findChild<QRadioButton*>("mSuffixAlphabeticRadioButton")->click();
}

// The first format's converter, chosen again: a choice that only inputs
// added later are read by. The choice is open as with a plug-in installed.
void kxChooseConverter(QDialog& sheet)
{
  sheet.findChild<QGroupBox*>("mConfigurationGroupBox")->setEnabled(true);
  auto* table = sheet.findChild<QTableWidget*>("mConverterSelectionTableWidget");
  qobject_cast<QRadioButton*>(table->cellWidget(0, 1))->click();
}

class kxSuffixPreferenceTest : public kxMainWindowTest, public testing::WithParamInterface<cSuffixCase>
{
protected:
  void TearDown() override
  {
    mApplication.RemoveAllFiles();
    *mApplication.GetPreferences() = mSaved;
  }

  kxSectionContainer mSaved = *mApplication.GetPreferences();
};
} // namespace

// The output column names the files Start writes as soon as the sheet is
// accepted, and the note that changes wait for the next added files is
// shown only for a change that does wait: a converter chosen and kept.
TEST_P(kxSuffixPreferenceTest, TheListNamesTheFilesWrittenOnceTheSheetCloses)
{
  const std::string sweep =
    kxTestSandbox::GetTestDataFolder() + "lif/LeicaLASX_wavelength-sweep_example.lif";
  if (!QFile::exists(QString::fromStdString(sweep)))
    GTEST_SKIP() << "no test images";
  const cSuffixCase& row = GetParam();
  mApplication.SetPreference("MultipleFilenamesSuffix", "Alphabetic",
                             row.mAlphabeticBefore ? "true" : "false");
  mApplication.SetPreference("MultipleFilenamesSuffix", "InsertImageNames", "true");
  mApplication.SetPreference("Settings", "SpecialOutputFolder", "false");
  mApplication.RemoveAllFiles();
  mApplication.AddFilesLocked({sweep});
  ASSERT_EQ(mApplication.GetNumberOfImages(0), 3u);

  QStringList told;
  bool edited = false;
  QTimer answer;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(modal))
    {
      told << box->windowTitle() + ": " + box->text();
      box->accept();
    }
    else if (auto* sheet = qobject_cast<kxTreePropertySheetQt*>(modal); sheet && !edited)
    {
      edited = true;
      row.mEdit(*sheet);
      row.mAccept ? sheet->accept() : sheet->reject();
    }
  });
  answer.start(5);
  mApplication.ShowPreferences("Settings");
  answer.stop();

  // Drawn by the notification itself; listed by its real folder (the data
  // folder is named with a "..").
  const QString first = QString("LeicaLASX_wavelength-sweep_example") + row.mFirstSuffix;
  const QString path =
    QString::fromStdString(kxFileTools::GetCanonicalPath(kxFileTools::GetParentPath(sweep))) + "/" +
    first;
  QTableWidgetItem* output = mForm.mFileTableWidget->item(0, 1);
  ASSERT_NE(output, nullptr);
  EXPECT_EQ(output->text().toStdString(), path.toStdString());
  EXPECT_TRUE(output->toolTip().contains("\"" + first + "\"")) << output->toolTip().toStdString();
  EXPECT_EQ(mApplication.GetOutputFiles(0).at(0), path.toStdString());
  const QString note =
    "Information: Changes will take effect the next time\n you add files to the application.";
  EXPECT_EQ(told.join(" | ").toStdString(), (row.mTold ? note : QString()).toStdString());
}

INSTANTIATE_TEST_SUITE_P(
  Sheet, kxSuffixPreferenceTest,
  testing::Values(
    cSuffixCase{"NumericAccepted", true, kxChooseNumeric, true, "_1_x_y_lambdaEmi.vxf", false},
    cSuffixCase{"AlphabeticAccepted", false, kxChooseAlphabetic, true, "_a_x_y_lambdaEmi.vxf", false},
    cSuffixCase{"NumericCancelled", true, kxChooseNumeric, false, "_a_x_y_lambdaEmi.vxf", false},
    cSuffixCase{"ConverterAccepted", true, kxChooseConverter, true, "_a_x_y_lambdaEmi.vxf", true},
    cSuffixCase{"ConverterCancelled", true, kxChooseConverter, false, "_a_x_y_lambdaEmi.vxf", false}),
  kxTestRowName());

// At the window's first size, the rows of files of one deep folder are
// told apart by their names, and the tip of a shortened path gives it whole.
TEST(kxPathColumnsTest, RowsOfOneFolderShowTheirNamesAndTipTheWholePath)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  const std::string folder =
    kxTestSandbox::MakeFolder("microscopy projects 2026/group of cell biology/confocal acquisitions");
  const QStringList names = {"cell aa of the long-running staining experiment.tif",
                             "cell ab of the long-running staining experiment.tif"};
  kxTestTiffWriter writer;
  writer.mResolutionPerCm = 10000;
  for (const QString& name : names)
    writer.Write(folder + name.toStdString());
  application.RemoveAllFiles();
  application.SetPreference("MainWindow", "Geometry", "");
  application.GetMainWindow()->RestoreGeometry();
  application.AddFilesLocked({folder});
  QTableWidget* table = application.GetMainWindow()->GetForm().mFileTableWidget;
  ASSERT_EQ(table->rowCount(), 2);
  table->viewport()->grab();

  for (int row = 0; row < 2; ++row)
  {
    const QString path = table->item(row, 0)->text();
    ASSERT_TRUE(path.endsWith(names[row])) << path.toStdString();
    ASSERT_LT(table->columnWidth(0), table->fontMetrics().horizontalAdvance(path))
      << "the path fits: nothing to see";
    const auto* delegate = qobject_cast<kxPathItemDelegateQt*>(table->itemDelegate());
    ASSERT_NE(delegate, nullptr);
    const QModelIndex index = table->model()->index(row, 0);
    EXPECT_TRUE(delegate->IsShortened(kxPathItemDelegateQt::GetCellOption(table, index), index));

    QLabel* shown = kxShowToolTip(table, table->visualItemRect(table->item(row, 0)).center());
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(shown->text().remove(QChar(0x200B)).startsWith(path + "\nFile is ready."))
      << shown->text().toStdString();
    QToolTip::hideText();
  }
  application.RemoveAllFiles();
}
