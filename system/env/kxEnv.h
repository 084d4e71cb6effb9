#pragma once

#include <cstdint>

#include "kxEnvImpl.h"
#include "kxString.h"

// Static facade through which the toolkit-neutral code reaches the desktop.
// Every operation forwards to the one kxEnvImpl installed at start-up and
// returns its result unchanged; with none installed it throws
// kxNotSupportedException "kxEnv::<operation>: No Implementation found.".
// Any thread may call it; operations that open windows belong to the GUI
// thread. See kxEnvImpl for what each operation does.
class kxEnv
{
public:
  kxEnv() = delete;

  // Installs `impl` for the rest of the process, on the GUI thread before
  // other threads start. The facade does not own it. Installing the same
  // pointer again is silent; a different one is refused with a line on the
  // standard error stream and the first stays.
  static void SetEnvImpl(kxEnvImpl* impl);
  // 2^-23; needs no implementation.
  static float GetFloatEpsilon();

  static kxEnvFactory* GetFactory();
  static void SetFactory(kxEnvFactory* factory);
  static void SetFactoryNoMovieWriter(kxEnvFactory* factory);
  static void ProgressShow();
  static void ProgressHide();
  static bool ProgressIsVisible();
  static void BusyStart(const kxString& text);
  static void BusyStop();
  static void DisplayError(const kxString& message, const kxString& title);
  static void DisplayDelayedError(const kxString& message, const kxString& title);
  static bool DisplayQuestion(const kxString& message, const kxString& title);
  static bool DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                      const kxString& section, const kxString& key,
                                      kxSectionContainer& container, const kxString& title);
  static int32_t DisplayQuestionWithCancel(const kxString& message, const kxString& title);
  static void DisplayWarning(const kxString& message, const kxString& title);
  static bool DisplayPreCrashWarning(int32_t warningId, uint64_t value);
  static void DisplayInformation(const kxString& message, const kxString& title);
  static bool DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                         bool checked, const kxString& title);
  // Without an implementation the failure text also carries the message
  // that was not shown: "...found.\nMessage: " + text.
  static void DebugMessage(const kxString& text);
  static void DebugButton(uint32_t index, const kxString& label, kxDebugArgumentAction action,
                          void* context);
  static void DebugButton(uint32_t index, const kxString& label, kxDebugAction action);
  static void TraceMessage(int32_t level, const kxString& text);
  static kxDlgEditBox* CreateDlgEditBox(const kxString& title, int32_t rows);
  static kxDlgSelectBox* CreateDlgSelectBox(const kxString& title);
  static void* GetFileReaderFactory();
  static void* GetFileWriterFactory();
  static void* GetFileWriterMovieFactory();
  static kxDebugInfo* GetDebugInfo();
  static kxProgressDisplay* GetProgressDisplay();
  static void SuspendProgress();
  static void ResumeProgress();
  static void PlayAnimationFile(const kxString& path);
  static bool OpenHtmlFile(const kxString& name);
  static void WriteDebugFile(const kxString& path, const kxString& text, bool append);
  static void Sleep(int32_t milliseconds);
};
