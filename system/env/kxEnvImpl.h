#pragma once

#include <cstdint>

#include "kxString.h"

class kxDebugInfo;
class kxDlgEditBox;
class kxDlgSelectBox;
class kxEnvFactory;
class kxProgressDisplay;
class kxSectionContainer;

// Actions that code attaches to the debug panel's buttons: one that is given
// the context it was registered with, and one without.
using kxDebugArgumentAction = void (*)(void* context);
using kxDebugAction = void (*)();

// Everything the toolkit-neutral code needs of the desktop, reached through
// the kxEnv facade. Titles are window captions, messages the body text; all
// texts are UTF-8. The conversion-queue library calls it from its threads.
class kxEnvImpl
{
public:
  virtual ~kxEnvImpl();

  // Null until SetFactory.
  virtual kxEnvFactory* GetFactory() = 0;
  virtual void SetFactory(kxEnvFactory* factory) = 0;
  // As SetFactory without taking the factory's movie-writer factory.
  virtual void SetFactoryNoMovieWriter(kxEnvFactory* factory) = 0;

  // The environment's one progress display.
  virtual void ProgressShow() = 0;
  virtual void ProgressHide() = 0;
  virtual bool ProgressIsVisible() = 0;

  // Nest: every stop ends the newest busy indication still running.
  virtual void BusyStart(const kxString& text) = 0;
  virtual void BusyStop() = 0;

  // Modal boxes with one OK button.
  virtual void DisplayError(const kxString& message, const kxString& title) = 0;
  // Returns at once; the box opens shortly afterwards from the event loop.
  virtual void DisplayDelayedError(const kxString& message, const kxString& title) = 0;
  // Yes and No, Yes preselected; true for Yes.
  virtual bool DisplayQuestion(const kxString& message, const kxString& title) = 0;
  // OK and Cancel and one check box. On OK the check state is written as
  // "true" or "false" to the existing `section` of `container` and the
  // result is true; on Cancel the container is untouched.
  virtual bool DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                       const kxString& section, const kxString& key,
                                       kxSectionContainer& container, const kxString& title) = 0;
  // Yes, No and Cancel, Yes preselected: 0 Yes, 1 No, 2 Cancel or closed.
  virtual int32_t DisplayQuestionWithCancel(const kxString& message, const kxString& title) = 0;
  virtual void DisplayWarning(const kxString& message, const kxString& title) = 0;
  // True to go on; shows nothing while the warning is off or `value` is
  // within its limit.
  virtual bool DisplayPreCrashWarning(int32_t warningId, uint64_t value) = 0;
  virtual void DisplayInformation(const kxString& message, const kxString& title) = 0;
  // Returns the check state in which the user left the box.
  virtual bool DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                          bool checked, const kxString& title) = 0;

  // Output to the debug panel, when there is one.
  virtual void DebugMessage(const kxString& text) = 0;
  virtual void DebugButton(uint32_t index, const kxString& label, kxDebugArgumentAction action,
                           void* context) = 0;
  virtual void DebugButton(uint32_t index, const kxString& label, kxDebugAction action) = 0;
  // Meant to show only while tracing is on and `level` does not exceed the
  // panel's trace level.
  virtual void TraceMessage(int32_t level, const kxString& text) = 0;

  // Generic input dialogs, owned by the caller.
  virtual kxDlgEditBox* CreateDlgEditBox(const kxString& title, int32_t rows) = 0;
  virtual kxDlgSelectBox* CreateDlgSelectBox(const kxString& title) = 0;

  // Opaque factories of the reader and writer libraries; may be null.
  virtual void* GetFileReaderFactory() = 0;
  virtual void* GetFileWriterFactory() = 0;
  virtual void* GetFileWriterMovieFactory() = 0;
  // Null when there is no debug panel.
  virtual kxDebugInfo* GetDebugInfo() = 0;
  virtual kxProgressDisplay* GetProgressDisplay() = 0;

  // Nest: the first suspension hides the progress display, the last
  // resumption shows it again when it was visible before the first.
  virtual void SuspendProgress() = 0;
  virtual void ResumeProgress() = 0;

  // Opens the file with the program the desktop associates with it.
  virtual void PlayAnimationFile(const kxString& path) = 0;
  // Shows a local help document; false, after telling the user, when it
  // does not exist.
  virtual bool OpenHtmlFile(const kxString& name) = 0;
  // Writes the text and a line end, appending or replacing.
  virtual void WriteDebugFile(const kxString& path, const kxString& text, bool append) = 0;
  virtual void Sleep(int32_t milliseconds) = 0;
};
