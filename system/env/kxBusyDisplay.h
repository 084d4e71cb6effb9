#pragma once

#include "kxString.h"

// A busy indication of the toolkit. The environment makes one per busy phase
// and deletes it after stopping it.
class kxBusyDisplay
{
public:
  virtual ~kxBusyDisplay();

  // Shows the indication with `text`.
  virtual void Start(const kxString& text) = 0;
  virtual void Stop() = 0;
};
