// The operations the main window calls: file and folder dialogs, drops,
// preferences, output folder, voxel sizes and the style sheet.
#include <QFile>
#include <QFileDialog>

#include "kxApplicationQt.h"
#include "kxEnvUtils.h"
#include "kxFileTools.h"
#include "kxSetVoxelSizeDialogQt.h"
#include "kxStyleSheetManager.h"
#include "kxVoxelSize.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"

void kxVoximaFileConverterApplicationQt::ApplyStyleSheet()
{
  const kxStyleSheetManager manager(GetPreferences());
  const kxStyleSheetManager::cTheme theme = manager.GetCurrentTheme();
  QString styleSheet;
  for (const kxString& path : kxSplit(theme.mPath, ";"))
  {
    QFile file(QString::fromStdString(path));
    if (file.open(QIODevice::ReadOnly))
      styleSheet += QString::fromUtf8(file.readAll());
  }
  if (theme.mDark)
    styleSheet += "QTableWidget:item:selected { background: #A1A1A1; color: #FDFCFC; }";
  setStyleSheet(styleSheet);
}

void kxVoximaFileConverterApplicationQt::AddFilesLocked(const kxStringList& paths)
{
  if (mMainWindow)
    mMainWindow->BeginBusyStep();
  AddFiles(paths);
  if (mMainWindow)
    mMainWindow->EndBusyStep();
}

void kxVoximaFileConverterApplicationQt::SelectInputFiles()
{
  const QStringList chosen = QFileDialog::getOpenFileNames(
    mMainWindow, tr("Select Files for Conversion."), QString::fromStdString(GetInputFolder()),
    QString());
  kxStringList paths;
  for (const QString& path : chosen)
    paths.push_back(kxFileTools::NormalizePath(path.toStdString()));
  if (!paths.empty())
    AddFilesLocked(paths);
}

void kxVoximaFileConverterApplicationQt::SelectOutputFolder()
{
  const QString folder = QFileDialog::getExistingDirectory(
    mMainWindow, tr("Choose a directory"), QString::fromStdString(GetSpecialOutputFolder()),
    QFileDialog::ShowDirsOnly);
  if (!folder.isEmpty())
    SetSpecialOutputFolder(folder.toStdString());
}

bool kxVoximaFileConverterApplicationQt::AddInputFiles(const kxStringList& paths)
{
  AddFilesLocked(paths);
  return !paths.empty();
}

bool kxVoximaFileConverterApplicationQt::CanAddDroppedFile(const kxString&)
{
  return true;
}

bool kxVoximaFileConverterApplicationQt::CanAcceptDragMove()
{
  return true;
}

// The preferences sheet and its pages are not part of this build yet: the
// button re-applies the preferences as closing the sheet would.
void kxVoximaFileConverterApplicationQt::ShowPreferences(const kxString&)
{
  GetPreferencesSubject().Notify(nullptr);
}

void kxVoximaFileConverterApplicationQt::ShowConverterPreferences()
{
  ShowPreferences("Bio-Formats");
}

// The about window is not part of this build yet.
void kxVoximaFileConverterApplicationQt::ShowAbout() {}

bool kxVoximaFileConverterApplicationQt::OnOutputFolderChanged()
{
  return RetargetOutputsToSpecialFolder();
}

void kxVoximaFileConverterApplicationQt::OpenOutputFolder()
{
  if (IsSpecialOutputFolder())
    kxEnvUtils::ShowInExplorer(GetSpecialOutputFolder());
}

void kxVoximaFileConverterApplicationQt::EditVoxelSizes(const std::vector<uint64_t>& rows)
{
  if (rows.empty())
    return;
  std::vector<kxVector3> sizes;
  for (uint64_t row : rows)
  {
    const std::vector<kxVector3> rowSizes = GetVoxelSizes(row);
    sizes.insert(sizes.end(), rowSizes.begin(), rowSizes.end());
  }
  kxSetVoxelSizeDialogQt dialog(kxVoxelSize::Aggregate(sizes), mSuccessColor, mFailureColor,
                                kxApplicationQt::GetMainWidget());
  if (dialog.exec() != QDialog::Accepted)
    return;
  if (const std::optional<kxVector3> size = dialog.GetVoxelSize())
    for (uint64_t row : rows)
      SetVoxelSize(row, size->x, size->y, size->z);
}
