/*
 * Gives the abstract message-box interface its out-of-line virtual destructor.
 */
#include "kxInfoDisplayImpl.h"

kxInfoDisplayImpl::~kxInfoDisplayImpl() = default;
