#pragma once

#include <cstdint>
#include <functional>

#include "kxString.h"
#include "kxTimeInfo.h"

// One notice to the web service: which endpoint, the query built when it is
// sent, and when it is due.
struct kxAdvertRequest
{
  enum cKind : int32_t
  {
    KindInitialStart = 0,
    KindResetId = 1,
    KindChangeUserConsent = 2
  };

  int32_t kind = KindInitialStart;
  std::function<kxString()> query;
  kxString intervalKey;
  kxString timeKey;
  bool always = false;

  // True with `always`; else the interval rule on DataCollection's stored
  // time and interval (throws when a key is missing).
  bool IsDue() const;
};

// "once": never done yet; "daily"/"weekly": more than one or seven days ago;
// the interval compared lower-cased; any other text is never due.
bool kxIsUploadIntervalDue(const kxTimeInfo& last, const kxString& interval);
