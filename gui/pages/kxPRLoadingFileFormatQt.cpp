#include "kxPRLoadingFileFormatQt.h"

#include <algorithm>
#include <set>
#include <utility>

#include <QButtonGroup>
#include <QFileDialog>
#include <QHeaderView>
#include <QRadioButton>
#include <QStyle>

#include "cQTimerImpl.h"
#include "kxConverterProbes.h"
#include "kxConverterProtocol.h"
#include "kxEnvUtils.h"
#include "kxException.h"
#include "kxFileConverterInstallations.h"
#include "kxFileFormatConverterChoice.h"
#include "kxFileFormatNames.h"
#include "kxFileTools.h"
#include "kxIsExistingFile.h"
#include "kxMarkUsageCounter.h"
#include "kxPreferences.h"
#include "kxStringTools.h"
#include "kxTreePropertySheetQt.h"
#include "kxValueText.h"

namespace
{
const char* const kSection = "FileConverter";
const char* const kShowButtonKey = "ShowBioformatsButton";
const char* const kChoiceKey = "FileFormatConverterChoice";
const char* const kSearching = "Searching for VoximaConvertBioformats...";
const char* const kChecking = "Checking if file is supported...";
const char* const kNotSupported = "This is not a supported VoximaConvertBioformats executable.";
const char* const kNothingDetected =
  "No VoximaConvertBioformats installation was found. Please download and install it, then "
  "click Detect Installed VoximaConvertBioformats again.";
const char* const kRepositoryUrl = "https://github.com/tarnhold/VoximaConvertBioformats";
} // namespace

kxPRLoadingFileFormatQt::kxPRLoadingFileFormatQt(kxTreePropertySheetQt* sheet, QWidget* parent)
  : kxQWidgetQt(parent), mSheet(sheet),
    mNotFoundMessage("Could not find a VoximaConvertBioformats installation. Please download and "
                     "install.\nOnce installed, click Detect Installed VoximaConvertBioformats\nand "
                     "select below which file formats should be converted by "
                     "VoximaConvertBioformats.")
{
  setupUi(this);
  InitControls();
}

kxPRLoadingFileFormatQt::~kxPRLoadingFileFormatQt()
{
  // Each probe cancels its child and waits for its thread.
  delete mCheckProbe;
  delete mSearchProbe;
}

void kxPRLoadingFileFormatQt::InitControls()
{
  mURLLabel->setText(QString("<a href=\"") + kRepositoryUrl + "\">VoximaConvertBioformats on Github</a>");
  mURLLabel->setOpenExternalLinks(true);
  mConverterDownloadPushButton->setStyleSheet("QPushButton { Text-align:left }");
  mConverterDetectedPushButton->setStyleSheet("QPushButton { Text-align:left }");
  mConverterSelectionTableWidget->sortByColumn(0, Qt::AscendingOrder);
  mConverterVersionLabel->setText("");
}

void kxPRLoadingFileFormatQt::SetPreferences(kxPreferences* preferences)
{
  mPreferences = preferences;
  UpdatePage();
}

void kxPRLoadingFileFormatQt::UpdatePage()
{
  if (!mPreferences)
    return;
  kxSectionContainer& values = mPreferences->GetValues();
  const kxFileConverterInstallations installations(values);
  bool showButton = true;
  if (values.HasParameter(kSection, kShowButtonKey))
    showButton = kxStringToBool(values.GetParameter(kSection, kShowButtonKey));
  const bool usable = installations.IsPluginUsable();
  mShowBioformatsButtonCheckBox->setChecked(usable ? false : showButton);
  mShowBioformatsButtonCheckBox->setEnabled(!usable);
  ShowConverterPath(installations);
  RebuildTable(installations);
}

void kxPRLoadingFileFormatQt::ShowConverterPath(const kxFileConverterInstallations& installations)
{
  const kxString path = installations.GetPluginPath();
  mConverterLineEdit->setText(QString::fromStdString(path));
  if (path.empty())
    SetStatus(mNotFoundMessage, false);
  else if (kxIsExistingFile(path))
  {
    StopSearchTimer();
    StartConverterValidation(path);
  }
  else
    SetStatus("File does not exist.", false);
}

