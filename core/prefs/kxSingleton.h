#pragma once

#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>

#include "kxSingletonManager.h"

// Get-or-create of a process-wide singleton under `key` (its class name).
// The creator runs under the registry's mutex, so it must not itself get a
// singleton. Registered objects are never destroyed.
template <class T>
T* kxGetSingleton(const std::string& key, const std::function<T*()>& creator)
{
  std::lock_guard<std::mutex> lock(kxSingletonManager::mMutex);
  auto& singletons = kxSingletonManager::GetSingletons();
  auto found = singletons.find(key);
  if (found != singletons.end())
    return static_cast<T*>(found->second);
  if (!creator)
    throw std::bad_function_call();
  T* created = creator();
  singletons.emplace(key, created);
  return created;
}
