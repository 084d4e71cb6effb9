#pragma once

#include "kxString.h"

// Facts about this machine on the network. Made by the environment factory
// and owned by the caller.
class kxHostInfo
{
public:
  virtual ~kxHostInfo();

  virtual kxString GetLocalHostName() = 0;
};
