#include "kxIndexedRowPushButton.h"

kxIndexedRowPushButton::kxIndexedRowPushButton(const QIcon& icon, const QString& text, QWidget* parent,
                                               int row)
  : QPushButton(icon, text, parent), mRow(row)
{
  connect(this, SIGNAL(clicked()), this, SLOT(OnClicked()));
}

kxIndexedRowPushButton::kxIndexedRowPushButton(const QString& text, QWidget* parent, int row)
  : QPushButton(text, parent), mRow(row)
{
  connect(this, SIGNAL(clicked()), this, SLOT(OnClicked()));
}

kxIndexedRowPushButton::kxIndexedRowPushButton(QWidget* parent, int row) : QPushButton(parent), mRow(row)
{
  connect(this, SIGNAL(clicked()), this, SLOT(OnClicked()));
}

int kxIndexedRowPushButton::GetRow() const
{
  return mRow;
}

void kxIndexedRowPushButton::SetRow(int row)
{
  mRow = row;
}

void kxIndexedRowPushButton::OnClicked(bool)
{
  OnClicked();
}

void kxIndexedRowPushButton::OnClicked()
{
  emit clicked(mRow);
}
