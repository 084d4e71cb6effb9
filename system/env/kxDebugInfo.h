#pragma once

#include <cstdint>
#include <memory>
#include <streambuf>

#include "kxColorRGB.h"
#include "kxEnvImpl.h"
#include "kxString.h"

// The debug panel's model: decides which diagnostic texts are shown and in
// which colour (standard output green, debug messages red, traces blue by
// level), owns the redirection of standard output, and keeps twelve debug
// buttons with their actions. The base shows nothing; the toolkit's window
// derives from it. Tracing starts on when the environment variable KX_TRACE
// exists, with its value as the trace level. One panel per process, made by
// the environment's factory and owned by the environment.
//
// Any thread may call the operations; the flags and buttons take no lock,
// and standard output is switched only from the GUI thread.
class kxDebugInfo
{
public:
  static constexpr uint32_t kNumberOfDebugButtons = 12;

  kxDebugInfo();
  kxDebugInfo(const kxDebugInfo&) = delete;
  kxDebugInfo& operator=(const kxDebugInfo&) = delete;
  // Ends the redirection of standard output.
  virtual ~kxDebugInfo();

  // Shown, without line ends at either end, while standard output is shown.
  virtual void AppendStdOutput(const kxString& text);
  virtual void DebugMessage(const kxString& text);
  // Shown while tracing is on and `level` does not exceed the trace level.
  virtual void TraceMessage(int32_t level, const kxString& text);
  // An index of 12 or more is ignored.
  virtual void SetDebugButton(uint32_t index, const kxString& name, kxDebugArgumentAction action,
                              void* argument);
  virtual void SetDebugButton(uint32_t index, const kxString& name, kxDebugAction action);
  virtual void Show();
  virtual void Hide();
  virtual bool IsVisible();
  virtual void UpdateControls();
  virtual void AppendText(const kxString& text, const kxColorRGB& color);

  bool GetShowStdOutput() const;
  bool GetShowDebug() const;
  bool GetShowTrace() const;
  int32_t GetTraceLevel() const;
  uint32_t GetNumberOfDebugButtons() const;
  // "" outside the buttons.
  kxString GetDebugButtonName(uint32_t index) const;
  bool HasDebugAction(uint32_t index) const;
  // Switching on routes standard output into the panel; switching off
  // restores the earlier buffer.
  void SetShowStdOutput(bool show);
  void SetShowDebug(bool show);
  void SetShowTrace(bool show);
  void SetTraceLevel(int32_t level);
  void RunDebugAction(uint32_t index);

private:
  bool mShowStdOutput = false;
  bool mShowDebug = true;
  bool mShowTrace = false;
  kxColorRGB mStdOutputColor{0.0f, 0.6f, 0.0f};
  kxColorRGB mDebugColor{1.0f, 0.0f, 0.0f};
  kxColorRGB mTraceColor0{0.0f, 0.0f, 1.0f};
  kxColorRGB mTraceColor1{0.0f, 0.4f, 0.9f};
  kxColorRGB mTraceColorOther{0.0f, 0.6f, 0.8f};
  int32_t mTraceLevel = 0;
  kxString mButtonNames[kNumberOfDebugButtons];
  kxDebugAction mActions[kNumberOfDebugButtons] = {};
  kxDebugArgumentAction mArgumentActions[kNumberOfDebugButtons] = {};
  void* mArguments[kNumberOfDebugButtons] = {};
  // The output std::cout had before it was shown here.
  std::streambuf* mSavedStdOutput = nullptr;
  std::unique_ptr<std::streambuf> mStreamBuf;
};
