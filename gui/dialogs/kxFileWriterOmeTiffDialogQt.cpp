/*
 * Shows the model's options as groups of radio buttons and a check box. UpdateView compares the
 * stored value with the one a button stands for and sets every button by itself. The click slots
 * pass fixed values to the model, for the order and number groups through helpers that ignore
 * unchecking. These values stand both in UpdateView's tables and in the slots, and the two must
 * agree.
 */
#include "kxFileWriterOmeTiffDialogQt.h"

#include <utility>
#include <vector>

#include "kxModelDialogSetup.h"

namespace
{
// Sets a button of an exclusive group, which Qt would not let uncheck.
void SetButtonChecked(QRadioButton* button, bool checked)
{
  // While exclusivity is off, checking a button does not clear the others either, so the caller
  // has to set every button of the group. It goes back on afterwards so that user clicks still
  // exclude each other.
  button->setAutoExclusive(false);
  button->setChecked(checked);
  button->setAutoExclusive(true);
}
} // namespace

kxFileWriterOmeTiffDialogQt::kxFileWriterOmeTiffDialogQt(QWidget* parent)
  : kxQDialogQt(parent, Qt::WindowFlags())
{
  mForm.setupUi(this);
  kxFinishModelDialogSetup(this);
}

kxFileWriterOmeTiffDialogQt::~kxFileWriterOmeTiffDialogQt() = default;

bool kxFileWriterOmeTiffDialogQt::Execute()
{
  UpdateView();
  return kxExecuteModelDialog(this);
}

void kxFileWriterOmeTiffDialogQt::UpdateView()
{
  const std::vector<std::pair<QRadioButton*, kxString>> orders = {
    {mForm.mDimensionZCTRadioButton, "ZCT"}, {mForm.mDimensionZTCRadioButton, "ZTC"},
    {mForm.mDimensionTZCRadioButton, "TZC"}, {mForm.mDimensionTCZRadioButton, "TCZ"},
    {mForm.mDimensionCZTRadioButton, "CZT"}, {mForm.mDimensionCTZRadioButton, "CTZ"}};
  const kxString order = GetDimensionOrder();
  // A stored "TCZ" checks the fourth button and unchecks the other five. setChecked() emits no
  // clicked signal, so no slot writes to the model.
  for (const auto& [button, letters] : orders)
    SetButtonChecked(button, letters == order);
  const std::vector<std::pair<QRadioButton*, int32_t>> numbers = {
    {mForm.mDimensionNumber2RadioButton, 2},
    {mForm.mDimensionNumber3RadioButton, 3},
    {mForm.mDimensionNumber4RadioButton, 4},
    {mForm.mDimensionNumber5RadioButton, 5}};
  const int32_t number = GetNumberOfDimensions();
  for (const auto& [button, value] : numbers)
    SetButtonChecked(button, value == number);
  mForm.mLZWCompressionCheckBox->setChecked(GetLZWCompression());
  // One flag drives both buttons, as opposites, so the pair needs no table.
  SetButtonChecked(mForm.mTiffTilesRadioButton, GetTiles());
  SetButtonChecked(mForm.mTiffStripsRadioButton, !GetTiles());
}

// A click that unchecks a button must not store that button's order.
void kxFileWriterOmeTiffDialogQt::SetOrderIfChecked(bool checked, const kxString& order)
{
  if (checked)
    SetDimensionOrder(order);
}

void kxFileWriterOmeTiffDialogQt::SetNumberIfChecked(bool checked, int32_t number)
{
  if (checked)
    SetNumberOfDimensions(number);
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionZCTRadioButton_clicked(bool checked)
{
  SetOrderIfChecked(checked, "ZCT");
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionZTCRadioButton_clicked(bool checked)
{
  SetOrderIfChecked(checked, "ZTC");
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionTZCRadioButton_clicked(bool checked)
{
  SetOrderIfChecked(checked, "TZC");
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionTCZRadioButton_clicked(bool checked)
{
  SetOrderIfChecked(checked, "TCZ");
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionCZTRadioButton_clicked(bool checked)
{
  SetOrderIfChecked(checked, "CZT");
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionCTZRadioButton_clicked(bool checked)
{
  SetOrderIfChecked(checked, "CTZ");
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionNumber2RadioButton_clicked(bool checked)
{
  SetNumberIfChecked(checked, 2);
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionNumber3RadioButton_clicked(bool checked)
{
  SetNumberIfChecked(checked, 3);
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionNumber4RadioButton_clicked(bool checked)
{
  SetNumberIfChecked(checked, 4);
}

void kxFileWriterOmeTiffDialogQt::on_mDimensionNumber5RadioButton_clicked(bool checked)
{
  SetNumberIfChecked(checked, 5);
}

void kxFileWriterOmeTiffDialogQt::on_mLZWCompressionCheckBox_clicked(bool checked)
{
  SetLZWCompression(checked);
}

void kxFileWriterOmeTiffDialogQt::on_mTiffTilesRadioButton_clicked(bool checked)
{
  SetTiles(checked);
}

// The model has only the tiles flag, so checking strips stores false.
void kxFileWriterOmeTiffDialogQt::on_mTiffStripsRadioButton_clicked(bool checked)
{
  SetTiles(!checked);
}
