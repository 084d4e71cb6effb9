/*
 * Holds a text that one run of a probe replaces, either on a thread of its own or inside a waiting
 * Get. mStarted keeps the two from both running it, and Run swaps in a whole new string.
 */
#include "kxStringAsync.h"

kxStringAsync::kxStringAsync(const kxString& initialText, cProbe probe)
  : mText(std::make_shared<const kxString>(initialText)), mProbe(std::move(probe)),
    mCancel(std::make_shared<std::atomic<bool>>(false))
{
}

kxStringAsync::~kxStringAsync()
{
  mCancel->store(true);
  if (mThread.joinable())
    mThread.join();
}

void kxStringAsync::Start()
{
  if (mStarted)
    return;
  mStarted = true;
  mThread = std::thread([this] { Run(); });
}

kxString kxStringAsync::Get(bool wait)
{
  if (wait)
  {
    if (!mStarted)
    {
      mStarted = true;
      Run();
    }
    else if (mThread.joinable())
    {
      mThread.join();
    }
  }
  return *std::atomic_load(&mText);
}

void kxStringAsync::Run()
{
  kxString result;
  try
  {
    result = mProbe(mCancel);
  }
  catch (...)
  {
    // A probe that fails has found nothing.
  }
  // After a failed probe this stores the empty result, so the initial text is replaced too.
  std::atomic_store(&mText, std::make_shared<const kxString>(std::move(result)));
}
