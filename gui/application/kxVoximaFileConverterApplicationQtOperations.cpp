// The operations the main window calls: file and folder dialogs, drops,
// preferences, output folder, voxel sizes and the style sheet.
#include <cerrno>
#include <system_error>

#include <QFile>
#include <QFileDialog>
#include <QIcon>

#include "kxApplicationQt.h"
#include "kxCommandLine.h"
#include "kxEnv.h"
#include "kxEnvUtils.h"
#include "kxFileFormatNames.h"
#include "kxFileTools.h"
#include "kxLogger.h"
#include "kxPRLoadingFileFormatQt.h"
#include "kxPRLoadingQt.h"
#include "kxPRUsageDataQt.h"
#include "kxPreferences.h"
#include "kxQtColor.h"
#include "kxSetVoxelSizeDialogQt.h"
#include "kxSplashScreenQt.h"
#include "kxStyleSheetManager.h"
#include "kxTreePropertySheetQt.h"
#include "kxVersionApplication.h"
#include "kxVoxelSize.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "kxVoximaFileConverterPreferencesDialogQt.h"

// Joins the sheets named in the theme's semicolon-separated path list in their order, so a later
// file wins over an earlier one where their rules are equally specific. A file that cannot be
// opened is logged and skipped, and the remaining ones still take effect.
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
    else
      kxLogger::LogError("The style sheet \"" + path +
                         "\" cannot be read: " + file.errorString().toStdString());
  }
  // Comes after the theme's own sheets so that it wins over equally specific selection rules in
  // them.
  if (theme.mDark)
    styleSheet += "QTableWidget:item:selected { background: #A1A1A1; color: #FDFCFC; }";
  setPalette(MakeThemePalette(theme.mDark));
  setStyleSheet(styleSheet);
}

// Each call starts again from the kept platform palette, so going from a dark to a light theme
// drops the dark link colour instead of carrying it over.
QPalette kxVoximaFileConverterApplicationQt::MakeThemePalette(bool dark)
{
  // Taken on the first call only: ApplyStyleSheet evaluates this function before it calls
  // setPalette, so palette() is still free of theme colours here. On a later call it would return
  // an already themed palette.
  if (!mPlatformPalette)
    mPlatformPalette = palette();
  QPalette themed = *mPlatformPalette;
  // Links are drawn in the palette's colour: one that reads on the dark
  // sheets' backgrounds, or the platform's own.
  if (dark)
    themed.setColor(QPalette::Link, QColor(0x6f, 0xa8, 0xff));
  // Disabled text stays dimmer than enabled text but readable (4.5:1) on its
  // background, on a light and on a dark desktop alike.
  const std::pair<QPalette::ColorRole, QPalette::ColorRole> roles[] = {
    {QPalette::WindowText, QPalette::Window},
    {QPalette::Text, QPalette::Base},
    {QPalette::ButtonText, QPalette::Button}};
  // Both colours are read from the Active group and only the Disabled group is written, so one
  // role's result does not influence the next.
  for (const auto& [text, background] : roles)
  {
    const QColor on = themed.color(QPalette::Active, text);
    const QColor under = themed.color(QPalette::Active, background);
    // Stays the full enabled colour when even a mix with a tenth of the background falls short of
    // the contrast limit.
    QColor dimmed = on;
    // Tries the strongest dimming first and keeps the first mix that is readable. By the WCAG
    // formula, black on white at 0.5 gives a mid grey of about 4:1, which is refused; 0.4 gives
    // #666666 at about 5.7:1, which is taken.
    for (const double share : {0.5, 0.4, 0.3, 0.2, 0.1})
    {
      const QColor mixed = QColor::fromRgbF(on.redF() + (under.redF() - on.redF()) * share,
                                            on.greenF() + (under.greenF() - on.greenF()) * share,
                                            on.blueF() + (under.blueF() - on.blueF()) * share);
      if (kxContrastRatio(mixed, under) >= 4.5)
      {
        dimmed = mixed;
        break;
      }
    }
    themed.setColor(QPalette::Disabled, text, dimmed);
  }
  return themed;
}

// Works without a main window too: the files are then added with nothing to lock. BeginBusyStep
// and EndBusyStep must stay paired around AddFiles, or the controls remain locked.
void kxVoximaFileConverterApplicationQt::AddFilesLocked(const kxStringList& paths)
{
  if (mMainWindow)
    mMainWindow->BeginBusyStep();
  AddFiles(paths);
  if (mMainWindow)
    mMainWindow->EndBusyStep();
}

