#include "kxMarkUsageCounter.h"

#include "kxException.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"

void kxMarkUsageCounter(const kxString& name)
{
  try
  {
    kxUsageDataStore::GetEventRegistry()->SetCounter(name, 1);
  }
  catch (const kxException&)
  {
  }
}
