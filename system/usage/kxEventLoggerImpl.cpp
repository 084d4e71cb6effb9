/*
 * Defines the hook interface's defaulted virtual destructor outside the class.
 */
#include "kxEventLoggerImpl.h"

kxEventLoggerImpl::~kxEventLoggerImpl() = default;
