#pragma once

#include "kxString.h"

// What a window offers its context help: a topic suffix appended to its
// class name, and a way to be asked to show its help.
class kxContextHelpInterface
{
public:
  virtual ~kxContextHelpInterface();

  virtual void ShowContextHelp();
  // "" means the class name alone.
  virtual kxString GetContextHelpTopic();
};
