/*
 * Gives the abstract standard-folders interface its out-of-line virtual destructor.
 */
#include "kxStandardPaths.h"

kxStandardPaths::~kxStandardPaths() = default;
