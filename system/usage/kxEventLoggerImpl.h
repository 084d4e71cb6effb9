#pragma once

#include "kxString.h"

// The application's part of the usage-event log: what names the application
// and where the usage files go.
class kxEventLoggerImpl
{
public:
  virtual ~kxEventLoggerImpl();

  // The text of the log's "application=" line.
  virtual kxString GetApplicationName() = 0;
  // The folder of the usage files; "" chooses the temporary folder.
  virtual kxString GetLogPath() = 0;
};
