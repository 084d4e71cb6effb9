#pragma once

#include "kxEventLoggerImpl.h"

// The program's hook of the usage-event log: the full version text names the
// application, and the preference DataCollection/UsageDataLogPath the folder.
class kxEventLoggerBase : public kxEventLoggerImpl
{
public:
  kxString GetApplicationName() override;
  // "" when the live preferences hold no such key.
  kxString GetLogPath() override;
};
