#include "kxProgress.h"

#include "kxProgressDisplay.h"

namespace
{
kxProgressDisplay*& CurrentDisplay()
{
  static thread_local kxProgressDisplay* display = nullptr;
  return display;
}

// The display to open a level on, or null when progress is silent.
kxProgressDisplay* GetActiveDisplay()
{
  kxProgressDisplay* display = CurrentDisplay();
  return display && display->IsEnabled() ? display : nullptr;
}
} // namespace

kxProgress::kxProgress(uint64_t steps, const kxString& name, bool cancelable)
{
  if (kxProgressDisplay* display = GetActiveDisplay())
  {
    display->Start(steps, name, cancelable);
    mDisplay = display;
  }
}

kxProgress::kxProgress(const std::vector<uint64_t>& weights, const kxString& name, bool cancelable)
{
  if (kxProgressDisplay* display = GetActiveDisplay())
  {
    display->Start(weights, name, cancelable);
    mDisplay = display;
  }
}

kxProgress::~kxProgress()
{
  if (!mDisplay)
    return;
  try
  {
    mDisplay->Stop();
  }
  catch (...)
  {
    // An observer failing at the end of a step must not end the program,
    // which it would while an exception is already unwinding this scope.
  }
}

void kxProgress::Increment(uint64_t steps)
{
  if (mDisplay)
    mDisplay->Increment(steps);
}

void kxProgress::SetText(const kxString& name)
{
  if (mDisplay)
    mDisplay->SetText(name);
}

bool kxProgress::IsCancelled() const
{
  return mDisplay && mDisplay->IsCancelRequested();
}

kxProgressDisplay* kxProgress::GetCurrentDisplay()
{
  return CurrentDisplay();
}

kxProgressDisplay* kxProgress::SetCurrentDisplay(kxProgressDisplay* display)
{
  CurrentDisplay() = display;
  return CurrentDisplay();
}
