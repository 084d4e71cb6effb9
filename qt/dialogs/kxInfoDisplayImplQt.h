#pragma once

#include <QObject>

#include "kxInfoDisplayImpl.h"

// The desktop's message boxes, parented to the main window (top-level before
// it exists). Made for one message and deleted after it. Every box but the
// delayed error is modal and runs on the GUI thread.
class kxInfoDisplayImplQt : public QObject, public kxInfoDisplayImpl
{
  Q_OBJECT

public:
  void DisplayError(const kxString& message, const kxString& title) override;
  // Returns at once from any thread; the error is shown on the GUI thread
  // when its event loop next runs.
  void DisplayDelayedError(const kxString& message, const kxString& title) override;
  bool DisplayQuestion(const kxString& message, const kxString& title) override;
  // On OK stores the check box as "true" or "false" under the section, which
  // is created when missing.
  bool DisplayCheckBoxQuestion(const kxString& message, const kxString& checkBoxText,
                               const kxString& section, const kxString& key,
                               kxSectionContainer& container, const kxString& title) override;
  // 0 Yes, 1 No, 2 anything else.
  int32_t DisplayQuestionWithCancel(const kxString& message, const kxString& title) override;
  void DisplayWarning(const kxString& message, const kxString& title) override;
  // Asks only when the warning is shown and `value` exceeds its limit; OK
  // raises the limit to `value` for the rest of the run.
  bool DisplayPreCrashWarning(int32_t warningId, uint64_t value) override;
  void DisplayInformation(const kxString& message, const kxString& title) override;
  // The check box's state when the box closes, however it closes.
  bool DisplayCheckBoxInformation(const kxString& message, const kxString& checkBoxText, bool checked,
                                  const kxString& title) override;
};
