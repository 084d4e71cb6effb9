#pragma once

#include <iosfwd>

#include "kxStringTools.h"

// The program's command line: input images, or a request that is answered
// on the standard streams and ends the program (help, version, a bad
// option). Parsing needs neither the toolkit nor a display.
class kxCommandLine
{
public:
  // Prints the answer to a request that ends the program on `out` or
  // `error`; a plain list of inputs prints nothing.
  static kxCommandLine Parse(int argc, char** argv, std::ostream& out, std::ostream& error);

  const kxStringList& GetInputs() const;
  // Whether the program ends here, with GetExitCode().
  bool IsAnswered() const;
  int GetExitCode() const;

private:
  kxStringList mInputs;
  bool mAnswered = false;
  int mExitCode = 0;
};