// The inputs that could be opened are added first; the others are collected and handed over in one
// call after them.
void kxVoximaFileConverterApplicationQt::AddCommandLineInputs(const kxCommandLine& commandLine)
{
  if (!commandLine.GetInputs().empty())
    AddFilesLocked(commandLine.GetInputs());
  std::vector<cFailedInput> failed;
  for (const kxCommandLine::cUnopenedInput& input : commandLine.GetUnopenedInputs())
  {
    // Nothing at the path, or a file where the path needs a folder.
    const bool missing = input.mError == ENOENT || input.mError == ENOTDIR;
    // ENOENT gives "File not found!", while for example EACCES gives "File failed!"; the longer
    // text carries the system's message for the code in both cases.
    failed.push_back({input.mPath, missing ? "File not found!" : "File failed!",
                      "The command line names it, but it cannot be opened: " +
                        std::generic_category().message(input.mError) + "."});
  }
  if (!failed.empty())
    ListFailedInputs(failed);
}

void kxVoximaFileConverterApplicationQt::SelectInputFiles()
{
  const QString filter = QString::fromStdString(MakeInputFileDialogFilter(kxGetFileFormatExtensions()));
  // The list of file types shows the names alone: the patterns of every
  // format make the first type wider than a screen.
  const QStringList chosen = QFileDialog::getOpenFileNames(
    mMainWindow, tr("Select Files for Conversion."), QString::fromStdString(GetInputFolder()), filter,
    nullptr, QFileDialog::HideNameFilterDetails);
  kxStringList paths;
  for (const QString& path : chosen)
    paths.push_back(kxFileTools::NormalizePath(path.toStdString()));
  // A cancelled dialog returns an empty list, which leaves the window unlocked and the rows as
  // they are.
  if (!paths.empty())
    AddFilesLocked(paths);
}

void kxVoximaFileConverterApplicationQt::SelectOutputFolder()
{
  const QString folder = QFileDialog::getExistingDirectory(
    mMainWindow, tr("Choose a directory"), QString::fromStdString(GetSpecialOutputFolder()),
    QFileDialog::ShowDirsOnly);
  // Cancelling returns an empty string; passing it on would overwrite the folder chosen earlier.
  if (!folder.isEmpty())
    SetSpecialOutputFolder(folder.toStdString());
}

// The result says whether any paths were given, not whether any of them became a row.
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

// The pages share one view of the preferences and edit that, not the live values. Accepting copies
// the view's values back through SetPreferences; cancelling lets the view go. The view is declared
// before the sheet and so outlives it, which matters because the pages receive a raw pointer to
// it.
void kxVoximaFileConverterApplicationQt::ShowPreferences(const kxString& pageTitle)
{
  const std::shared_ptr<kxPreferences> view = MakePreferencesView();
  kxTreePropertySheetQt sheet(kxApplicationQt::GetMainWidget(), "Preferences", {});
  sheet.setWindowTitle("Preferences");
  sheet.setWindowIcon(QIcon(":/qt/application/kxQtQrc/kxPreferencesIcon032.png"));

  auto* settings = new kxVoximaFileConverterPreferencesDialogQt(nullptr, Qt::WindowFlags());
  // The comparison marks the page to open with. A title that matches none of the four pages marks
  // none, so the strings here and in callers such as ShowConverterPreferences must agree.
  sheet.AddPage(settings, "Settings", pageTitle == "Settings", nullptr);
  settings->SetPreferences(view.get());
  auto* loading = new kxPRLoadingQt(nullptr, {});
  sheet.AddPage(loading, "File Conversion", pageTitle == "File Conversion", nullptr);
  loading->SetPreferences(view.get());
  auto* converters = new kxPRLoadingFileFormatQt(&sheet, nullptr);
  sheet.AddPage(converters, "Bio-Formats", pageTitle == "Bio-Formats", nullptr);
  converters->SetPreferences(view.get());
  auto* usage = new kxPRUsageDataQt(view.get(), false, nullptr);
  sheet.AddPage(usage, "Data Collection", pageTitle == "Data Collection", nullptr);

  const bool accepted = sheet.exec() == QDialog::Accepted;
  // Dropping the view is all that a cancel does for the other pages; the data collection page gets
  // an explicit call to take its consent back.
  if (accepted)
    SetPreferences(view->GetValues());
  else
    usage->RevertConsent();
  // Only a kept converter choice waits for files added later; the other
  // changes reach the listed rows when the subject is notified below.
  if (accepted && sheet.GetChangesPending())
    kxEnv::DisplayInformation(
      "Changes will take effect the next time\n you add files to the application.", "Information");
  // Runs after a cancel as well as after an accept, and after SetPreferences, so observers are
  // told once the new values are in place.
  GetPreferencesSubject().Notify(nullptr);
}

