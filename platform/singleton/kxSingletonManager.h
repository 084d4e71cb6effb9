#pragma once

#include <functional>
#include <map>
#include <mutex>
#include <string>

template <class T>
T* kxGetSingleton(const std::string& key, const std::function<T*()>& creator);

// The process-wide registry of singletons, shared by every module loaded into
// the process. Only kxGetSingleton reaches it.
class kxSingletonManager
{
private:
  static std::map<std::string, void*>& GetSingletons();
  static std::mutex mMutex;

  template <class T>
  friend T* kxGetSingleton(const std::string& key, const std::function<T*()>& creator);
};
