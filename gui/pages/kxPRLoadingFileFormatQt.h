#pragma once

#include <vector>

#include "kxQWidgetQt.h"
#include "kxString.h"
#include "ui_kxPRLoadingFileFormatQt.h"

class QButtonGroup;
class cQTimerImpl;
class kxFileConverterInstallations;
class kxPreferences;
class kxTreePropertySheetQt;

// The preference page "Bio-Formats": finds, checks and registers the optional
// second converter and lets the user choose per file format which converter
// describes its files. Writes only section "FileConverter" of the view it is
// handed. Search and check run as probes polled every 500 ms; destroying the
// page ends both probes, child processes included. Its "Show Help" and F1
// open a page of its own. GUI thread only.
class kxPRLoadingFileFormatQt : public kxQWidgetQt, public Ui::kxPRLoadingFileFormatQtClass
{
  Q_OBJECT

public:
  // `sheet` is told when a per-format choice changes; may be null.
  kxPRLoadingFileFormatQt(kxTreePropertySheetQt* sheet, QWidget* parent);
  ~kxPRLoadingFileFormatQt() override;

  void SetPreferences(kxPreferences* preferences);
  void UpdatePage();
  void StartConverterSearch();
  void StartConverterValidation(const kxString& path);
  void SetConverterPath(const kxString& path);
  // Adds `formatId` to the chosen formats with `converter`; creates the
  // section when it is missing.
  void StoreConverterChoices(const kxString& formatId, const kxString& converter);

  static constexpr int kPollIntervalMs = 500;
  static constexpr int kProbeLimitMs = 30000;

public slots:
  void OnRadioButtonClicked(const kxString& formatId, int column);
  void OnUpdateValidateConverter(const kxString& status);
  void OnUpdateSearchConverter(const kxString& status);

private slots:
  void on_mConverterBrowsePushButton_clicked();
  void on_mConverterLineEdit_editingFinished();
  void on_mConverterLineEdit_cursorPositionChanged(int oldPosition, int newPosition);
  void on_mConverterDownloadPushButton_clicked();
  void on_mConverterDetectedPushButton_clicked();
  void on_mShowBioformatsButtonCheckBox_clicked(bool checked);

private:
  struct cRow
  {
    kxString mFormatId;
    kxString mText;
    std::vector<kxString> mConverters;
    std::vector<bool> mChecked;
  };

  void InitControls();
  void ShowConverterPath(const kxFileConverterInstallations& installations);
  void RebuildTable(const kxFileConverterInstallations& installations);
  void AddFormatRow(const cRow& row);
  void StoreChoiceForColumn(const kxString& formatId, int column);
  void SetStatus(const kxString& text, bool good);
  void StopSearchTimer();
  void StopCheckTimer();

  kxPreferences* mPreferences = nullptr;
  kxTreePropertySheetQt* mSheet;
  kxString mNotFoundMessage;
  // What the last "Detect Installed" found, until its check has answered.
  kxString mDetectedPath;
  cQTimerImpl* mCheckProbe = nullptr;
  cQTimerImpl* mSearchProbe = nullptr;
  std::vector<QButtonGroup*> mButtonGroups;
};
