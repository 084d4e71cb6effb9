#pragma once

#include "kxEnvImpl.h"

// The program's environment: keeps the objects that the toolkit's factory
// makes (progress display, debug panel, reader and writer factories), makes
// a busy display per busy phase and a message box per message, nests
// suspensions of the progress display, finds and opens help documents and
// writes debug files. Everything that shows a window comes from the factory.
//
// All state is process-wide and shared by every instance; the program uses
// the one of Instance. Until a factory is set, the operations that need one
// do nothing and questions end as declined.
//
// Threads: the factory is set once on the GUI thread before other threads
// start. The busy displays are windows and belong to the GUI thread. The
// progress suspensions may come from any thread; one mutex serialises them.
class kxEnvImplBase : public kxEnvImpl
{
public:
  // The one instance, made on first use and never deleted.
  static kxEnvImplBase* Instance();

  kxEnvImplBase();
  // Deletes the debug panel; the rest of the state stays.
  ~kxEnvImplBase() override;

  kxEnvFactory* GetFactory() override;
  // The first factory stays for the run; a null one sets nothing.
  void SetFactory(kxEnvFactory* factory) override;
  // Also makes the factory's progress display the current one of the calling
  // thread.
  void SetFactoryNoMovieWriter(kxEnvFactory* factory) override;

  void ProgressShow() override;
  void ProgressHide() override;
  bool ProgressIsVisible() override;

  // A stop without a running busy display does nothing.
  void BusyStart(const kxString& text) override;
  void BusyStop() override;

  void DisplayError(const kxString& message, const kxString& title) override;
  void DisplayDelayedError(const kxString& message, const kxString& title) override;
  bool DisplayQuestion(const kxString& message, const kxString& title) override;
  bool DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                               const kxString& section, const kxString& key,
                               kxSectionContainer& container, const kxString& title) override;
  int32_t DisplayQuestionWithCancel(const kxString& message, const kxString& title) override;
  void DisplayWarning(const kxString& message, const kxString& title) override;
  bool DisplayPreCrashWarning(int32_t warningId, uint64_t value) override;
  void DisplayInformation(const kxString& message, const kxString& title) override;
  bool DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText, bool checked,
                                  const kxString& title) override;

  // Debug messages and buttons have no place here; traces go to the debug
  // panel when there is one.
  void DebugMessage(const kxString& text) override;
  void DebugButton(uint32_t index, const kxString& label, kxDebugArgumentAction action,
                   void* context) override;
  void DebugButton(uint32_t index, const kxString& label, kxDebugAction action) override;
  void TraceMessage(int32_t level, const kxString& text) override;

  // Null before a factory is set.
  kxDlgEditBox* CreateDlgEditBox(const kxString& title, int32_t rows) override;
  kxDlgSelectBox* CreateDlgSelectBox(const kxString& title) override;

  void* GetFileReaderFactory() override;
  void* GetFileWriterFactory() override;
  void* GetFileWriterMovieFactory() override;
  kxDebugInfo* GetDebugInfo() override;
  kxProgressDisplay* GetProgressDisplay() override;

  // A resumption without a suspension does nothing.
  void SuspendProgress() override;
  void ResumeProgress() override;

  // Hands the file to the desktop as a "file:" URL; failures are silent.
  void PlayAnimationFile(const kxString& path) override;
  // Opens the document FindHtmlFile finds with the desktop's program and
  // records a usage event. When there is none, the user is told "Unable to
  // show "name""; when no program opened it, the user is told its path.
  // True only when it was opened.
  bool OpenHtmlFile(const kxString& name) override;
  // The path of the document in the resources folder, else in the
  // installation folder; "" when neither holds it or there is no resources
  // folder.
  static kxString FindHtmlFile(const kxString& name);
  // Failures are silent.
  void WriteDebugFile(const kxString& path, const kxString& text, bool append) override;
  void Sleep(int32_t milliseconds) override;
};
