#pragma once

#include <cstdint>

#include "kxString.h"

class kxSectionContainer;

// The toolkit's message boxes. One object serves one message and is deleted
// afterwards. The operations behave as those of the same name in kxEnvImpl.
class kxInfoDisplayImpl
{
public:
  virtual ~kxInfoDisplayImpl();

  virtual void DisplayError(const kxString& message, const kxString& title) = 0;
  virtual void DisplayDelayedError(const kxString& message, const kxString& title) = 0;
  virtual bool DisplayQuestion(const kxString& message, const kxString& title) = 0;
  virtual bool DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                                       const kxString& section, const kxString& key,
                                       kxSectionContainer& container, const kxString& title) = 0;
  virtual int32_t DisplayQuestionWithCancel(const kxString& message, const kxString& title) = 0;
  virtual void DisplayWarning(const kxString& message, const kxString& title) = 0;
  virtual bool DisplayPreCrashWarning(int32_t warningId, uint64_t value) = 0;
  virtual void DisplayInformation(const kxString& message, const kxString& title) = 0;
  virtual bool DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText,
                                          bool checked, const kxString& title) = 0;
};
