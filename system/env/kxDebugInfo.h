#pragma once

#include <cstdint>

#include "kxString.h"

// The toolkit's debug panel, as the environment uses it. Made by the
// environment's factory and owned by the environment.
class kxDebugInfo
{
public:
  virtual ~kxDebugInfo();

  // Shown while tracing is on and `level` does not exceed the panel's trace
  // level.
  virtual void TraceMessage(int32_t level, const kxString& text) = 0;
};
