#pragma once

#include <cstdint>
#include <vector>

#include "kxString.h"

class kxProgressDisplay;

// One scoped step of a long operation, reported on the calling thread's
// current display without knowing who shows it. With no current display, or
// a switched-off one, every operation of the object is silent. The level it
// opens is closed again when the object goes out of scope, also when
// kxInterruptedException or another error leaves the scope.
class kxProgress
{
public:
  kxProgress(uint64_t steps, const kxString& name, bool cancelable);
  // One step per weight, each counting by its weight.
  kxProgress(const std::vector<uint64_t>& weights, const kxString& name, bool cancelable);
  kxProgress(const kxProgress&) = delete;
  kxProgress& operator=(const kxProgress&) = delete;
  ~kxProgress();

  // Throws kxInterruptedException when the user cancelled a cancelable step.
  void Increment(uint64_t steps);
  void SetText(const kxString& name);
  // Whether the user cancelled the run this step belongs to, also before a
  // refresh has thrown it.
  bool IsCancelled() const;

  // The current display is per thread and not owned: nothing deletes it when
  // the thread ends or the display is replaced. Null in a new thread.
  static kxProgressDisplay* GetCurrentDisplay();
  // Returns the calling thread's current display afterwards.
  static kxProgressDisplay* SetCurrentDisplay(kxProgressDisplay* display);

private:
  // The display this step opened a level on; null when it opened none.
  kxProgressDisplay* mDisplay = nullptr;
};
