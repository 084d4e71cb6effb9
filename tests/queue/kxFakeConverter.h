#pragma once

#include <string>

// Writes small converter programs (shell scripts) that speak the converter's
// standard-output protocol, each with one scripted behaviour.
class kxFakeConverter
{
public:
  // `body` runs after the arguments are parsed into $out, $inp, $image,
  // $layout, $comp; $tmp is the temporary name "$out.part-$$". Every call
  // line is appended to `folder`/calls.
  static std::string Write(const std::string& folder, const std::string& name, const std::string& body);

  // Ready-made bodies.
  // Moves $tmp to $out as the converter does, never replacing, and reports
  // 100 with it before a signal can end the run: an existing $out ends the
  // run with "error output exists: $out", exit 1.
  static std::string Place();
  static std::string Succeed();
  // Writes its temporary, then waits to be ended.
  static std::string Hang();
  // Progress lines over about `seconds`, its temporary present meanwhile;
  // 100 once its output is in place.
  static std::string Slow(double seconds);
};
