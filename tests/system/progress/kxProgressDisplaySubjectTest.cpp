/*
 * Checks that a progress display passes its run on to observers through separate subjects for
 * begin, end, idle and update. The observer writes the notifications into one string, so the tests
 * compare their order as well as the text and position at that moment. The last test covers how a
 * live display is found through the static GetInstance.
 */
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "kxInterruptedException.h"
#include "kxObserver.h"
#include "kxProgress.h"
#include "kxProgressDisplaySubject.h"

namespace
{
// Observes the four subjects the way the status bar does.
class cStatusObserver : public kxObserver
{
public:
  explicit cStatusObserver(kxProgressDisplaySubject& display) : mDisplay(display)
  {
    AttachSubjects({&display.GetBeginSubject(), &display.GetEndSubject(), &display.GetIdleSubject(),
                    &display.GetUpdateSubject()});
  }
  ~cStatusObserver() override { DetachAll(); }

  void OnUpdate(kxSubject* subject) override
  {
    if (subject == &mDisplay.GetBeginSubject())
      mEvents += "begin;";
    else if (subject == &mDisplay.GetEndSubject())
      mEvents += "end;";
    else if (subject == &mDisplay.GetIdleSubject())
      mEvents += "idle;";
    else
      mEvents += "update " + mDisplay.GetText() + " " + std::to_string(mDisplay.GetPosition()) + ";";
  }

  kxProgressDisplaySubject& mDisplay;
  std::string mEvents;
};
} // namespace

TEST(kxProgressDisplaySubject, PublishesARunToItsObservers)
{
  kxProgressDisplaySubject display;
  EXPECT_EQ(display.GetMinimum(), 0);
  EXPECT_EQ(display.GetMaximum(), 1000);
  cStatusObserver status(display);
  kxProgress::SetCurrentDisplay(&display);
  {
    kxProgress progress(2, "Analyse", true);
    progress.Increment(2);
    EXPECT_EQ(display.GetProgressText(), "Progress 100%");
  }
  kxProgress::SetCurrentDisplay(nullptr);
  // Start gives "begin" and the update at 0, the completing increment gives the update at 1000 and
  // "idle", and the end of the scope closes the level, which empties the title before "end".
  EXPECT_EQ(status.mEvents, "begin;update Analyse... 0;update Analyse... 1000;idle;update ... 1000;end;");
}

TEST(kxProgressDisplaySubject, CancelEndsTheShownRunAndTheNextIncrementThrows)
{
  kxProgressDisplaySubject display;
  cStatusObserver status(display);
  display.Start(2, "Analyse", true);
  // This unnamed level adds nothing to the title. Its total of 1 lets a single increment complete
  // it and so refresh at once.
  display.Start(1, "", true);
  EXPECT_TRUE(display.IsCancelable());
  status.mEvents.clear();
  display.Cancel();
  EXPECT_EQ(status.mEvents, "end;");
  EXPECT_THROW(display.Increment(1), kxInterruptedException);
  // The inner level fills the first of two outer steps, hence 500. Observers get the update and
  // "idle" before the exception leaves Increment.
  EXPECT_EQ(status.mEvents, "end;update Analyse... 500;idle;");
}

TEST(kxProgressDisplaySubject, GetInstanceFindsTheLiveInstanceWithTheHighestAddress)
{
  EXPECT_EQ(kxProgressDisplaySubject::GetInstance(), nullptr);
  auto first = std::make_unique<kxProgressDisplaySubject>();
  auto second = std::make_unique<kxProgressDisplaySubject>();
  // The order of allocation does not settle which address is higher, so the expected instance is
  // computed.
  EXPECT_EQ(kxProgressDisplaySubject::GetInstance(), std::max(first.get(), second.get()));
  first.reset();
  EXPECT_EQ(kxProgressDisplaySubject::GetInstance(), second.get());
  second.reset();
  EXPECT_EQ(kxProgressDisplaySubject::GetInstance(), nullptr);
}
