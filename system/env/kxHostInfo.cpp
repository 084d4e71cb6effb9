/*
 * Gives the abstract host-facts interface its out-of-line virtual destructor.
 */
#include "kxHostInfo.h"

kxHostInfo::~kxHostInfo() = default;
