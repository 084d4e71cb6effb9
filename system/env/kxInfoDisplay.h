#pragma once

#include <cstdint>
#include <memory>

#include "kxString.h"

class kxInfoDisplayImpl;
class kxSectionContainer;

// One message box of the toolkit: made for one message and deleted after
// it. The operations are those of kxEnvImpl. When the environment has no
// factory yet, or its factory makes no message box, nothing is shown and
// every question ends as if the user had declined it.
class kxInfoDisplay
{
public:
  // Asks the environment's factory for the toolkit's message box; throws
  // kxNotSupportedException when no environment is installed.
  kxInfoDisplay();
  kxInfoDisplay(const kxInfoDisplay&) = delete;
  kxInfoDisplay& operator=(const kxInfoDisplay&) = delete;
  virtual ~kxInfoDisplay();

  virtual void DisplayError(const kxString& message, const kxString& title);
  virtual void DisplayDelayedError(const kxString& message, const kxString& title);
  // False without a message box.
  virtual bool DisplayQuestion(const kxString& message, const kxString& title);
  // False without a message box; the container stays untouched.
  virtual bool DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                       const kxString& section, const kxString& key,
                                       kxSectionContainer& container, const kxString& title);
  // 2 (Cancel) without a message box.
  virtual int32_t DisplayQuestionWithCancel(const kxString& message, const kxString& title);
  virtual void DisplayWarning(const kxString& message, const kxString& title);
  // False (do not go on) without a message box.
  virtual bool DisplayPreCrashWarning(int32_t warningId, uint64_t value);
  virtual void DisplayInformation(const kxString& message, const kxString& title);
  // `checked` unchanged without a message box.
  virtual bool DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                          bool checked, const kxString& title);

private:
  std::unique_ptr<kxInfoDisplayImpl> mImpl;
};
