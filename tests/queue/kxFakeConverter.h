#pragma once

#include <string>

// Makes stand-in converters for the queue: the fake child under a
// converter's name, doing scripted steps (kxFakeConversion.h) and speaking
// the converter's protocol through the protocol library.
class kxFakeConverter
{
public:
  // Makes `folder` + `name` a converter that does `steps`, one a line. Every
  // call's arguments are appended to `folder` + "calls".
  static std::string Write(const std::string& folder, const std::string& name, const std::string& steps);

  // Ready-made steps.
  // Writes its temporary and puts it in place as the converter does: an
  // existing output ends the run with "output exists".
  static std::string Succeed();
  // Writes its temporary, then waits to be ended.
  static std::string Hang();
  // Progress lines over about `seconds`, its temporary present meanwhile;
  // 100 once its output is in place.
  static std::string Slow(double seconds);
};
