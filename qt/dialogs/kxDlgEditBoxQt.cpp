#include "kxDlgEditBoxQt.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QRegExpValidator>

#include "kxColorInfo.h"
#include "kxQtColor.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

kxDlgEditBoxQt::kxDlgEditBoxQt(const kxString& title, uint32_t rows, QWidget* parent)
  : kxQDialogQt(parent), mRowWidgets(rows)
{
  setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  mGrid = new QGridLayout(mParametersGroupBox);
  for (uint32_t i = 0; i < rows; ++i)
  {
    mRowWidgets[i].mLabel =
      new QLabel(QString::fromStdString("Parameter " + kxToString(i)), mParametersGroupBox);
    mGrid->addWidget(mRowWidgets[i].mLabel, static_cast<int>(i), 0);
    MakeLineEdit(i);
  }
  setWindowTitle(QString::fromStdString(title));
  mParametersGroupBox->setVisible(rows > 0);
}

kxString kxDlgEditBoxQt::GetContextHelpTopic()
{
  return kxReplaceAll(windowTitle().toStdString(), " ", "_");
}

bool kxDlgEditBoxQt::Exec()
{
  for (const cRow& row : mRowWidgets)
    if (row.mLineEdit)
    {
      row.mLineEdit->setFocus();
      row.mLineEdit->selectAll();
      break;
    }
  return exec() == QDialog::Accepted;
}

void kxDlgEditBoxQt::SetTitle(const kxString& text)
{
  mParametersGroupBox->setTitle(QString::fromStdString(text));
}

void kxDlgEditBoxQt::SetLabel(uint32_t index, const kxString& text)
{
  if (index < RowCount())
    mRowWidgets[index].mLabel->setText(QString::fromStdString(text));
}

void kxDlgEditBoxQt::SetValidator(uint32_t index, const kxString& pattern)
{
  if (index < RowCount() && mRowWidgets[index].mLineEdit)
    mRowWidgets[index].mLineEdit->setValidator(
      new QRegExpValidator(QRegExp(QString::fromStdString(pattern)), mRowWidgets[index].mLineEdit));
}

void kxDlgEditBoxQt::SetText(uint32_t index, const kxString& text)
{
  if (index >= RowCount())
    return;
  cRow& row = mRowWidgets[index];
  if (!row.mLineEdit)
  {
    delete row.mComboBox;
    row.mComboBox = nullptr;
    MakeLineEdit(index);
  }
  row.mLineEdit->setText(QString::fromStdString(text));
}

void kxDlgEditBoxQt::SetEchoMode(uint32_t index, int32_t mode)
{
  if (index < RowCount() && mRowWidgets[index].mLineEdit)
    mRowWidgets[index].mLineEdit->setEchoMode(mode == 1 ? QLineEdit::Password : QLineEdit::Normal);
}

void kxDlgEditBoxQt::SetComboBoxItems(uint32_t index, const std::vector<cComboBoxItem>& items)
{
  if (index >= RowCount())
    return;
  cRow& row = mRowWidgets[index];
  if (!row.mComboBox)
  {
    delete row.mLineEdit;
    row.mLineEdit = nullptr;
    row.mComboBox = new QComboBox(mParametersGroupBox);
    mGrid->addWidget(row.mComboBox, static_cast<int>(index), 1);
    connect(row.mComboBox, SIGNAL(currentIndexChanged(int)), this, SLOT(OnIndexChanged(int)));
  }
  row.mComboBox->clear();
  for (const cComboBoxItem& item : items)
  {
    if (item.mColors.empty())
    {
      row.mComboBox->addItem(QString::fromStdString(item.mName));
      continue;
    }
    std::vector<kxColorInfo> colors;
    for (const cItemColor& color : item.mColors)
      colors.push_back(color.mTable.empty() ? kxColorInfo(color.mColor, 1.0f)
                                            : kxColorInfo(color.mTable, 1.0f));
    row.mComboBox->addItem(QIcon(kxCreateColorPixmap(colors, 16, 16)),
                           QString::fromStdString(item.mName));
  }
  row.mComboBox->setEnabled(items.size() > 1);
}

kxString kxDlgEditBoxQt::GetLabel(uint32_t index)
{
  return index < RowCount() ? mRowWidgets[index].mLabel->text().toStdString() : kxString();
}

kxString kxDlgEditBoxQt::GetText(uint32_t index)
{
  if (index >= RowCount() || !mRowWidgets[index].mLineEdit)
    return kxString();
  return mRowWidgets[index].mLineEdit->text().toStdString();
}

int32_t kxDlgEditBoxQt::GetEchoMode(uint32_t index)
{
  if (index >= RowCount() || !mRowWidgets[index].mLineEdit)
    return 0;
  return mRowWidgets[index].mLineEdit->echoMode() == QLineEdit::Password ? 1 : 0;
}

int32_t kxDlgEditBoxQt::GetComboBoxIndex(uint32_t index)
{
  if (index >= RowCount() || !mRowWidgets[index].mComboBox)
    return -1;
  return mRowWidgets[index].mComboBox->currentIndex();
}

kxSubject& kxDlgEditBoxQt::GetSubject()
{
  return mSubject;
}

void kxDlgEditBoxQt::OnReturnPressed()
{
  mSubject.Notify(nullptr);
  uint32_t focused = RowCount();
  for (uint32_t i = 0; i < RowCount(); ++i)
  {
    QWidget* editor = mRowWidgets[i].mLineEdit ? static_cast<QWidget*>(mRowWidgets[i].mLineEdit)
                                               : mRowWidgets[i].mComboBox;
    if (editor && editor->hasFocus())
    {
      focused = i;
      break;
    }
  }
  for (uint32_t i = focused + 1; i < RowCount(); ++i)
    if (mRowWidgets[i].mLineEdit)
    {
      mRowWidgets[i].mLineEdit->setFocus();
      mRowWidgets[i].mLineEdit->selectAll();
      return;
    }
  mOkPushButton->click();
}

void kxDlgEditBoxQt::OnIndexChanged(int)
{
  mSubject.Notify(nullptr);
}

void kxDlgEditBoxQt::MakeLineEdit(uint32_t index)
{
  auto* lineEdit = new QLineEdit(mParametersGroupBox);
  mGrid->addWidget(lineEdit, static_cast<int>(index), 1);
  connect(lineEdit, SIGNAL(returnPressed()), this, SLOT(OnReturnPressed()));
  mRowWidgets[index].mLineEdit = lineEdit;
}

uint32_t kxDlgEditBoxQt::RowCount() const
{
  return static_cast<uint32_t>(mRowWidgets.size());
}
