#include "kxEnvProducts.h"

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxException.h"
#include "kxSysInfo.h"

std::unique_ptr<kxSysInfo> kxCreateSysInfo()
{
  kxEnvFactory* factory = kxEnv::GetFactory();
  std::unique_ptr<kxSysInfo> info(factory ? factory->CreateSysInfo() : nullptr);
  if (!info)
    throw kxException("kxException", "kxCreateSysInfo: No system information available.");
  return info;
}
