/*
 * Defines the counter interface's defaulted virtual destructor outside the class.
 */
#include "kxUsageDataEventRegistry.h"

kxUsageDataEventRegistry::~kxUsageDataEventRegistry() = default;
