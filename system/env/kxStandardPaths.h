#pragma once

#include <cstdint>

#include "kxString.h"

// The user's standard folders. Made by the environment factory and deleted by
// the caller after use.
class kxStandardPaths
{
public:
  // The kinds of folder, numbered as the toolkit numbers its standard
  // locations.
  enum cKind : uint32_t
  {
    Desktop = 0,
    Documents = 1,
    Fonts = 2,
    Applications = 3,
    Music = 4,
    Movies = 5,
    Pictures = 6,
    Temporary = 7,
    Home = 8,
    ApplicationData = 9,
    Cache = 10
  };

  virtual ~kxStandardPaths();

  // The writable folder of `kind`, ending with a separator, whether it exists
  // yet or not; a kind outside 1 to 10 means the desktop. Throws nothing.
  virtual kxString GetPath(uint32_t kind) = 0;
};
