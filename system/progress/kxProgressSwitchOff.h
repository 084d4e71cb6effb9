#pragma once

#include "kxProgress.h"

// Switches the calling thread's current display off for its lifetime, so that
// kxProgress objects made meanwhile report nothing. Scopes nest: the display
// is switched on again when the outermost scope of the thread ends. Without a
// current display there is nothing to switch.
class kxProgressSwitchOff
{
public:
  kxProgressSwitchOff();
  kxProgressSwitchOff(const kxProgressSwitchOff&) = delete;
  kxProgressSwitchOff& operator=(const kxProgressSwitchOff&) = delete;
  ~kxProgressSwitchOff();
};