void kxPRLoadingFileFormatQt::RebuildTable(const kxFileConverterInstallations& installations)
{
  for (QButtonGroup* group : mButtonGroups)
    delete group;
  mButtonGroups.clear();
  mConverterSelectionTableWidget->clearContents();
  mConverterSelectionTableWidget->setRowCount(0);

  std::vector<kxString> converters = {kxConverterProtocol::kProgramName};
  for (const kxString& id : installations.GetIds())
    converters.push_back(id);
  QStringList headers = {"File Format"};
  for (const kxString& converter : converters)
    headers << QString::fromStdString(converter);
  mConverterSelectionTableWidget->setColumnCount(headers.size());
  mConverterSelectionTableWidget->setHorizontalHeaderLabels(headers);

  std::vector<kxString> formats;
  try
  {
    formats = kxGetFileFormatIds();
  }
  catch (const kxException&)
  {
    // Without the main converter's format list there is nothing to choose.
  }
  const kxFileFormatConverterChoice choice(mPreferences->GetValues());
  for (const kxString& formatId : formats)
  {
    kxString selected = kxConverterProtocol::kProgramName;
    const kxString chosen = choice.GetConverter(formatId);
    if (std::find(converters.begin(), converters.end(), chosen) != converters.end())
      selected = chosen;
    cRow row{formatId, kxGetFileFormatText(formatId), converters, {}};
    for (const kxString& converter : converters)
      row.mChecked.push_back(converter == selected);
    AddFormatRow(row);
  }

  QHeaderView* header = mConverterSelectionTableWidget->horizontalHeader();
  header->setSectionResizeMode(0, QHeaderView::Stretch);
  for (int column = 1; column < mConverterSelectionTableWidget->columnCount(); ++column)
    header->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  QHeaderView* rows = mConverterSelectionTableWidget->verticalHeader();
  rows->setSectionResizeMode(QHeaderView::Stretch);
  header->setFixedHeight(3 * header->font().pointSize());
  // Every format's row stays in view: the page scrolls, not the table.
  mConverterSelectionTableWidget->setMinimumHeight(header->height() +
                                                   rows->count() * rows->minimumSectionSize() +
                                                   2 * mConverterSelectionTableWidget->frameWidth());
  mConfigurationGroupBox->setEnabled(installations.IsPluginEnabled());
}

void kxPRLoadingFileFormatQt::AddFormatRow(const cRow& row)
{
  QTableWidget* table = mConverterSelectionTableWidget;
  table->setSortingEnabled(false);
  const int at = table->rowCount();
  table->insertRow(at);
  table->setItem(at, 0, new QTableWidgetItem(QString::fromStdString(row.mText)));
  auto* group = new QButtonGroup(this);
  group->setExclusive(true);
  mButtonGroups.push_back(group);
  const kxString formatId = row.mFormatId;
  connect(group, &QButtonGroup::idClicked, this,
          [this, formatId](int id) { OnRadioButtonClicked(formatId, id); });
  for (size_t i = 0; i < row.mConverters.size(); ++i)
  {
    auto* button = new QRadioButton();
    group->addButton(button, static_cast<int>(i + 1));
    button->setChecked(row.mChecked[i]);
    table->setCellWidget(at, static_cast<int>(i + 1), button);
  }
  table->setSortingEnabled(true);
}

void kxPRLoadingFileFormatQt::OnRadioButtonClicked(const kxString& formatId, int column)
{
  kxMarkUsageCounter("FirstBioformatsChoice");
  StoreChoiceForColumn(formatId, column);
}

void kxPRLoadingFileFormatQt::StoreChoiceForColumn(const kxString& formatId, int column)
{
  if (formatId.empty() || column < 0)
    return;
  QTableWidgetItem* header = mConverterSelectionTableWidget->horizontalHeaderItem(column);
  if (!header)
    return;
  StoreConverterChoices(formatId, header->text().toStdString());
  if (mSheet)
    mSheet->SetChangesPending(true);
}

void kxPRLoadingFileFormatQt::StoreConverterChoices(const kxString& formatId, const kxString& converter)
{
  if (!mPreferences || formatId.empty())
    return;
  kxParameterSection& section = mPreferences->GetValues().GetOrCreateSection(kSection);
  std::set<kxString> ids;
  if (section.HasParameter(kChoiceKey))
    for (const kxString& id : kxSplit(section.GetParameter(kChoiceKey), ";"))
      ids.insert(id);
  ids.insert(formatId);
  section.SetParameter(formatId, converter);
  section.SetParameter(kChoiceKey, kxJoin(ids.begin(), ids.end(), ";"));
}

void kxPRLoadingFileFormatQt::StartConverterSearch()
{
  StopCheckTimer();
  delete mSearchProbe;
  mSearchProbe = new cQTimerImpl(this, kSearching, kxFindInstalledConverter, kProbeLimitMs);
  connect(mSearchProbe, &cQTimerImpl::TimeOut, this, &kxPRLoadingFileFormatQt::OnUpdateSearchConverter);
  mSearchProbe->StartTimer(kPollIntervalMs);
}

