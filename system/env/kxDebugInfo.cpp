#include "kxDebugInfo.h"

kxDebugInfo::~kxDebugInfo() = default;
