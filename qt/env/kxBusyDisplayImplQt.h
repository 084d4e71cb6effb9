#pragma once

#include "kxBusyDisplay.h"

class QDialog;
class QLabel;

// A small frameless modal window with a bold text, shown over the main
// window during one busy phase.
class kxBusyDisplayImplQt : public kxBusyDisplay
{
public:
  kxBusyDisplayImplQt();
  ~kxBusyDisplayImplQt() override;

  // Shows the window and lets it paint once.
  void Start(const kxString& text) override;
  void Stop() override;

private:
  QDialog* mDialog;
  QLabel* mLabel;
};
