#pragma once

#include <QIcon>
#include <QPushButton>

// A push button in a table row that reports its row when clicked.
class kxIndexedRowPushButton : public QPushButton
{
  Q_OBJECT

public:
  kxIndexedRowPushButton(const QIcon& icon, const QString& text, QWidget* parent, int row);
  kxIndexedRowPushButton(const QString& text, QWidget* parent, int row);
  kxIndexedRowPushButton(QWidget* parent, int row);

  int GetRow() const;
  void SetRow(int row);

signals:
  void clicked(int row);

public slots:
  void OnClicked(bool checked);
  void OnClicked();

private:
  int mRow;
};
