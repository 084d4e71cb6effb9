#pragma once

#include <cstdint>

#include "kxString.h"

// Usage counters kept across runs of the program.
class kxUsageDataEventRegistry
{
public:
  virtual ~kxUsageDataEventRegistry();

  // 0 for a name that was never set.
  virtual int32_t GetCounter(const kxString& name) = 0;
  virtual void SetCounter(const kxString& name, int32_t value) = 0;
  // Reads the stored counters; a counter already held stays unless stored.
  virtual void Load() = 0;
  // Stores every counter.
  virtual void Save() = 0;
};
