#pragma once

#include <cstdint>

#include "kxString.h"

// Receiver of the diagnostic logger's lines. The logger does not own sinks:
// whoever installs one keeps it alive while the logger may call it.
class kxLogSink
{
public:
  // One finished line, line feed included, on the logging thread and outside
  // the logger's lock. What it throws reaches the caller of kxLogger::Log.
  virtual void Write(int32_t level, const kxString& line) = 0;
  virtual ~kxLogSink() = default;
};
