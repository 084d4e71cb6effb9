#pragma once

#include <atomic>

#include "kxException.h"
#include "kxTestGate.h"

// Lets a task go on only once `count` tasks have arrived, which proves that
// they ran at the same time. Throws when the others do not come.
class kxTestRendezvous
{
public:
  explicit kxTestRendezvous(int count) : mCount(count) {}

  void Arrive()
  {
    if (++mArrived == mCount)
      mAllArrived.Open();
    if (!mAllArrived.Wait())
      throw kxException("kxTimeout", "the other tasks never came");
  }

private:
  const int mCount;
  std::atomic<int> mArrived{0};
  kxTestGate mAllArrived;
};
