/*
 * Asks for a voxel size per axis and reports what the user changed. The constructor gives each
 * field a validator set up for its axis and fills in the known sizes. Text changes run
 * UpdateSaveButton, which asks the validators for a problem text, colours the fields, shows the
 * message and enables Save only when all three fields pass. GetVoxelSize then returns a result
 * only if the dialog was accepted; in it an axis without a value is to be left alone.
 */
#include "kxSetVoxelSizeDialogQt.h"

#include <algorithm>

#include <QPushButton>

#include "kxContextHelpQt.h"
#include "ui_kxSetVoxelSizeDialogQt.h"

// No QObject parent, because the validators are held in the dialog's mValidators and a parent
// would delete them as well.
kxSetVoxelSizeDialogQt::cVoxelSizeValidator::cVoxelSizeValidator() : kxNumberFieldValidator(nullptr)
{
}

// Does not return Invalid, since a line edit would then refuse the keystroke; the text stays and
// the field changes colour instead.
QValidator::State kxSetVoxelSizeDialogQt::cVoxelSizeValidator::validate(QString& text,
                                                                        int& position) const
{
  return GetProblem(text, position).isEmpty() ? Acceptable : Intermediate;
}

QString kxSetVoxelSizeDialogQt::cVoxelSizeValidator::GetProblem(const QString& text) const
{
  int position = 0;
  return GetProblem(text, position);
}

// An empty result means the text is acceptable. The special texts are settled before the number
// rules, because an old size outside the limits would fail those.
QString kxSetVoxelSizeDialogQt::cVoxelSizeValidator::GetProblem(const QString& typed, int& position) const
{
  // Blanks around a number (one pasted with them) are no part of it.
  const QString text = typed.trimmed();
  if (mAcceptStar && text == "*")
    return QString();
  if (text.isEmpty() || text == "*")
    return mAcceptEmpty ? QString() : "a size is needed";
  // The files' own size stays acceptable, whatever it is.
  if (!mUntouchedText.isEmpty() && text == mUntouchedText)
    return QString();
  // Sizes are positive; zero may still become one ("0" on the way to "0.5").
  QString checked = text;
  // The base validator takes its arguments by reference, so it gets copies. The position is
  // limited to the trimmed text: in " 0.5" the cursor can be at 4 while only 3 characters are
  // left.
  int checkedPosition = std::min(position, static_cast<int>(text.size()));
  if (text.startsWith('-') || kxNumberFieldValidator::validate(checked, checkedPosition) != Acceptable ||
      ToDouble(text) <= 0.0)
    return QString("\"%1\" is no positive number").arg(text);
  // Beyond what any microscope makes, a size is a typing error (and one too
  // small for single precision would become 0, "the file's own size").
  const double size = ToDouble(text);
  if (size < kSmallest || size > kLargest)
    return QString("%1 µm is outside %2 to %3 µm")
      .arg(text)
      .arg(kSmallest, 0, 'f', 5)
      .arg(kLargest, 0, 'f', 0);
  return QString();
}

void kxSetVoxelSizeDialogQt::cVoxelSizeValidator::SetAcceptStar(bool accept)
{
  mAcceptStar = accept;
}

void kxSetVoxelSizeDialogQt::cVoxelSizeValidator::SetAcceptEmpty(bool accept)
{
  mAcceptEmpty = accept;
}

void kxSetVoxelSizeDialogQt::cVoxelSizeValidator::SetUntouchedText(const QString& text)
{
  mUntouchedText = text;
}

const QString& kxSetVoxelSizeDialogQt::cVoxelSizeValidator::GetUntouchedText() const
{
  return mUntouchedText;
}

