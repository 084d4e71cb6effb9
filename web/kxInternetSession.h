#pragma once

#include "kxString.h"

// One blocking GET conversation with the web service. Toolkit-neutral code
// obtains sessions through the process-wide factory that the Qt side installs
// at start-up.
class kxInternetSession
{
public:
  using cFactory = kxInternetSession* (*)();

  virtual ~kxInternetSession();
  // The answer body; "" on failure.
  virtual kxString Get(const kxString& url) = 0;
  // The error text of the last Get; "" after success.
  virtual kxString GetErrorText() = 0;
  virtual bool HasError() = 0;

  // A new session owned by the caller; null while no factory is installed.
  static kxInternetSession* Create();
  static void SetFactory(cFactory factory);
};
