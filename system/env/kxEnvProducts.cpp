/*
 * Makes objects through the current environment's factory and turns a missing factory or a null
 * product into an exception, so callers never receive a null pointer.
 */
#include "kxEnvProducts.h"

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxNotSupportedException.h"
#include "kxStandardPaths.h"
#include "kxSysInfo.h"

namespace
{
// The member pointer selects the factory method, so both products share one check.
template <class T>
std::unique_ptr<T> CreateProduct(T* (kxEnvFactory::*create)(), const char* failure)
{
  kxEnvFactory* factory = kxEnv::GetFactory();
  // Owned from the moment it is made; a missing factory and an empty result both end as null and
  // raise the same message.
  std::unique_ptr<T> product(factory ? (factory->*create)() : nullptr);
  if (!product)
    throw kxNotSupportedException(failure);
  return product;
}
} // namespace

std::unique_ptr<kxSysInfo> kxCreateSysInfo()
{
  return CreateProduct(&kxEnvFactory::CreateSysInfo, "kxCreateSysInfo: No system information available.");
}

std::unique_ptr<kxStandardPaths> kxCreateStandardPaths()
{
  return CreateProduct(&kxEnvFactory::CreateStandardPaths,
                       "kxCreateStandardPaths: No standard paths available.");
}