void kxVoximaFileConverterApplicationQt::ShowConverterPreferences()
{
  ShowPreferences("Bio-Formats");
}

void kxVoximaFileConverterApplicationQt::ShowAbout()
{
  kxSplashScreenQt* about = kxSplashScreenQt::GetInstance();
  about->SetMessageText("");
  about->SetShowEnabled(true);
  // Changing the parent hides a Qt widget, so this has to come before ShowMessage. The flags make
  // the shared splash screen a frameless popup of the main window.
  about->setParent(mMainWindow, Qt::Popup | Qt::FramelessWindowHint);
  // The braces set every group to off; the loop then turns on the ones the about box shows.
  kxSplashScreenQt::cNoticeGroups groups{};
  for (const int group : {0, 1, 2, 11, 12})
    groups[group] = true;
  about->ShowMessage(":/kxVoximaFileConverter/kxAboutVoximaFileConverter.png",
                     kxVersionApplication::GetName(), kxVersionApplication::GetVersionText(),
                     GetPreference("Web", "URL"), GetPreference("Web", "URLText"),
                     GetPreference("Web", "MailLink"), GetPreference("Web", "MailText"), GetEulaUrl(),
                     mMainWindow, groups, {false, false});
  about->SetTextGeometry(263, 36, 500, 415);
  about->SetTextScrollBarPolicy(Qt::ScrollBarAsNeeded);
}

bool kxVoximaFileConverterApplicationQt::OnOutputFolderChanged()
{
  return RetargetOutputsToSpecialFolder();
}

void kxVoximaFileConverterApplicationQt::OpenOutputFolder()
{
  // Without a special output folder in use, the call does nothing.
  if (IsSpecialOutputFolder())
    kxEnvUtils::ShowInExplorer(GetSpecialOutputFolder());
}

// One dialog serves all the rows: their image sizes are pooled for its starting value, and the
// size typed there is given to each row that passed the filter.
void kxVoximaFileConverterApplicationQt::EditVoxelSizes(const std::vector<uint64_t>& selected)
{
  std::vector<uint64_t> rows;
  // Filtering before the dialog opens keeps the typed size away from rows that cannot be
  // converted, even if they were selected.
  for (uint64_t row : selected)
    if (IsConvertible(row))
      rows.push_back(row);
  if (rows.empty())
    return;
  std::vector<kxVector3> sizes;
  QStringList lines;
  for (uint64_t row : rows)
  {
    const std::vector<kxVector3> rowSizes = GetVoxelSizes(row);
    sizes.insert(sizes.end(), rowSizes.begin(), rowSizes.end());
    // The file name is needed only to tell several files apart: two rows give lines such as
    // "a.tif, " followed by the size text, a single row gives the size text alone.
    const kxString prefix = rows.size() > 1 ? kxFileTools::GetFileName(GetInputPath(row)) + ", " : "";
    for (const kxString& line : GetImageVoxelSizeTexts(row))
      lines << QString::fromStdString(prefix + line);
  }
  const kxVoxelSize aggregate = kxVoxelSize::Aggregate(sizes);
  kxSetVoxelSizeDialogQt dialog(aggregate, mSuccessColor, mFailureColor,
                                kxApplicationQt::GetMainWidget());
  dialog.ShowImageSizes(lines);
  if (dialog.exec() != QDialog::Accepted)
    return;
  // An accepted dialog can still hold no size; the rows then keep what they had.
  const std::optional<kxSetVoxelSizeDialogQt::cSize> size = dialog.GetVoxelSize();
  if (!size)
    return;
  SetTypedVoxelSize(rows, *size);
}
