#include "kxDlgSelectBoxQt.h"

kxDlgSelectBoxQt::kxDlgSelectBoxQt(const kxString& title, QWidget* parent) : kxQDialogQt(parent)
{
  setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  setWindowTitle(QString::fromStdString(title));
}

bool kxDlgSelectBoxQt::Exec()
{
  return exec() == QDialog::Accepted;
}

void kxDlgSelectBoxQt::SetMessage(const kxString& text)
{
  mMessageLabel->setText(QString::fromStdString(text));
}

void kxDlgSelectBoxQt::AddItem(const kxString& text)
{
  mItemsListWidget->addItem(QString::fromStdString(text));
}

void kxDlgSelectBoxQt::SelectItem(const kxString& text)
{
  mItemsListWidget->clearSelection();
  const QString wanted = QString::fromStdString(text);
  for (int i = 0; i < mItemsListWidget->count(); ++i)
    if (mItemsListWidget->item(i)->text() == wanted)
    {
      mItemsListWidget->item(i)->setSelected(true);
      return;
    }
}

kxString kxDlgSelectBoxQt::GetSelectedItem()
{
  const QList<QListWidgetItem*> selected = mItemsListWidget->selectedItems();
  return selected.isEmpty() ? kxString() : selected.front()->text().toStdString();
}
