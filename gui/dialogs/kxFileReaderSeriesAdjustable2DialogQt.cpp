/*
 * Shows the file-series model in a form and passes what the user changes back to it. UpdateView
 * reads the model through getters and fills the widgets, with the signals cut so that filling does
 * not count as user input. In the other direction small slots turn a widget number into a counter
 * or entry index and call the model's setters. The constructor first gathers the numbered widgets
 * into arrays, because the refresh methods work by index.
 */
#include "kxFileReaderSeriesAdjustable2DialogQt.h"

#include <algorithm>

#include <QComboBox>
#include <QLabel>
#include <QSpinBox>

#include "kxDataApplicationPreferences.h"
#include "kxFileTools.h"
#include "kxModelDialogSetup.h"
#include "kxMousePointerQt.h"
#include "kxSignalSlotDisconnectorQt.h"
#include "kxStringConvert.h"
#include "kxValueText.h"

namespace
{
// Quantity kind of a length for the float entry fields.
const uint64_t kLengthKind = 2;
} // namespace

kxFileReaderSeriesAdjustable2DialogQt::kxFileReaderSeriesAdjustable2DialogQt(QWidget* parent)
  : kxQDialogQt(parent, Qt::WindowFlags())
{
  // setupUi creates the widgets and connects the slots by their names, built from widget and
  // signal; a renamed slot loses its connection although the code still compiles.
  mForm.setupUi(this);
  // Label 0 holds the text of the counters without a combo box, so label k goes with element k - 1
  // of the combo box and size label arrays below.
  mNameLabels = {mForm.mFileNameLabel0, mForm.mFileNameLabel1, mForm.mFileNameLabel2,
                 mForm.mFileNameLabel3, mForm.mFileNameLabel4, mForm.mFileNameLabel5,
                 mForm.mFileNameLabel6, mForm.mFileNameLabel7, mForm.mFileNameLabel8,
                 mForm.mFileNameLabel9, mForm.mFileNameLabel10};
  mIndexCombos = {mForm.mIndexComboBox1, mForm.mIndexComboBox2, mForm.mIndexComboBox3,
                  mForm.mIndexComboBox4, mForm.mIndexComboBox5, mForm.mIndexComboBox6,
                  mForm.mIndexComboBox7, mForm.mIndexComboBox8, mForm.mIndexComboBox9,
                  mForm.mIndexComboBox10};
  mSizeLabels = {mForm.mFileNameIndexSize1, mForm.mFileNameIndexSize2, mForm.mFileNameIndexSize3,
                 mForm.mFileNameIndexSize4, mForm.mFileNameIndexSize5, mForm.mFileNameIndexSize6,
                 mForm.mFileNameIndexSize7, mForm.mFileNameIndexSize8, mForm.mFileNameIndexSize9,
                 mForm.mFileNameIndexSize10};
  mCounterCombos = {mForm.mCounterComboBox1, mForm.mCounterComboBox2, mForm.mCounterComboBox3,
                    mForm.mCounterComboBox4, mForm.mCounterComboBox5};
  mCounterSpinBoxes = {mForm.mCounterSizeSpinBox1, mForm.mCounterSizeSpinBox2, mForm.mCounterSizeSpinBox3,
                       mForm.mCounterSizeSpinBox4, mForm.mCounterSizeSpinBox5};
  // A voxel size of 0 is one the files do not give.
  for (kxFloatLineEditUnitQt* edit :
       {mForm.mVoxelSizeXLineEdit, mForm.mVoxelSizeYLineEdit, mForm.mVoxelSizeZLineEdit})
    edit->SetZeroShownEmpty(true);
  kxFinishModelDialogSetup(this);
  // The preference must reach the model before the combo boxes are filled, because it decides
  // whether X and Y are among their items. An empty preference leaves the model's own setting in
  // place.
  const kxString tiling = kxDataApplicationPreferences::GetValue("FileLoading", "EnableTilingXY");
  if (!tiling.empty())
    SetTilingXYEnabled(kxStringToBool(tiling));
  for (QComboBox* combo : mIndexCombos)
    FillDimensionCombos(combo);
  for (QComboBox* combo : mCounterCombos)
    FillDimensionCombos(combo);
}

kxFileReaderSeriesAdjustable2DialogQt::~kxFileReaderSeriesAdjustable2DialogQt() = default;

// Appends the choices in the order that gives them their numbers: the slots hand the item index
// straight to the model and the refresh sets it straight back. Blank is 0; with tiling X, Y and Z
// are 1, 2 and 3, without it Z is 1. Nothing is cleared, so a second call on the same combo box
// would add the items again.
void kxFileReaderSeriesAdjustable2DialogQt::FillDimensionCombos(QComboBox* combo)
{
  combo->addItem(" ");
  if (IsTilingXYEnabled())
    combo->addItems({"X", "Y"});
  combo->addItems({"Z", "C", "T", "F (Split)"});
}

