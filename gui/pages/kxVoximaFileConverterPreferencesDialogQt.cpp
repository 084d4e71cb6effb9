#include "kxVoximaFileConverterPreferencesDialogQt.h"

#include <cstdlib>
#include <memory>

#include <sys/stat.h>
#include <unistd.h>

#include <QIntValidator>
#include <QUrl>

#include "kxFileTools.h"
#include "kxIsExistingFile.h"
#include "kxImageInspector.h"
#include "kxLogger.h"
#include "kxPreferences.h"
#include "kxPrivateFile.h"
#include "kxSettingsPolicy.h"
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
    SetLoggingEnabled(kxStringToBool(mPreferences->GetParameter(kLogger, kEnableLogging)));
  }
  LoadFromPreferences();
}

void kxVoximaFileConverterPreferencesDialogQt::LoadFromPreferences()
{
  if (!mPreferences)
    return;
  mForm.mNumberOfThreadsLineEdit->setText(
    QString::fromStdString(mPreferences->GetParameter("Graphics", "NumberOfThreads")));
  mForm.mLoggerGroupBox->setEnabled(kxIsExistingFile(GetConverterPath()));

  const bool logging = kxStringToBool(mPreferences->GetParameter(kLogger, kEnableLogging));
  mForm.mEnableLoggingCheckBox->setChecked(logging);
  const kxString logPath = mPreferences->GetParameter(kLogger, kLoggingFilePath);
  if (logging && kxIsExistingFile(logPath))
    mForm.mLogFileLabel->setText(
      "<a href=\"" + QUrl::fromLocalFile(QString::fromStdString(logPath)).toString() +
      "\">Show Log File</a> " + QString::fromStdString(logPath).toHtmlEscaped());
  else
    mForm.mLogFileLabel->setText("No log file available.");

  const bool alphabetic = kxStringToBool(mPreferences->GetParameter(kSuffix, "Alphabetic"));
  mForm.mSuffixAlphabeticRadioButton->setChecked(alphabetic);
  mForm.mSuffixNumericRadioButton->setChecked(!alphabetic);
  const bool imageNames = kxStringToBool(mPreferences->GetParameter(kSuffix, "InsertImageNames"));
  mForm.mSuffixImageNames->setChecked(imageNames);
  mForm.mPreviewValueLabel->setText(QString::fromStdString(
    kxString("Filename_") + (alphabetic ? "a" : "1") + (imageNames ? "_Imagename" : "") + ".vxf"));

  const kxStyleSheetManager::cTheme theme =
    kxStyleSheetManager(&mPreferences->GetValues()).GetCurrentTheme();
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
  const kxString ownPath = GetOwnLogFilePath();
  if (enabled)
  {
    mLogFileToRemove.clear();
    MakeOwnLogFile();
    mPreferences->SetParameter(kLogger, kLoggingFilePath, ownPath);
    return;
  }
  // A stored path may name any file (it comes from the settings store), so
  // only the program's own log file is ever removed.
  const kxString storedPath = mPreferences->GetParameter(kLogger, kLoggingFilePath);
  if (!storedPath.empty() && kxFileTools::IsSamePathText(storedPath, ownPath))
    mLogFileToRemove = ownPath;
  mPreferences->SetParameter(kLogger, kLoggingFilePath, "");
}

kxString kxVoximaFileConverterPreferencesDialogQt::GetConverterPath()
{
  return kxImageInspector::GetDefaultConverterPath();
}

kxString kxVoximaFileConverterPreferencesDialogQt::GetOwnLogFolder()
{
  const char* state = std::getenv("XDG_STATE_HOME");
  const char* home = std::getenv("HOME");
  const kxString base = state && *state ? kxString(state) : kxString(home ? home : "") + "/.local/state";
  return base + "/Tarnhold/";
}

kxString kxVoximaFileConverterPreferencesDialogQt::GetOwnLogFilePath()
{
  return GetOwnLogFolder() + "VoximaFileConverter.log";
}

void kxVoximaFileConverterPreferencesDialogQt::MakeOwnLogFile()
{
  const kxString folder = GetOwnLogFolder();
  const kxString path = GetOwnLogFilePath();
  kxString reason;
  struct stat info = {};
  if (!kxSettingsPolicy::MakeFolders(folder, kxSettingsPolicy::kUserFolderMode) ||
      ::stat(folder.c_str(), &info) != 0 || info.st_uid != ::geteuid())
    reason = "its folder is not this user's";
  else if (!kxSettingsPolicy::IsTrusted(folder, reason))
    reason = "its folder " + reason;
  else
  {
    const int descriptor = kxPrivateFile::OpenForAppending(path);
    if (descriptor >= 0)
    {
      ::close(descriptor);
      return;
    }
    reason = "it is no private file of this user";
  }
  kxLogger::LogWarning("Not keeping the log file " + path + ": " + reason + ".");
}

void kxVoximaFileConverterPreferencesDialogQt::WatchAcceptance()
{
  QDialog* dialog = qobject_cast<QDialog*>(window());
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
  if (!kxStringToBool(mPreferences->GetParameter(kLogger, kEnableLogging)))
    kxFileTools::Remove(mLogFileToRemove);
  mLogFileToRemove.clear();
}

void kxVoximaFileConverterPreferencesDialogQt::on_mNumberOfThreadsLineEdit_editingFinished()
{
  if (!mPreferences)
    return;
  bool parsed = false;
  uint64_t count = mForm.mNumberOfThreadsLineEdit->text().toULongLong(&parsed);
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
  SetLoggingEnabled(mForm.mEnableLoggingCheckBox->isChecked());
  LoadFromPreferences();
}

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
