#pragma once

#include "kxQDialogQt.h"
#include "kxString.h"
#include "ui_kxVoximaFileConverterPreferencesDialogQt.h"

class kxPreferences;

// The preference page "Settings": conversion threads, the suffix of output
// names of multi-image inputs, the colour theme and the conversion log. It
// edits only the view it is handed. The log file is created at once when
// logging is switched on; switching it off removes the program's own log file
// only when the enclosing dialog is accepted, and never a file that a stored
// path names elsewhere. GUI thread only.
class kxVoximaFileConverterPreferencesDialogQt : public kxQDialogQt
{
  Q_OBJECT

public:
  kxVoximaFileConverterPreferencesDialogQt(QWidget* parent, Qt::WindowFlags flags);
  ~kxVoximaFileConverterPreferencesDialogQt() override;

  // Not owned; applies the log-file rules of the stored flag, then loads.
  void SetPreferences(kxPreferences* preferences);
  virtual void LoadFromPreferences();
  void SetLoggingEnabled(bool enabled);
  // The built-in converter next to the program.
  static kxString GetConverterPath();

private slots:
  void on_mNumberOfThreadsLineEdit_editingFinished();
  void on_mSuffixAlphabeticRadioButton_clicked();
  void on_mSuffixNumericRadioButton_clicked();
  void on_mSuffixImageNames_clicked();
  void on_mEnableLoggingCheckBox_clicked();
  void on_mDarkThemeRadioButton_clicked();
  void on_mDarkBlueThemeRadioButton_clicked();
  void on_mNativeThemeRadioButton_clicked();
  // Opens the log with the desktop's program for it, or says that none could.
  void on_mLogFileLabel_linkActivated(const QString& link);
  void OnAccepted();

private:
  void WatchAcceptance();

  Ui::kxVoximaFileConverterPreferencesDialogQtClass mForm;
  kxPreferences* mPreferences = nullptr;
  // The own log file to remove once the edit is accepted; "" for none.
  kxString mLogFileToRemove;
  QDialog* mWatchedDialog = nullptr;
};
