#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QApplication>
#include <QColor>
#include <QPalette>

#include "kxSectionContainer.h"
#include "kxStringTools.h"
#include "kxVoximaFileConverterApplication.h"

class kxCommandLine;
class kxEventLoggerBase;
class kxPreferences;
class kxStoppableThreadQt;
class kxVoximaFileConverterMainWindowQt;

// The program's one Qt application object and, at the same time, its
// application core. The constructor is the start-up, the destructor the
// shutdown; in between it carries the core's hooks to the main window and
// runs the dialogs the window asks for.
//
// A request to end the program made during start-up (help, version, a bad
// command line, a declined first run) is remembered; the start-up then goes
// no further, the window is never shown and the event loop returns at once
// with the requested exit code.
class kxVoximaFileConverterApplicationQt : public QApplication, public kxVoximaFileConverterApplication
{
public:
  kxVoximaFileConverterApplicationQt(int& argc, char** argv);
  ~kxVoximaFileConverterApplicationQt() override;

  // The event loop, or at once the exit code of an end request made during
  // start-up.
  int Run();

  // Core hooks.
  void UpdateUserInterface() override;
  uint64_t ListFiles(uint64_t kept) override;
  void OnPreferencesChanged() override;
  void DisplayErrorMessage(const kxString& message, const kxString& title) override;
  void ShowNotice(const kxString& text) override;
  void ShowModal() override;
  void HideModal() override;

  // Operations for the main window.
  void ApplyStyleSheet();
  void ShowAbout();
  void SelectInputFiles();
  void SelectOutputFolder();
  bool AddInputFiles(const kxStringList& paths);
  bool CanAddDroppedFile(const kxString& path);
  bool CanAcceptDragMove();
  void ShowPreferences(const kxString& pageTitle);
  void ShowConverterPreferences();
  bool OnOutputFolderChanged();
  void OpenOutputFolder();
  // The voxel-size dialog for the rows that a voxel size can make
  // convertible; nothing when there is none.
  void EditVoxelSizes(const std::vector<uint64_t>& rows);
  // AddFiles with the window's controls locked while it pumps events.
  void AddFilesLocked(const kxStringList& paths);
  // Lists the command line's inputs; one that cannot be looked at is a red
  // row that says why in the system's words.
  void AddCommandLineInputs(const kxCommandLine& commandLine);

  // Start-up and shutdown steps.
  kxSectionContainer LoadPreferences();
  void InitPreferences();
  void StorePreferences();
  void CheckSelfRegistration();
  // The command line; help, version and errors print their text and
  // request the end of the program.
  kxCommandLine ParseCommandLine(int argc, char** argv);
  void StartUploadThreads();
  void StopUploadThreads();
  // Shows the main window and paints it before returning.
  void ShowMainWindow();

  // DataBlockCaching/DataCacheSize in MB for a physical memory of `megabytes`.
  static uint32_t ComputeDataCacheSize(uint32_t megabytes);

  kxVoximaFileConverterMainWindowQt* GetMainWindow() const;
  const QColor& GetSuccessColor() const;

private:
  void RequestEnd(int exitCode);
  bool RunStartupDialog();
  // What the preference dialogs edit: the current values under the forced
  // settings.
  std::shared_ptr<kxPreferences> MakePreferencesView();
  // The platform's palette with the link and disabled-text colours of a
  // dark or a light theme.
  QPalette MakeThemePalette(bool dark);
  // Creates the thread through `create`, when one is installed, and starts it.
  void StartThread(const std::function<kxStoppableThreadQt*(QObject*)>& create,
                   kxStoppableThreadQt*& thread);
  void StopThread(kxStoppableThreadQt*& thread);
  // Runs one step of the shutdown; a failure is logged and the shutdown goes on.
  static void RunShutdownStep(const char* name, const std::function<void()>& step) noexcept;

  QColor mSuccessColor;
  QColor mFailureColor;
  // The platform's palette, kept before a theme first changes it.
  std::optional<QPalette> mPlatformPalette;
  std::unique_ptr<kxEventLoggerBase> mEventLogger;
  kxVoximaFileConverterMainWindowQt* mMainWindow = nullptr;
  kxStoppableThreadQt* mCrashReportUploader = nullptr;
  kxStoppableThreadQt* mUsageDataUploader = nullptr;
  bool mEndRequested = false;
  int mRequestedExitCode = 0;
  bool mHelpLoadingStarted = false;
  bool mUsageDataStarted = false;
  // Only a window the user saw has a geometry worth keeping.
  bool mMainWindowShown = false;
};
