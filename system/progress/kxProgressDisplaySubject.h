#pragma once

#include <cstdint>

#include "kxProgressDisplay.h"
#include "kxString.h"
#include "kxSubject.h"

// The progress display the environment's factory makes: it publishes begin,
// end, update and idle through four subjects, notified with no source on the
// thread that drives the display. Every live instance is registered so that
// the window layer can find it with GetInstance.
class kxProgressDisplaySubject : public kxProgressDisplay
{
public:
  // Output range 0 to 1000.
  kxProgressDisplaySubject();
  ~kxProgressDisplaySubject() override;

  // The live instance with the highest address; null when none lives.
  static kxProgressDisplaySubject* GetInstance();

  kxSubject& GetBeginSubject();
  kxSubject& GetEndSubject();
  kxSubject& GetIdleSubject();
  kxSubject& GetUpdateSubject();

  kxString GetProgressText() const;
  int32_t GetPosition() const;
  int32_t GetMinimum() const;
  int32_t GetMaximum() const;

protected:
  void OnBegin() override;
  void OnEnd() override;
  void OnUpdate() override;
  void OnIdle() override;

private:
  kxSubject mBeginSubject;
  kxSubject mEndSubject;
  kxSubject mIdleSubject;
  kxSubject mUpdateSubject;
};