// The refresh comes first because the dialog outlives a single run and the model may have changed
// since the last one.
bool kxFileReaderSeriesAdjustable2DialogQt::Execute()
{
  UpdateView();
  return kxExecuteModelDialog(this);
}

kxMousePointer* kxFileReaderSeriesAdjustable2DialogQt::GetMousePointer()
{
  return &kxMousePointerQt::GetInstance();
}

void kxFileReaderSeriesAdjustable2DialogQt::UpdateView()
{
  // Has to stay in scope for the whole refresh, including the helpers called below. Without it,
  // setting a tab or a spin box would call the slots and write to the model while it is still
  // being read.
  const kxSignalSlotDisconnectorQt disconnector(this);
  const bool tooManyMissing = HasTooManyMissingFiles();
  // Disabling the current tab makes Qt move to another one; with the signals cut this does not
  // switch the layout in the model.
  mForm.mDimensionsTabWidget->setTabEnabled(0, !tooManyMissing);
  mForm.mDimensionsTabWidget->setTabToolTip(
    0, tooManyMissing ? "There are too many missing files to define the file series" : "");
  setWindowTitle(QString::fromStdString(GetTitle()));
  mForm.mFilePathLineEdit->setText(QString::fromStdString(GetInputFile()));
  if (IsLayoutWithDelimiter())
    mForm.mDimensionsTabWidget->setCurrentIndex(0);
  else if (IsLayoutWithoutDelimiter())
    mForm.mDimensionsTabWidget->setCurrentIndex(1);
  // A page is filled only when its layout is in use; the other keeps what it showed before.
  if (IsLayoutWithDelimiter())
    UpdateNameRow();
  if (IsLayoutWithoutDelimiter())
    UpdateEntries();
  if (IsFileTableEnabled())
    UpdateTable();
  mForm.mExplicitExtentsGroupBox->setVisible(IsVoxelSizeEnabled());
  if (IsVoxelSizeEnabled())
  {
    mForm.mVoxelSizeXLineEdit->SetValue(GetVoxelSize(0), kLengthKind);
    mForm.mVoxelSizeYLineEdit->SetValue(GetVoxelSize(1), kLengthKind);
    mForm.mVoxelSizeZLineEdit->SetValue(GetVoxelSize(2), kLengthKind);
  }
}

// Shows the file name as alternating text and counters. There are ten combo boxes, so with more
// counters the first ones are folded into label 0 as plain text. With 12 counters skip is 2: label
// 0 shows tokens 0 and 1, each followed by XXX, and combo boxes 1 to 10 stand for counters 2 to
// 11.
void kxFileReaderSeriesAdjustable2DialogQt::UpdateNameRow()
{
  const std::vector<uint64_t> ranges = GetCounterRanges();
  const uint64_t count = ranges.size();
  const uint64_t skip = GetCountersWithoutCombo(count);
  kxString hidden;
  for (uint64_t counter = 0; counter < skip; ++counter)
    hidden += GetNameToken(counter) + " XXX ";
  mForm.mFileNameLabel0->setText(QString::fromStdString(hidden));
  mForm.mFileNameLabel0->setVisible(!hidden.empty());
  for (int k = 1; k <= 10; ++k)
  {
    const uint64_t counter = skip + k - 1;
    // With 3 counters, k = 4 gives counter 3 and its widgets are hidden. The check also keeps
    // ranges from being read past its end.
    const bool shown = counter < count;
    if (shown)
    {
      mNameLabels[k]->setText(QString::fromStdString(GetNameToken(counter)));
      mIndexCombos[k - 1]->setCurrentIndex(GetCounterDimensionChoice(counter));
      mSizeLabels[k - 1]->setText(QString::fromStdString(kxToString(ranges[counter])));
    }
    mNameLabels[k]->setVisible(shown);
    mIndexCombos[k - 1]->setVisible(shown);
    mSizeLabels[k - 1]->setVisible(shown);
  }
  // The token with the number count is the text after the last counter.
  mForm.mFileNameLabel11->setText(
    QString::fromStdString(GetNameToken(count) + "." + kxFileTools::GetExtension(GetInputFile())));
  mForm.mSummaryLabel->setText(QString::fromStdString(GetSummaryWithDelimiter()));
}

