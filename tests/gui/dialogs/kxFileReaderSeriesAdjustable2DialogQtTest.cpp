/*
 * Drives the file-series dialog through its child widgets, found by object name, over series of
 * files written to the sandbox. A typical test gives one file of a series to SetInputFile, calls
 * UpdateView to fill the widgets, emits a combo's signal as a user's choice would, and then checks
 * the dialog's state or its labels. Tests of the modal run register their answer with
 * kxAnswerNextModal before Execute or AdjustFileSeries, since those calls return only when the
 * window closes. Several tests set the tiling preference before building the dialog, because it
 * decides which dimension a combo index means. Others change the style sheet of the whole
 * application and clear it at the end.
 */
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSpinBox>
#include <QStyleOptionGroupBox>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDataApplicationPreferences.h"
#include "../support/kxGuiTestSupport.h"
#include "kxDialogTestSupport.h"
#include "kxFileTools.h"
#include "kxFileReaderSeriesAdjustable2DialogQt.h"
#include "kxFloatLineEditUnitQt.h"
#include "kxStringConvert.h"
#include "kxVoximaConvertFileReader.h"

namespace
{
using cDialog = kxFileReaderSeriesAdjustable2DialogQt;

// Counts refreshes: a slot reached during a refresh would refresh again.
class cCountingDialog : public cDialog
{
public:
  cCountingDialog() : cDialog(nullptr) {}
  // Counts the call and then does the real refresh. A refresh made inside the base constructor
  // would not be counted, since the override is not yet active there.
  void UpdateView() override
  {
    ++mRefreshes;
    cDialog::UpdateView();
  }
  int mRefreshes = 0;
};

// "p_z<n>_t<m>.tif" over the given counter values.
kxString MakeSeries(const kxString& folderName, const std::vector<int>& zs, const std::vector<int>& ts)
{
  // Writes one file for each pair, so {1, 2, 3} and {1, 2} give six, and returns the path of the
  // first pair. Both lists need at least one value, because front() is undefined on an empty
  // vector. The files are empty: these tests depend on their names alone.
  const kxString folder = kxTestSandbox::MakeFolder(folderName);
  for (int z : zs)
    for (int t : ts)
      kxWriteTestFile(folder + "p_z" + kxToString(z) + "_t" + kxToString(t) + ".tif", "");
  return folder + "p_z" + kxToString(zs.front()) + "_t" + kxToString(ts.front()) + ".tif";
}

// The result is null unless a child has both this name and this type. Callers use it directly, so
// a widget renamed in the form must be renamed here too.
template <class T>
T* Child(QWidget& dialog, const QString& name)
{
  return dialog.findChild<T*>(name);
}

// The number k counts places in the window from 1, while the dialog's counters count from 0. With
// up to ten counters, combo k belongs to counter k - 1; with twelve, it belongs to counter k + 1.
QComboBox* IndexCombo(QWidget& dialog, int k)
{
  return Child<QComboBox>(dialog, QString("mIndexComboBox%1").arg(k));
}

QPushButton* Button(QWidget& dialog, QDialogButtonBox::StandardButton which)
{
  return Child<QDialogButtonBox>(dialog, "mOkCancelButtonBox")->button(which);
}

// Each cast gives null for a widget of another kind, so labels, scroll bars and plain containers
// are not controls. The edit field inside a spin box counts as well, as a line edit.
bool IsControl(QWidget* widget)
{
  return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QLineEdit*>(widget);
}

class kxSeriesDialogQtTest : public testing::Test
{
protected:
  // The returned environment can be dropped, since the objects it refers to are static and last
  // for the whole process.
  kxSeriesDialogQtTest() { kxInstallDialogTestEnvironment(); }
};

TEST_F(kxSeriesDialogQtTest, TwelveCountersShowTheLastTenAndCombosAddressThem)
{
  cDialog dialog(nullptr);
  dialog.SetInputFile(kxMakeTwelveCounterSeries("series12"), nullptr);
  dialog.UpdateView();
  // There are ten places for twelve counters, so counters 0 and 1 are folded into this leading
  // label, each shown as XXX. The first visible triple then starts with name token 2.
  QLabel* hidden = Child<QLabel>(dialog, "mFileNameLabel0");
  EXPECT_FALSE(hidden->isHidden());
  EXPECT_EQ(hidden->text().toStdString(),
            dialog.GetNameToken(0) + " XXX " + dialog.GetNameToken(1) + " XXX ");
  EXPECT_EQ(Child<QLabel>(dialog, "mFileNameLabel1")->text().toStdString(), dialog.GetNameToken(2));
  EXPECT_EQ(Child<QLabel>(dialog, "mFileNameIndexSize10")->text(), "3");
  EXPECT_EQ(Child<QLabel>(dialog, "mFileNameLabel11")->text(), ".tif");
  for (int k = 1; k <= 10; ++k)
    EXPECT_FALSE(IndexCombo(dialog, k)->isHidden()) << k;

  // Emitting the signal runs the connected slot as a user's choice would; setCurrentIndex would
  // not emit it. The shift of two hidden counters takes combo 10 to counter 11 and combo 1 to
  // counter 2.
  emit IndexCombo(dialog, 10)->activated(3);
  EXPECT_EQ(dialog.GetCounterDimensionChoice(11), 3);
  emit IndexCombo(dialog, 1)->activated(1);
  EXPECT_EQ(dialog.GetCounterDimensionChoice(2), 1);
}

TEST_F(kxSeriesDialogQtTest, TwoCountersShowTwoTriplesAndTheExtension)
{
  cDialog dialog(nullptr);
  dialog.SetInputFile(MakeSeries("two", {1, 2, 3}, {1, 2}), nullptr);
  dialog.UpdateView();
  EXPECT_TRUE(Child<QLabel>(dialog, "mFileNameLabel0")->isHidden());
  EXPECT_FALSE(IndexCombo(dialog, 2)->isHidden());
  EXPECT_TRUE(IndexCombo(dialog, 3)->isHidden());
  EXPECT_TRUE(Child<QLabel>(dialog, "mFileNameIndexSize3")->isHidden());
  EXPECT_EQ(Child<QLabel>(dialog, "mFileNameLabel11")->text(), ".tif");
  auto* table = Child<QTableWidget>(dialog, "mFileArrangementTableWidget");
  // Three z values and two t values need six cells. The product is compared so that the test does
  // not depend on which counter runs along the rows.
  EXPECT_EQ(table->rowCount() * table->columnCount(), 6);
  EXPECT_TRUE(Child<QLabel>(dialog, "mFileArrangementLimitLabel")->isHidden());
}

// The summary counts the files used among the series' files, never more, and
// says when places of the layout stay empty.
TEST_F(kxSeriesDialogQtTest, TheSummaryCountsTheFilesUsed)
{
  const kxString input = MakeSeries("summary", {1, 2, 3}, {1, 2});
  const kxString folder = kxFileTools::GetParentPath(input) + "/";
  // The complete series must come first, because the removed file stays gone. After the removal
  // five files remain for a layout of six places, hence "5 of 5" together with the note on missing
  // files.
  for (const bool gap : {false, true})
  {
    if (gap)
      ASSERT_TRUE(QFile::remove(QString::fromStdString(folder + "p_z2_t2.tif")));
    cDialog dialog(nullptr);
    dialog.SetInputFile(input, nullptr);
    dialog.UpdateView();
    EXPECT_EQ(Child<QLabel>(dialog, "mSummaryLabel")->text(),
              gap ? "5 of 5 Files used.  Missing Files!" : "6 of 6 Files used. ");
  }
}

TEST_F(kxSeriesDialogQtTest, TilingDecidesWhichDimensionsTheCombosOffer)
{
  const kxString input = MakeSeries("tiling", {1, 2}, {1, 2});
  for (const bool tiling : {false, true})
  {
    // The preference has to be set before the dialog is built, since the combos are checked for
    // their entries right after construction.
    kxDataApplicationPreferences::SetValue("FileLoading", "EnableTilingXY", tiling ? "true" : "false");
    cDialog dialog(nullptr);
    EXPECT_EQ(dialog.IsTilingXYEnabled(), tiling);
    QComboBox* combo = IndexCombo(dialog, 1);
    ASSERT_EQ(combo->count(), tiling ? 7 : 5);
    EXPECT_EQ(combo->itemText(1), tiling ? "X" : "Z");
    EXPECT_EQ(combo->itemText(combo->count() - 1), "F (Split)");
    dialog.SetInputFile(input, nullptr);
    dialog.UpdateView();
    emit combo->activated(1);
    // Tiling puts two more entries ahead of Z, so the same index 1 means dimension 1 with tiling
    // and dimension 3 without it.
    EXPECT_EQ(dialog.GetCounterDimension(0), tiling ? kxSeriesDimension(1) : kxSeriesDimension(3));
  }
}

TEST_F(kxSeriesDialogQtTest, ADimensionMovesBetweenCountersButSplitIsShared)
{
  // With tiling off, index 1 is Z and index 4 is the split entry, the last of five.
  kxDataApplicationPreferences::SetValue("FileLoading", "EnableTilingXY", "false");
  cDialog dialog(nullptr);
  dialog.SetInputFile(MakeSeries("exclusive", {1, 2}, {1, 2, 3}), nullptr);
  dialog.UpdateView();
  // Giving Z to the second counter takes it from the first, whose choice and combo both fall back
  // to entry 0. The split entry, chosen below for both counters, is taken from neither.
  emit IndexCombo(dialog, 2)->activated(1);
  EXPECT_EQ(dialog.GetCounterDimensionChoice(1), 1);
  EXPECT_EQ(dialog.GetCounterDimensionChoice(0), 0);
  EXPECT_EQ(IndexCombo(dialog, 1)->currentIndex(), 0);
  emit IndexCombo(dialog, 1)->activated(4);
  emit IndexCombo(dialog, 2)->activated(4);
  EXPECT_EQ(dialog.GetCounterDimensionChoice(0), 4);
  EXPECT_EQ(dialog.GetCounterDimensionChoice(1), 4);
}

TEST_F(kxSeriesDialogQtTest, ARefreshCallsNoSlot)
{
  cCountingDialog dialog;
  dialog.SetInputFile(MakeSeries("refresh", {1, 2}, {1, 2}), nullptr);
  dialog.UseLayoutWithoutDelimiter();
  // One refresh in total means that SetInputFile made none and that switching the layout made
  // exactly one. If the widget changes of a refresh reached a slot, the count would be higher.
  ASSERT_EQ(dialog.mRefreshes, 1);
  dialog.UseLayoutWithDelimiter();
  EXPECT_EQ(dialog.mRefreshes, 2);
  EXPECT_TRUE(dialog.IsLayoutWithDelimiter());

  // Changing the tab here goes through the tab widget's own signal, as a click would, and must
  // cost one refresh as well.
  Child<QTabWidget>(dialog, "mDimensionsTabWidget")->setCurrentIndex(1);
  EXPECT_TRUE(dialog.IsLayoutWithoutDelimiter());
  EXPECT_EQ(dialog.mRefreshes, 3);
}

TEST_F(kxSeriesDialogQtTest, OkLogsTheAdjustmentAndKeepsTheChosenLayout)
{
  kxEventLogReader log;
  kxDataApplicationPreferences::SetValue("FileLoading", "EnableTilingXY", "false");
  cDialog dialog(nullptr);
  const kxString input = MakeSeries("ok", {1, 2}, {1, 2, 3});
  dialog.SetInputFile(input, nullptr);
  kxAnswerNextModal([&dialog](QWidget*) {
    // The choices run against the names: the z counter with two values becomes T and the t counter
    // with three values becomes Z. The sizes 3 for Z and 2 for T below, and the logged order
    // "T,Z", therefore come from these choices and not from a default guess.
    emit IndexCombo(dialog, 1)->activated(3);
    emit IndexCombo(dialog, 2)->activated(1);
    Child<QDialogButtonBox>(dialog, "mOkCancelButtonBox")->button(QDialogButtonBox::Ok)->click();
  });
  EXPECT_TRUE(dialog.Execute());
  const kxString events = kxEventLogReader::Read();
  EXPECT_THAT(events, testing::HasSubstr("FileSeriesAdjustments"));
  EXPECT_THAT(events, testing::HasSubstr("LayoutWithDelimiter=T,Z;InputFilePath=" + input));
  EXPECT_EQ(dialog.GetSizeZ(), 3u);
  EXPECT_EQ(dialog.GetSizeT(), 2u);
  EXPECT_TRUE(Child<QGroupBox>(dialog, "mExplicitExtentsGroupBox")->isHidden());
}

TEST_F(kxSeriesDialogQtTest, CancelAndEscapeEndTheDialogWithoutLogging)
{
  kxEventLogReader log;
  cDialog dialog(nullptr);
  dialog.SetInputFile(MakeSeries("cancel", {1, 2}, {1}), nullptr);
  // Only the Escape key is sent here; the Cancel button is clicked in the small-screen test.
  kxAnswerNextModal([](QWidget* modal) { QTest::keyClick(modal, Qt::Key_Escape); });
  EXPECT_FALSE(dialog.Execute());
  EXPECT_THAT(kxEventLogReader::Read(), testing::Not(testing::HasSubstr("FileSeriesAdjustments")));
}

// The offscreen screen (800 x 600) is smaller than the form: the window
// shrinks into the screen over its parent, OK and Cancel stay on it, and the
// contents scroll so that every control can be brought into view.
TEST_F(kxSeriesDialogQtTest, OnASmallScreenEveryControlCanBeReached)
{
  QWidget parent;
  // The centre of this parent lies near (400, 290), well inside the screen, so the dialog can
  // cover it and still fit.
  parent.setGeometry(40, 30, 720, 520);
  parent.show();
  auto* dialog = new cDialog(&parent);
  // The voxel size fields and the twelve counters together make the form large enough to need
  // scrolling.
  dialog->SetVoxelSizeEnabled(true);
  dialog->SetInputFile(kxMakeTwelveCounterSeries("series12"), nullptr);
  int checked = 0;
  kxAnswerNextModal([&](QWidget* modal) {
    const QRect area = modal->screen()->availableGeometry();
    EXPECT_TRUE(area.contains(modal->frameGeometry()));
    EXPECT_TRUE(modal->frameGeometry().contains(parent.geometry().center()));
    auto* scroll = Child<QScrollArea>(*modal, "mContentsScrollArea");
    for (QWidget* control : modal->findChildren<QWidget*>())
    {
      // Controls hidden within the window, such as those on the tab page not shown, cannot be
      // reached at this moment and are skipped.
      if (!IsControl(control) || !control->isVisibleTo(modal))
        continue;
      ++checked;
      QRect shown = kxGlobalRect(control);
      // Only controls inside the scroll area may be scrolled into view. The others, such as OK and
      // Cancel, must already lie on the screen where they are.
      if (scroll->widget()->isAncestorOf(control))
        shown = kxScrollIntoView(scroll, control);
      EXPECT_TRUE(area.contains(shown)) << control->objectName().toStdString();
    }
    for (auto which : {QDialogButtonBox::Ok, QDialogButtonBox::Cancel})
      EXPECT_TRUE(area.contains(kxGlobalRect(Button(*modal, which))));
    // Closes the window, without which Execute would not return.
    Button(*modal, QDialogButtonBox::Cancel)->click();
  });
  EXPECT_FALSE(dialog->Execute());
  // Guards against a pass in which the handler found hardly any controls to check.
  EXPECT_GT(checked, 10);
}

// Reopened after a split, the window shows the split the reader holds, and
// OK without a change keeps the two images.
TEST_F(kxSeriesDialogQtTest, ReopenedAfterASplitItShowsTheSplitAndOkKeepsIt)
{
  kxDataApplicationPreferences::SetValue("FileLoading", "EnableTilingXY", "false");
  auto* dialog = new cDialog(nullptr);
  // The dialog is installed as the shared instance, so that the reader's AdjustFileSeries opens
  // this one. DeleteInstance at the end disposes of it, and the pointer must not be used after
  // that.
  kxFileReaderSeriesAdjustable2Dialog::SetInstance(dialog);
  const kxString input = MakeSeries("reopen", {1, 2, 3}, {1, 2});
  kxImageDescriptor descriptor;
  descriptor.mImagePath = input;
  descriptor.mIsSeriesConfigurable = true;
  // The folder holds just this series, so all its files can be listed as the image's dependent
  // files.
  for (const QFileInfo& file : QFileInfo(QString::fromStdString(input)).dir().entryInfoList(QDir::Files))
    descriptor.mDependentFiles.push_back(file.filePath().toStdString());
  kxVoximaConvertFileReader reader(input, {descriptor});

  kxAnswerNextModal([dialog](QWidget*) {
    // Index 4 is the split entry with tiling off. The second counter has two t values, so the six
    // files become two images of three files each.
    emit IndexCombo(*dialog, 2)->activated(4);
    Button(*dialog, QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(reader.AdjustFileSeries());
  ASSERT_EQ(reader.GetNumberOfImages(), 2u);
  const std::vector<kxFileSeriesLayout> layouts = reader.GetFileSeriesLayouts();

  QString shown;
  kxAnswerNextModal([dialog, &shown](QWidget*) {
    // The text is read before OK is clicked, so it shows what the reopened window offered and not
    // what OK made of it.
    shown = IndexCombo(*dialog, 2)->currentText();
    Button(*dialog, QDialogButtonBox::Ok)->click();
  });
  ASSERT_TRUE(reader.AdjustFileSeries());
  EXPECT_EQ(shown, "F (Split)");
  EXPECT_EQ(reader.GetNumberOfImages(), 2u);
  EXPECT_EQ(reader.GetFileSeriesLayouts(), layouts);
  kxFileReaderSeriesAdjustable2Dialog::DeleteInstance();
}

// A voxel size the files do not give (0) leaves its field empty.
TEST_F(kxSeriesDialogQtTest, AnUnknownVoxelSizeLeavesItsFieldEmpty)
{
  cDialog dialog(nullptr);
  dialog.SetVoxelSizeEnabled(true);
  dialog.SetInputFile(MakeSeries("voxel", {1, 2}, {1}), nullptr);
  dialog.SetVoxelSize({2.0f, 2.0f, 0.0f});
  // The unit field is a composite widget, so the text is read from the line edit inside it. The
  // check on X, which has a size, proves that this lookup reaches a field that does get filled.
  auto text = [&dialog](const char* name) {
    return Child<kxFloatLineEditUnitQt>(dialog, name)->findChild<QLineEdit*>("mValueLineEdit")->text();
  };
  EXPECT_FALSE(text("mVoxelSizeXLineEdit").isEmpty());
  EXPECT_TRUE(text("mVoxelSizeZLineEdit").isEmpty());
}

// The summary titles stand whole above their texts in every theme.
TEST_F(kxSeriesDialogQtTest, SummaryTitlesAreNotCoveredByTheirTexts)
{
  for (const char* sheet : {":/qdarkstyle/darkstyle.qss", ":/qnativestyle/nativestyle.qss", ""})
  {
    QFile file(sheet);
    // The empty name stands for the platform's own look: no file opens and the style sheet is
    // cleared. For the two named sheets the next check makes sure that they were really loaded,
    // since otherwise the plain look would be tested in their place.
    qApp->setStyleSheet(file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString());
    ASSERT_TRUE(*sheet == 0 || file.isOpen()) << sheet;
    cDialog dialog(nullptr);
    dialog.SetInputFile(MakeSeries("summary", {1, 2}, {1}), nullptr);
    dialog.UpdateView();
    dialog.show();
    // The index in this array is the tab index, so each title is checked with its own tab in
    // front.
    const std::pair<const char*, const char*> boxes[] = {
      {"mNamesWithDelimiterSummaryGroupBox", "mSummaryLabel"},
      {"mNamesWithoutDelimiterGroupBox", "mDimensionsFileUsedLabel"}};
    for (int tab : {0, 1})
    {
      Child<QTabWidget>(dialog, "mDimensionsTabWidget")->setCurrentIndex(tab);
      // Lets the layout settle after the tab change, so that the geometry read below is current.
      QCoreApplication::processEvents();
      auto* box = Child<QGroupBox>(dialog, boxes[tab].first);
      // QGroupBox keeps its own filling of this option protected, so the fields that place the
      // title are set by hand. They have to match what the box paints, or the rectangle would
      // describe another title.
      QStyleOptionGroupBox option;
      option.initFrom(box);
      option.text = box->title();
      option.textAlignment = box->alignment();
      option.lineWidth = 1;
      option.subControls = QStyle::SC_GroupBoxFrame | QStyle::SC_GroupBoxLabel;
      const QRect title =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
      const QFontMetrics metrics(box->font());
      // A rectangle smaller than the measured text would mean a clipped title.
      EXPECT_GE(title.width(), metrics.horizontalAdvance(box->title())) << sheet;
      EXPECT_GE(title.height(), metrics.height()) << sheet;
      // The title rectangle is in the box's coordinates and geometry() in those of the label's
      // parent, so the comparison needs the label to stay a direct child of the box.
      EXPECT_FALSE(title.intersects(Child<QLabel>(dialog, boxes[tab].second)->geometry()))
        << sheet << " " << boxes[tab].first;
    }
  }
  // The style sheet belongs to the application and would otherwise carry over into later tests.
  qApp->setStyleSheet("");
}

TEST_F(kxSeriesDialogQtTest, AHugeLayoutShowsABoundedTableAndSaysSo)
{
  cDialog dialog(nullptr);
  // The z values 1 and 100000 span far more places than the table may show, yet only two files
  // have to be written.
  dialog.SetInputFile(MakeSeries("huge", {1, 100000}, {1}), nullptr);
  // Two files cannot fill the counters' span, so only the layout with
  // delimiter asked for explicitly spans it.
  dialog.UseLayoutWithDelimiter();
  auto* table = Child<QTableWidget>(dialog, "mFileArrangementTableWidget");
  EXPECT_EQ(table->rowCount(), int(cDialog::kMaxTableRows));
  QLabel* note = Child<QLabel>(dialog, "mFileArrangementLimitLabel");
  EXPECT_FALSE(note->isHidden());
  // The total comes from the dialog, but the 500 is written out, so a new value of kMaxTableRows
  // needs this text changed as well.
  EXPECT_EQ(note->text().toStdString(), "Only the first 500 of " + kxToString(dialog.GetNumberOfRows()) +
                                          " rows and 1 of 1 columns are shown.");
}
} // namespace

// Every other block of the arrangement is tinted; its names read in a dark
// theme as in the platform's light one.
TEST_F(kxSeriesDialogQtTest, TintedBlocksReadInDarkAndLightThemes)
{
  for (const char* sheet : {"QTableWidget { background-color: #19232D; color: #E0E1E3; }", ""})
  {
    qApp->setStyleSheet(sheet);
    const kxString folder = kxTestSandbox::MakeFolder("tint");
    for (const char* name : {"p_z1_c1.tif", "p_z2_c1.tif", "p_z1_c2.tif", "p_z2_c2.tif"})
      kxWriteTestFile(folder + name, "");
    cDialog dialog(nullptr);
    dialog.SetInputFile(folder + "p_z1_c1.tif", nullptr);
    dialog.UpdateView();
    auto* table = Child<QTableWidget>(dialog, "mFileArrangementTableWidget");
    // A selected cell is painted in the highlight colour, which would hide the tint being
    // measured.
    table->clearSelection();
    // The viewport is grabbed, not the whole table, because visualItemRect gives positions in
    // viewport coordinates. Pixels and cell rectangles then match without an offset for the
    // headers.
    const QImage image = table->viewport()->grab().toImage().convertToFormat(QImage::Format_RGB32);
    int tinted = 0;
    for (int row = 0; row < table->rowCount(); ++row)
      for (int column = 0; column < table->columnCount(); ++column)
      {
        QTableWidgetItem* item = table->item(row, column);
        // A cell without a brush belongs to an untinted block and is not measured. Every cell must
        // hold an item, since it is used here directly.
        if (item->background().style() == Qt::NoBrush)
          continue;
        ++tinted;
        const kxPaintedCell cell = kxMeasureCell(image, table->visualItemRect(item));
        EXPECT_GE(cell.mContrast, 4.5) << "sheet \"" << sheet << "\" row " << row;
      }
    // Without this check a table with no tint at all would pass.
    EXPECT_GT(tinted, 0) << sheet;
  }
  qApp->setStyleSheet("");
}