kxSetVoxelSizeDialogQt::kxSetVoxelSizeDialogQt(const kxVoxelSize& voxelSize, const QColor& validColor,
                                               const QColor& invalidColor, QWidget* parent)
  : QDialog(parent), mUi(std::make_unique<Ui::kxSetVoxelSizeDialogQtClass>()), mValidColor(validColor),
    mInvalidColor(invalidColor)
{
  mUi->setupUi(this);
  mContextHelp = std::make_unique<kxContextHelpQt>(this, nullptr, true);
  setWindowFlags((windowFlags() | Qt::WindowCloseButtonHint) & ~Qt::WindowContextHelpButtonHint);
  QLocale locale(QLocale::English, QLocale::UnitedStates);
  // This locale has a decimal point and refuses group separators, so its parsing turns down
  // "1,234" instead of reading 1234.
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  setTabOrder(mUi->mInputX, mUi->mInputY);
  setTabOrder(mUi->mInputY, mUi->mInputZ);

  const kxVoxelSize::cAggregateVoxelValue* values[3] = {&voxelSize.GetX(), &voxelSize.GetY(),
                                                        &voxelSize.GetZ()};
  QLabel* labels[3] = {mUi->mInputXLabel, mUi->mInputYLabel, mUi->mInputZLabel};
  QLineEdit* focus = nullptr;
  for (int axis = 0; axis < 3; ++axis)
  {
    QLineEdit* edit = GetLineEdit(axis);
    labels[axis]->setBuddy(edit);
    cVoxelSizeValidator& validator = mValidators[axis];
    validator.setLocale(locale);
    // A field with a known size may be emptied or set to a star; one without must be filled in
    // before Save is enabled.
    const bool set = values[axis]->IsSet();
    validator.SetAcceptStar(set);
    validator.SetAcceptEmpty(set);
    edit->setValidator(&validator);
    if (set)
    {
      const QString text = QString::fromStdString(values[axis]->ToString());
      // Stored before setText(), whose textChanged signal already runs a check. mHint is not set
      // at that time, so the final UpdateSaveButton call is needed to show it.
      validator.SetUntouchedText(text);
      edit->setText(text);
    }
    else if (!focus)
      focus = edit;
  }
  if (focus)
    focus->setFocus();
  mHint = focus ? "Unknown voxel size. Please enter the missing values."
                : "Change the voxel size, or keep the sizes shown.";
  UpdateSaveButton();
}

kxSetVoxelSizeDialogQt::kxSetVoxelSizeDialogQt(const kxVoxelSize& voxelSize, QWidget* parent)
  : kxSetVoxelSizeDialogQt(voxelSize, QColor(0, 255, 0, 50), QColor(255, 0, 0, 50), parent)
{
}

// Defined here, where the included form header makes the type held by mUi complete, as deleting it
// requires.
kxSetVoxelSizeDialogQt::~kxSetVoxelSizeDialogQt() = default;

// With fewer than two lines the label is left as it is. Longer lists are cut to kMaxImageLines,
// plus a line with the number left out.
void kxSetVoxelSizeDialogQt::ShowImageSizes(const QStringList& lines)
{
  if (lines.size() < 2)
    return;
  QStringList shown = lines.mid(0, kMaxImageLines);
  if (lines.size() > kMaxImageLines)
    shown << QString("... and %1 more").arg(lines.size() - kMaxImageLines);
  // An empty field is an axis some image lacks: what is typed there does not
  // replace the sizes the others have.
  bool missing = false;
  for (int axis = 0; axis < 3; ++axis)
    missing = missing || GetValidator(axis).GetUntouchedText().isEmpty();
  QString text = "Sizes of the images [µm]:\n" + shown.join('\n');
  if (missing)
    text += "\nA size entered in an empty field goes only to the images without one.";
  mUi->mImagesLabel->setText(text);
  mUi->mImagesLabel->setVisible(true);
  adjustSize();
}

QLineEdit* kxSetVoxelSizeDialogQt::GetLineEdit(int axis) const
{
  if (axis == 0)
    return mUi->mInputX;
  if (axis == 1)
    return mUi->mInputY;
  return mUi->mInputZ;
}