// Relies on UpdateView having cut the signals: the spin boxes report every value change, so a
// clamped size set here would otherwise be stored in the model.
void kxFileReaderSeriesAdjustable2DialogQt::UpdateEntries()
{
  for (uint64_t entry = 0; entry < mCounterCombos.size(); ++entry)
  {
    const bool valid = IsEntryIndexValid(entry);
    if (valid)
    {
      mCounterCombos[entry]->setCurrentIndex(GetEntryDimensionChoice(entry));
      // Sizes are 64-bit but the spin box takes an int: 5000000000 is shown as 999999999, where a
      // plain cast could not keep the value.
      const uint64_t size = std::min<uint64_t>(GetEntrySize(entry), 999999999);
      mCounterSpinBoxes[entry]->setValue(static_cast<int>(size));
      mCounterSpinBoxes[entry]->setEnabled(IsEntryDimensionSet(entry));
    }
    mCounterCombos[entry]->setVisible(valid);
    mCounterSpinBoxes[entry]->setVisible(valid);
  }
  mForm.mDimensionsFileUsedLabel->setText(QString::fromStdString(GetSummaryWithoutDelimiter()));
}

// Rebuilds the whole table on each call, so the cost grows with rows times columns; the limits
// bound it to 500 * 100 = 50000 cells.
void kxFileReaderSeriesAdjustable2DialogQt::UpdateTable()
{
  QTableWidget* table = mForm.mFileArrangementTableWidget;
  // clear() deletes the items and header texts but keeps the row and column counts, which are set
  // again below.
  table->clear();
  const uint64_t allRows = GetNumberOfRows();
  const uint64_t allColumns = GetNumberOfColumns();
  // A saturated or huge layout would otherwise build millions of cells.
  const int rows = static_cast<int>(std::min(allRows, kMaxTableRows));
  const int columns = static_cast<int>(std::min(allColumns, kMaxTableColumns));
  table->setRowCount(rows);
  table->setColumnCount(columns);
  QStringList rowLabels;
  for (int row = 0; row < rows; ++row)
    rowLabels << QString::fromStdString(GetRowLabel(static_cast<uint32_t>(row)));
  QStringList columnLabels;
  for (int column = 0; column < columns; ++column)
    columnLabels << QString::fromStdString(GetColumnLabel(column));
  table->setVerticalHeaderLabels(rowLabels);
  table->setHorizontalHeaderLabels(columnLabels);
  // The tint of every other block is the table's own text colour over its
  // base, so the names stay readable in a dark and a light theme alike (the
  // dialog's palette does not follow the style sheet).
  table->ensurePolished();
  const QColor base = table->palette().color(QPalette::Base);
  const QColor text = table->palette().color(QPalette::Text);
  // Moves a channel 15 percent of the way from base to text in integer arithmetic: 255 towards 0
  // gives 255 - 38 = 217, and 30 towards 230 gives 60.
  const auto mix = [](int from, int to) { return from + (to - from) * 15 / 100; };
  const QColor alternate(mix(base.red(), text.red()), mix(base.green(), text.green()),
                         mix(base.blue(), text.blue()));
  for (int row = 0; row < rows; ++row)
    for (int column = 0; column < columns; ++column)
    {
      auto* item = new QTableWidgetItem(QString::fromStdString(
        GetCellFileName(static_cast<uint32_t>(row), static_cast<uint32_t>(column))));
      // Without ItemIsEditable the names can be selected and dragged but not typed over.
      item->setFlags(Qt::ItemIsSelectable | Qt::ItemIsDragEnabled | Qt::ItemIsEnabled);
      if (IsAlternateRow(static_cast<uint32_t>(row), static_cast<uint32_t>(column)))
        item->setBackground(alternate);
      // The table takes ownership of the item.
      table->setItem(row, column, item);
    }
  // The fitted sizes depend on the cell texts, so this comes after all items are set.
  for (int column = 0; column < columns; ++column)
  {
    table->resizeColumnToContents(column);
    table->setColumnWidth(column, table->columnWidth(column) + 8);
  }
  for (int row = 0; row < rows; ++row)
  {
    table->resizeRowToContents(row);
    table->setRowHeight(row, table->rowHeight(row) - 4);
  }
  // Compares the full counts, not the clamped ones. For 1200 rows and 4 columns the label tells of
  // the first 500 of 1200 rows and 4 of 4 columns.
  const bool limited = allRows > kMaxTableRows || allColumns > kMaxTableColumns;
  mForm.mFileArrangementLimitLabel->setVisible(limited);
  mForm.mFileArrangementLimitLabel->setText(
    limited ? QString::fromStdString("Only the first " + kxToString(uint64_t(rows)) + " of " +
                                     kxToString(allRows) + " rows and " + kxToString(uint64_t(columns)) +
                                     " of " + kxToString(allColumns) + " columns are shown.")
            : QString());
}

