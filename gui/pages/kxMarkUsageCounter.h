#pragma once

#include "kxString.h"

// Sets the persistent usage counter `name` to 1. Before the usage-data store
// is set up there is nowhere to count, and the mark is dropped.
void kxMarkUsageCounter(const kxString& name);