const kxSetVoxelSizeDialogQt::cVoxelSizeValidator& kxSetVoxelSizeDialogQt::GetValidator(int axis) const
{
  // Any other axis is Z, as in GetLineEdit.
  return mValidators[axis == 0 || axis == 1 ? axis : 2];
}

bool kxSetVoxelSizeDialogQt::IsAxisValid(int axis) const
{
  QString text = GetLineEdit(axis)->text();
  int position = 0;
  return GetValidator(axis).validate(text, position) == QValidator::Acceptable;
}

bool kxSetVoxelSizeDialogQt::IsValid() const
{
  return IsAxisValid(0) && IsAxisValid(1) && IsAxisValid(2);
}

void kxSetVoxelSizeDialogQt::UpdateSaveButton()
{
  mUi->mButtonBox->button(QDialogButtonBox::Save)->setEnabled(IsValid());
  // The line above the fields says why the first red one is red.
  QString told = mHint;
  // Runs from Z to X so that the first failing axis overwrites the message of later ones: with an
  // unknown Y left empty and "-1" in Z, the text ends as "Y: a size is needed."
  for (int axis = 2; axis >= 0; --axis)
  {
    const QString problem = GetValidator(axis).GetProblem(GetLineEdit(axis)->text());
    SetLineEditColour(GetLineEdit(axis), problem.isEmpty());
    if (!problem.isEmpty())
      told = QString("%1: %2.").arg(QChar('X' + axis)).arg(problem);
  }
  mUi->mTextBox->setText(told);
}

void kxSetVoxelSizeDialogQt::SetLineEditColour(QLineEdit* lineEdit, bool acceptable)
{
  const QColor& colour = acceptable ? mValidColor : mInvalidColor;
  lineEdit->setStyleSheet(QString("QLineEdit { background: rgba(%1, %2, %3, %4); }")
                            .arg(colour.red())
                            .arg(colour.green())
                            .arg(colour.blue())
                            .arg(colour.alpha()));
}

// No value means the axis keeps its size, 0 stands for an emptied field. With "0.5" shown at the
// start, leaving it gives no value, clearing it gives 0 and typing "0.65" gives 0.65.
kxSetVoxelSizeDialogQt::cAxisSize kxSetVoxelSizeDialogQt::ParseValue(const QString& typed,
                                                                     const cVoxelSizeValidator& validator)
{
  const QString text = typed.trimmed();
  // The shown text may be a rounded copy of the current size: left as it is,
  // it must not replace it.
  if (text == "*" || text == validator.GetUntouchedText())
    return std::nullopt;
  if (text.isEmpty())
    return 0.0;
  bool ok = false;
  const double value = validator.ToDouble(text, &ok);
  return ok ? value : 0.0;
}

// Validity is checked again because ParseValue turns text it cannot read into 0, which has a
// meaning of its own.
std::optional<kxSetVoxelSizeDialogQt::cSize> kxSetVoxelSizeDialogQt::GetVoxelSize() const
{
  if (!mAccepted || !IsValid())
    return std::nullopt;
  return cSize{ParseValue(mUi->mInputX->text(), mValidators[0]),
               ParseValue(mUi->mInputY->text(), mValidators[1]),
               ParseValue(mUi->mInputZ->text(), mValidators[2])};
}

void kxSetVoxelSizeDialogQt::on_mInputX_textChanged(const QString&)
{
  UpdateSaveButton();
}

void kxSetVoxelSizeDialogQt::on_mInputY_textChanged(const QString&)
{
  UpdateSaveButton();
}

void kxSetVoxelSizeDialogQt::on_mInputZ_textChanged(const QString&)
{
  UpdateSaveButton();
}

// Notes the outcome for GetVoxelSize, which looks at this flag and not at the dialog's result
// code.
void kxSetVoxelSizeDialogQt::on_mButtonBox_accepted()
{
  mAccepted = true;
}

void kxSetVoxelSizeDialogQt::on_mButtonBox_rejected()
{
  mAccepted = false;
}