void kxPRLoadingFileFormatQt::StartConverterValidation(const kxString& path)
{
  StopSearchTimer();
  delete mCheckProbe;
  mCheckProbe = new cQTimerImpl(
    this, kChecking,
    [path](const kxStringAsync::cCancel& cancel) {
      return kxQueryConverterVersion(path, cancel, std::chrono::milliseconds(kProbeLimitMs));
    },
    kProbeLimitMs);
  connect(mCheckProbe, &cQTimerImpl::TimeOut, this, &kxPRLoadingFileFormatQt::OnUpdateValidateConverter);
  mCheckProbe->StartTimer(kPollIntervalMs);
}

void kxPRLoadingFileFormatQt::OnUpdateSearchConverter(const kxString& status)
{
  if (status == kSearching)
    SetStatus(kSearching, false);
  else if (status == "Timeout")
    SetStatus("Could not find a VoximaConvertBioformats installation. (Timeout Error)", false);
  else if (!status.empty())
  {
    StopSearchTimer();
    // The check of the found program names it once it has answered.
    mDetectedPath = status;
    SetConverterPath(status);
    kxMarkUsageCounter("BioformatsDetected");
  }
  UpdatePage();
  // Said after the page shows the path it has, which would hide it.
  if (status.empty())
    SetStatus(kNothingDetected, false);
}

void kxPRLoadingFileFormatQt::OnUpdateValidateConverter(const kxString& status)
{
  if (status == kChecking)
    SetStatus(kChecking, false);
  else if (status == "Timeout")
    SetStatus(kxString(kNotSupported) + " (Timeout error)", false);
  else if (status.find("Voxima Convert Bioformats") != kxString::npos)
  {
    StopCheckTimer();
    const kxString detected = std::exchange(mDetectedPath, kxString());
    SetStatus(detected.empty() ? status : "Found " + status + " in " + detected, true);
  }
  else
    SetStatus(kNotSupported, false);
}

void kxPRLoadingFileFormatQt::SetConverterPath(const kxString& path)
{
  if (!mPreferences)
    return;
  kxFileConverterInstallations installations(mPreferences->GetValues());
  installations.SetPluginPath(path);
  installations.SetPluginEnabled(true);
}

void kxPRLoadingFileFormatQt::SetStatus(const kxString& text, bool good)
{
  // Each theme colours the status it is given.
  mConverterVersionLabel->setProperty("kxStatus", good ? "good" : "bad");
  mConverterVersionLabel->style()->unpolish(mConverterVersionLabel);
  mConverterVersionLabel->style()->polish(mConverterVersionLabel);
  mConverterVersionLabel->setText(QString::fromStdString(text));
}

void kxPRLoadingFileFormatQt::StopSearchTimer()
{
  if (mSearchProbe)
    mSearchProbe->StopTimer();
}

void kxPRLoadingFileFormatQt::StopCheckTimer()
{
  if (mCheckProbe)
    mCheckProbe->StopTimer();
}

void kxPRLoadingFileFormatQt::on_mConverterBrowsePushButton_clicked()
{
  StopSearchTimer();
  StopCheckTimer();
  const QString chosen = QFileDialog::getOpenFileName(
    this, "Locate External File Converter Application",
    QString::fromStdString(kxFileTools::GetParentPath(mConverterLineEdit->text().toStdString())),
    "Applications (*)");
  if (chosen.isEmpty())
    return;
  SetConverterPath(chosen.toStdString());
  UpdatePage();
}

void kxPRLoadingFileFormatQt::on_mConverterLineEdit_editingFinished()
{
  SetConverterPath(mConverterLineEdit->text().toStdString());
  UpdatePage();
}

void kxPRLoadingFileFormatQt::on_mConverterLineEdit_cursorPositionChanged(int, int)
{
  StopSearchTimer();
  StopCheckTimer();
}

void kxPRLoadingFileFormatQt::on_mConverterDownloadPushButton_clicked()
{
  kxEnvUtils::OpenUrl(kxFileConverterInstallations::GetPluginDownloadUrl());
  kxMarkUsageCounter("BioformatsDownloaded");
}

void kxPRLoadingFileFormatQt::on_mConverterDetectedPushButton_clicked()
{
  StartConverterSearch();
}

void kxPRLoadingFileFormatQt::on_mShowBioformatsButtonCheckBox_clicked(bool checked)
{
  if (!mPreferences)
    return;
  kxSectionContainer& values = mPreferences->GetValues();
  if (values.HasParameter(kSection, kShowButtonKey))
    values.SetParameter(kSection, kShowButtonKey, checked ? "true" : "false");
}
