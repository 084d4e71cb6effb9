/*
 * Fills the settings page from the preference view and writes each edit straight back to it. Most
 * slots store one value and then call LoadFromPreferences, which sets the widgets from what was
 * stored. Logging goes through SetLoggingEnabled, which keeps the flag, the stored path and
 * mLogFileToRemove in step. WatchAcceptance ties OnAccepted to the enclosing dialog, and there a
 * noted log file is finally removed.
 */
#include "kxVoximaFileConverterPreferencesDialogQt.h"

#include <memory>

#include <QIntValidator>
#include <QUrl>

#include "kxEnv.h"
#include "kxEnvUtils.h"
#include "kxFileTools.h"
#include "kxIsExistingFile.h"
#include "kxImageInspector.h"
#include "kxOwnLogFile.h"
#include "kxPreferences.h"
#include "kxStringConvert.h"
#include "kxValueText.h"
#include "kxStyleSheetManager.h"

namespace
{
const char* const kLogger = "Logger";
const char* const kEnableLogging = "EnableLogging";
const char* const kLoggingFilePath = "LoggingFilePath";
const char* const kSuffix = "MultipleFilenamesSuffix";

const char* ToText(bool flag)
{
  return flag ? "true" : "false";
}
} // namespace

kxVoximaFileConverterPreferencesDialogQt::kxVoximaFileConverterPreferencesDialogQt(QWidget* parent,
                                                                                   Qt::WindowFlags flags)
  : kxQDialogQt(parent, flags)
{
  mForm.setupUi(this);
  // With a validator set, Qt emits editingFinished only for acceptable text, so an empty field or
  // a 0 typed by the user does not reach the slot.
  mForm.mNumberOfThreadsLineEdit->setValidator(new QIntValidator(1, 5000, this));
  LoadFromPreferences();
}

kxVoximaFileConverterPreferencesDialogQt::~kxVoximaFileConverterPreferencesDialogQt() = default;

void kxVoximaFileConverterPreferencesDialogQt::SetPreferences(kxPreferences* preferences)
{
  mPreferences = preferences;
  if (mPreferences)
  {
    WatchAcceptance();
    // Passing the stored flag through SetLoggingEnabled settles the log file and its path before
    // the page reads them below. With the flag off, a path left over from the program's own log is
    // noted for removal.
    SetLoggingEnabled(kxStringToBool(mPreferences->GetParameter(kLogger, kEnableLogging)));
  }
  LoadFromPreferences();
}

// Setting texts and check marks from code emits neither editingFinished nor clicked, so a reload
// does not run the slots again.
void kxVoximaFileConverterPreferencesDialogQt::LoadFromPreferences()
{
  if (!mPreferences)
    return;
  mForm.mNumberOfThreadsLineEdit->setText(
    QString::fromStdString(mPreferences->GetParameter("Graphics", "NumberOfThreads")));
  // The logging controls can be used only while the converter's file exists.
  mForm.mLoggerGroupBox->setEnabled(kxIsExistingFile(GetConverterPath()));

  const bool logging = kxStringToBool(mPreferences->GetParameter(kLogger, kEnableLogging));
  mForm.mEnableLoggingCheckBox->setChecked(logging);
  // The link needs both the flag and an existing file; a stored path alone is not enough.
  const kxString logPath = mPreferences->GetParameter(kLogger, kLoggingFilePath);
  // The path may break after each "/" (a zero-width space there), so that a
  // long one wraps instead of widening the page.
  if (logging && kxIsExistingFile(logPath))
    mForm.mLogFileLabel->setText(
      "<a href=\"" + QUrl::fromLocalFile(QString::fromStdString(logPath)).toString() +
      "\">Show Log File</a> " +
      QString::fromStdString(logPath).toHtmlEscaped().replace('/', QString("/") + QChar(0x200B)));
  else
    mForm.mLogFileLabel->setText("No log file available.");

  // The preview is built from the two suffix flags: alphabetic with image names gives
  // "Filename_a_Imagename.vxf", numeric without them "Filename_1.vxf".
  const bool alphabetic = kxStringToBool(mPreferences->GetParameter(kSuffix, "Alphabetic"));
  mForm.mSuffixAlphabeticRadioButton->setChecked(alphabetic);
  mForm.mSuffixNumericRadioButton->setChecked(!alphabetic);
  const bool imageNames = kxStringToBool(mPreferences->GetParameter(kSuffix, "InsertImageNames"));
  mForm.mSuffixImageNames->setChecked(imageNames);
  mForm.mPreviewValueLabel->setText(QString::fromStdString(
    kxString("Filename_") + (alphabetic ? "a" : "1") + (imageNames ? "_Imagename" : "") + ".vxf"));

  const kxStyleSheetManager::cTheme theme =
    kxStyleSheetManager(&mPreferences->GetValues()).GetCurrentTheme();
  // Dark blue is recognised by its path. Another theme with mDark set checks the dark button
  // whatever its path is, and one without it the native button.
  const bool darkBlue = theme.mPath == kxStyleSheetManager::GetDarkBlueTheme().mPath;
  mForm.mDarkBlueThemeRadioButton->setChecked(darkBlue);
  mForm.mDarkThemeRadioButton->setChecked(theme.mDark && !darkBlue);
  mForm.mNativeThemeRadioButton->setChecked(!theme.mDark);
}

