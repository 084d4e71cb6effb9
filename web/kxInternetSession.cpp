#include "kxInternetSession.h"

#include <atomic>

namespace
{
std::atomic<kxInternetSession::cFactory> gFactory{nullptr};
}

kxInternetSession::~kxInternetSession() = default;

kxInternetSession* kxInternetSession::Create()
{
  const cFactory factory = gFactory.load();
  return factory ? factory() : nullptr;
}

void kxInternetSession::SetFactory(cFactory factory)
{
  gFactory.store(factory);
}
