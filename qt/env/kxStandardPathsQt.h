#pragma once

#include "kxStandardPaths.h"

// The toolkit's writable standard locations.
class kxStandardPathsQt : public kxStandardPaths
{
public:
  // A location the system does not have gives the separator alone.
  kxString GetPath(uint32_t kind) override;
};
