#pragma once

#include "kxException.h"
#include "kxUsageDataStore.h"

// Usage records of the core: usage data is best effort and never stops the
// work it describes, so a record the store refuses is dropped.

inline void kxRecordHost(const kxString& name, const kxUsageDataValue& value, int32_t policy)
{
  try
  {
    kxUsageDataStore::RecordHostValue(name, value, policy);
  }
  catch (const kxException&)
  {
  }
}

inline void kxRecordSession(const kxString& name, const kxUsageDataValue& value, int32_t policy)
{
  try
  {
    kxUsageDataStore::RecordSessionValue(name, value, policy);
  }
  catch (const kxException&)
  {
  }
}
