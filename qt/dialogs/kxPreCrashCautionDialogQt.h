#pragma once

#include <QDialog>

#include "ui_kxPreCrashCautionDialogQt.h"

// Asks before an operation that may exhaust the machine, with a check box
// that stops further questions.
class kxPreCrashCautionDialogQt : public QDialog, private Ui::kxPreCrashCautionDialogQtClass
{
  Q_OBJECT

public:
  kxPreCrashCautionDialogQt(const QString& message, QWidget* parent);

  // False once the user ticked "Do not show this dialog again".
  bool GetShowAgain() const;

private slots:
  void on_mDoNotShowAgainCheckBox_clicked(bool checked);

private:
  bool mShowAgain = true;
};