// Must use the same skip as UpdateNameRow, or a choice would go to another counter than the one
// shown. With 12 counters combo box 1 gives 2 + 1 - 1 = 2 and combo box 10 gives 11.
uint64_t kxFileReaderSeriesAdjustable2DialogQt::GetCounterIndexOfCombo(int combo) const
{
  const uint64_t count = GetCounterRanges().size();
  const uint64_t skip = GetCountersWithoutCombo(count);
  return skip + static_cast<uint64_t>(combo) - 1;
}

// Compares before subtracting because the count is unsigned: 4 - 10 would wrap around to a huge
// number.
uint64_t kxFileReaderSeriesAdjustable2DialogQt::GetCountersWithoutCombo(uint64_t count)
{
  return count > 10 ? count - 10 : 0;
}

// Shared by the ten slots below, which pass the combo box number counted from 1 as in the widget
// names.
void kxFileReaderSeriesAdjustable2DialogQt::OnIndexComboActivated(int combo, int choice)
{
  SetCounterDimensionChoice(GetCounterIndexOfCombo(combo), choice);
}

// UpdateView's own tab changes do not get here. Tab 0 has to stay the page with delimiters, as
// UpdateView selects it by the same number.
void kxFileReaderSeriesAdjustable2DialogQt::on_mDimensionsTabWidget_currentChanged(int tab)
{
  if (tab == 0)
    UseLayoutWithDelimiter();
  else
    UseLayoutWithoutDelimiter();
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox1_activated(int choice)
{
  OnIndexComboActivated(1, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox2_activated(int choice)
{
  OnIndexComboActivated(2, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox3_activated(int choice)
{
  OnIndexComboActivated(3, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox4_activated(int choice)
{
  OnIndexComboActivated(4, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox5_activated(int choice)
{
  OnIndexComboActivated(5, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox6_activated(int choice)
{
  OnIndexComboActivated(6, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox7_activated(int choice)
{
  OnIndexComboActivated(7, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox8_activated(int choice)
{
  OnIndexComboActivated(8, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox9_activated(int choice)
{
  OnIndexComboActivated(9, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mIndexComboBox10_activated(int choice)
{
  OnIndexComboActivated(10, choice);
}

// Entries count from 0 while the widget names count from 1, so combo box 1 sets entry 0; the size
// slots below follow the same rule.
void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterComboBox1_activated(int choice)
{
  SetEntryDimension(0, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterComboBox2_activated(int choice)
{
  SetEntryDimension(1, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterComboBox3_activated(int choice)
{
  SetEntryDimension(2, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterComboBox4_activated(int choice)
{
  SetEntryDimension(3, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterComboBox5_activated(int choice)
{
  SetEntryDimension(4, choice);
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterSizeSpinBox1_valueChanged(int value)
{
  SetEntrySize(0, static_cast<uint64_t>(value));
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterSizeSpinBox2_valueChanged(int value)
{
  SetEntrySize(1, static_cast<uint64_t>(value));
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterSizeSpinBox3_valueChanged(int value)
{
  SetEntrySize(2, static_cast<uint64_t>(value));
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterSizeSpinBox4_valueChanged(int value)
{
  SetEntrySize(3, static_cast<uint64_t>(value));
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mCounterSizeSpinBox5_valueChanged(int value)
{
  SetEntrySize(4, static_cast<uint64_t>(value));
}

// The signal carries no value, so the slot reads it from the field. Axes 0, 1 and 2 are X, Y and
// Z, as in UpdateView.
void kxFileReaderSeriesAdjustable2DialogQt::on_mVoxelSizeXLineEdit_ValueChanged()
{
  SetVoxelSizeAxis(0, mForm.mVoxelSizeXLineEdit->GetValue());
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mVoxelSizeYLineEdit_ValueChanged()
{
  SetVoxelSizeAxis(1, mForm.mVoxelSizeYLineEdit->GetValue());
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mVoxelSizeZLineEdit_ValueChanged()
{
  SetVoxelSizeAxis(2, mForm.mVoxelSizeZLineEdit->GetValue());
}

// When the model refuses, the dialog stays open. accept() only asks the event loop of exec() to
// end, so the log call still runs before Execute returns.
void kxFileReaderSeriesAdjustable2DialogQt::on_mOkCancelButtonBox_accepted()
{
  if (!CanAccept())
    return;
  accept();
  LogAdjustments();
}

void kxFileReaderSeriesAdjustable2DialogQt::on_mOkCancelButtonBox_rejected()
{
  if (CanReject())
    reject();
}
