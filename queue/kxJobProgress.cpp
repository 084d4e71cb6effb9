#include "kxJobProgress.h"

#include <algorithm>

kxJobProgress::kxJobProgress(uint32_t percent)
  : mProgress(static_cast<uint8_t>(std::min<uint32_t>(percent, 100)))
{
}

uint8_t kxJobProgress::GetProgress() const
{
  return mProgress;
}
