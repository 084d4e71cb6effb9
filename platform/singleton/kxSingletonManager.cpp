#include "kxSingletonManager.h"

std::mutex kxSingletonManager::mMutex;

std::map<std::string, void*>& kxSingletonManager::GetSingletons()
{
  // Never destroyed: singletons outlive every static destructor of the process.
  static auto* singletons = new std::map<std::string, void*>();
  return *singletons;
}
