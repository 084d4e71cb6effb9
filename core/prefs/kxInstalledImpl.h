#pragma once

#include <atomic>
#include <iostream>

#include "kxNotSupportedException.h"
#include "kxString.h"

// The one process-wide object behind a static facade or a model. A slot is
// filled in one of two ways and never both:
// - a facade Installs an object it does not own and Gets it, or fails;
// - a model Replaces its object and owns it: the previous one is deleted, and
//   Find gives null when none is there.
// It is filled on the GUI thread before other threads start and only read
// afterwards, so reads take no lock; the atomic keeps them well-defined all
// the same. Nothing is deleted at exit: the owner of an owned object deletes
// it with Replace(nullptr) while its toolkit still runs.
template <class T>
class kxInstalledImpl
{
public:
  // `facade` starts every failure text ("kxEnv::"); `installer` names the
  // installing operation in the refusal line.
  constexpr kxInstalledImpl(const char* facade, const char* installer)
    : mFacade(facade), mInstaller(installer)
  {
  }
  // An owned slot, which reports no failures.
  constexpr kxInstalledImpl() : kxInstalledImpl("", "") {}

  kxInstalledImpl(const kxInstalledImpl&) = delete;
  kxInstalledImpl& operator=(const kxInstalledImpl&) = delete;

  // The first pointer stays for the rest of the process (a null one installs
  // nothing); a different one later is refused with a line on stderr.
  void Install(T* impl)
  {
    T* installed = nullptr;
    if (mImpl.compare_exchange_strong(installed, impl) || installed == impl)
      return;
    std::cerr << mInstaller << '(' << static_cast<const void*>(impl) << "): trying to set different impl"
              << std::endl;
  }

  // Throws kxNotSupportedException naming `operation` when nothing is
  // installed.
  T& Get(const char* operation) const
  {
    T* impl = mImpl.load(std::memory_order_acquire);
    if (!impl)
      throw kxNotSupportedException(mFacade + kxString(operation) + ": No Implementation found.");
    return *impl;
  }

  // Stores `impl` and deletes the object it replaces, unless that is `impl`
  // itself.
  void Replace(T* impl)
  {
    T* previous = mImpl.exchange(impl);
    if (previous != impl)
      delete previous;
  }

  T* Find() const { return mImpl.load(std::memory_order_acquire); }

private:
  std::atomic<T*> mImpl{nullptr};
  const char* mFacade;
  const char* mInstaller;
};
