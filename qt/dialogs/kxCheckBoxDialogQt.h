#pragma once

#include <QDialog>

#include "ui_kxCheckBoxDialogQt.h"

// A question with a check box below it and OK and Cancel.
class kxCheckBoxDialogQt : public QDialog, private Ui::kxCheckBoxDialogQtClass
{
  Q_OBJECT

public:
  // The check box starts unchecked.
  kxCheckBoxDialogQt(QWidget* parent, const QString& message, const QString& checkBoxText,
                     const QString& caption);

  bool IsChecked() const;

private slots:
  void on_mButtonBox_accepted();
  void on_mButtonBox_rejected();
};
