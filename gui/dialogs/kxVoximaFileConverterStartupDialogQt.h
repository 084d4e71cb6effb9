#pragma once

#include <QDialog>

#include "kxVoximaFileConverterStartupDialog.h"
#include "ui_kxVoximaFileConverterStartupDialogQt.h"

// The first-run consent wizard: asks, before the main window shows, whether
// diagnostic and usage data may be collected. Shown only while the stored
// consent is undecided.
class kxVoximaFileConverterStartupDialogQt : public QDialog,
                                             public Ui::kxVoximaFileConverterStartupDialogQtClass,
                                             public kxVoximaFileConverterStartupDialog
{
  Q_OBJECT

public:
  kxVoximaFileConverterStartupDialogQt(kxPreferences* preferences, bool commercial, QWidget* parent);
  ~kxVoximaFileConverterStartupDialogQt() override;

  bool Run() override;
  void UpdateButtons() override;

private slots:
  void on_mExitPushButton_clicked();
  void on_mPreviousPushButton_clicked();
  void on_mNextPushButton_clicked();
  void on_mWantToHelpCheckBox_clicked(bool checked);

private:
  void PrepareConsentPage();
};

// The creator the program registers; the caller owns the dialog.
kxVoximaFileConverterStartupDialog* kxCreateStartupDialog(kxPreferences* preferences, bool commercial,
                                                          QWidget* parent);
