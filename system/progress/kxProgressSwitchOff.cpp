#include "kxProgressSwitchOff.h"

#include <cstdint>

#include "kxProgressDisplay.h"

namespace
{
// Per thread, like the display it counts for: a process-wide count would let
// one thread's open scope keep another thread's display off for good.
thread_local uint64_t kxSwitchOffNesting = 0;

void SetCurrentEnabled(bool enabled)
{
  if (kxProgressDisplay* display = kxProgress::GetCurrentDisplay())
    display->SetEnabled(enabled);
}
} // namespace

kxProgressSwitchOff::kxProgressSwitchOff()
{
  SetCurrentEnabled(false);
  ++kxSwitchOffNesting;
}

kxProgressSwitchOff::~kxProgressSwitchOff()
{
  if (kxSwitchOffNesting == 0)
    return;
  if (--kxSwitchOffNesting == 0)
    SetCurrentEnabled(true);
}
