#pragma once

#include "kxString.h"

// Whether a file or folder stands at `path`; an empty path, and an error on
// the way such as an unreadable folder, count as missing.
bool kxIsExistingFile(const kxString& path);