void kxVoximaFileConverterPreferencesDialogQt::SetLoggingEnabled(bool enabled)
{
  if (!mPreferences)
    return;
  mPreferences->SetParameter(kLogger, kEnableLogging, ToText(enabled));
  const kxString ownPath = kxOwnLogFile::GetPath();
  if (enabled)
  {
    // Switching logging on again before the dialog is accepted withdraws the pending removal.
    mLogFileToRemove.clear();
    kxOwnLogFile::Make();
    mPreferences->SetParameter(kLogger, kLoggingFilePath, ownPath);
    return;
  }
  // A stored path may name any file (it comes from the settings store), so
  // only the program's own log file is ever removed.
  const kxString storedPath = mPreferences->GetParameter(kLogger, kLoggingFilePath);
  // The stored path has to be compared before it is emptied below. A second switch-off finds it
  // already empty and leaves a pending removal as it is.
  if (!storedPath.empty() && kxFileTools::IsSamePathText(storedPath, ownPath))
    mLogFileToRemove = ownPath;
  mPreferences->SetParameter(kLogger, kLoggingFilePath, "");
}

kxString kxVoximaFileConverterPreferencesDialogQt::GetConverterPath()
{
  return kxImageInspector::GetDefaultConverterPath();
}

void kxVoximaFileConverterPreferencesDialogQt::WatchAcceptance()
{
  QDialog* dialog = qobject_cast<QDialog*>(window());
  // SetPreferences may run more than once; connecting the same dialog again would call OnAccepted
  // twice for one acceptance. When the page has moved to another dialog, the old connection is cut
  // first.
  if (!dialog || dialog == mWatchedDialog)
    return;
  if (mWatchedDialog)
    disconnect(mWatchedDialog, &QDialog::accepted, this, nullptr);
  mWatchedDialog = dialog;
  connect(dialog, &QDialog::accepted, this, &kxVoximaFileConverterPreferencesDialogQt::OnAccepted);
}

void kxVoximaFileConverterPreferencesDialogQt::OnAccepted()
{
  if (mLogFileToRemove.empty() || !mPreferences)
    return;
  // The flag is read afresh, so the file stays if logging is on in the view by now.
  if (!kxStringToBool(mPreferences->GetParameter(kLogger, kEnableLogging)))
    kxFileTools::Remove(mLogFileToRemove);
  // Forgetting the path keeps a later acceptance from removing a log file made since.
  mLogFileToRemove.clear();
}

void kxVoximaFileConverterPreferencesDialogQt::on_mNumberOfThreadsLineEdit_editingFinished()
{
  if (!mPreferences)
    return;
  bool parsed = false;
  uint64_t count = mForm.mNumberOfThreadsLineEdit->text().toULongLong(&parsed);
  // Unreadable text and 0 both become 1, and the reload then shows that 1 in the field.
  if (!parsed || count == 0)
    count = 1;
  mPreferences->SetParameter("Graphics", "NumberOfThreads", kxToString(count));
  LoadFromPreferences();
}

void kxVoximaFileConverterPreferencesDialogQt::on_mSuffixAlphabeticRadioButton_clicked()
{
  if (!mPreferences)
    return;
  mPreferences->SetParameter(kSuffix, "Alphabetic", "true");
  LoadFromPreferences();
}

void kxVoximaFileConverterPreferencesDialogQt::on_mSuffixNumericRadioButton_clicked()
{
  if (!mPreferences)
    return;
  mPreferences->SetParameter(kSuffix, "Alphabetic", "false");
  LoadFromPreferences();
}

void kxVoximaFileConverterPreferencesDialogQt::on_mSuffixImageNames_clicked()
{
  if (!mPreferences)
    return;
  mPreferences->SetParameter(kSuffix, "InsertImageNames", ToText(mForm.mSuffixImageNames->isChecked()));
  LoadFromPreferences();
}

void kxVoximaFileConverterPreferencesDialogQt::on_mEnableLoggingCheckBox_clicked()
{
  if (!mPreferences)
    return;
  // The path must be stored or emptied before the reload, which builds the log link from it.
  SetLoggingEnabled(mForm.mEnableLoggingCheckBox->isChecked());
  LoadFromPreferences();
}

// Like the other two theme slots, this one does not reload: the click has already set the radio
// buttons, and nothing else on the page is derived from the theme.
void kxVoximaFileConverterPreferencesDialogQt::on_mDarkThemeRadioButton_clicked()
{
  if (mPreferences)
    mPreferences->SetParameter("Settings", "StyleSheet", kxStyleSheetManager::GetDarkTheme().mPath);
}

void kxVoximaFileConverterPreferencesDialogQt::on_mDarkBlueThemeRadioButton_clicked()
{
  if (mPreferences)
    mPreferences->SetParameter("Settings", "StyleSheet", kxStyleSheetManager::GetDarkBlueTheme().mPath);
}

void kxVoximaFileConverterPreferencesDialogQt::on_mNativeThemeRadioButton_clicked()
{
  if (mPreferences)
    mPreferences->SetParameter("Settings", "StyleSheet", kxStyleSheetManager::GetNativeTheme().mPath);
}

void kxVoximaFileConverterPreferencesDialogQt::on_mLogFileLabel_linkActivated(const QString& link)
{
  // The opener may find no program for the file at once or only later; as
  // for a help page, the user is then told where the file is.
  const kxString path = QUrl(link).toLocalFile().toStdString();
  // The path is captured by value because the opener may call this after the slot has returned.
  const auto tellWhere = [path] {
    kxEnv::DisplayInformation("No program could show the log file. Open it in a text editor:\n\n" + path,
                              "Information");
  };
  if (!kxEnvUtils::OpenUrl(link.toStdString(), tellWhere))
    tellWhere();
}
