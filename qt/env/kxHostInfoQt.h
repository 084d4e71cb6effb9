#pragma once

#include "kxHostInfo.h"

class kxHostInfoQt : public kxHostInfo
{
public:
  kxString GetLocalHostName() override;
};
