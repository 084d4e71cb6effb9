#pragma once

#include "kxString.h"

class QApplication;
class QWidget;

// Process-wide pointers to the application object and the main window, and
// the texts of the last delayed error. Set during start-up on the GUI thread
// and read there; nothing locks.
class kxApplicationQt
{
public:
  virtual ~kxApplicationQt();

  static void SetApplication(QApplication* application);
  static QApplication* GetApplication();
  // Parent of every dialog, message box and busy display; null before the
  // main window exists, which makes them top-level windows.
  static void SetMainWidget(QWidget* widget);
  static QWidget* GetMainWidget();

  static void SetDelayedErrorMessage(const kxString& message);
  static void SetDelayedErrorCaption(const kxString& caption);
  static const kxString& GetDelayedErrorMessage();
  static const kxString& GetDelayedErrorCaption();
};
