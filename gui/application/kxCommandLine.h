#pragma once

#include <iosfwd>
#include <vector>

#include "kxStringTools.h"

// The program's command line: input images, or a request that is answered
// on the standard streams and ends the program (help, version, a bad
// option). Parsing needs neither the toolkit nor a display.
class kxCommandLine
{
public:
  // An input that cannot be looked at, with the system's error number
  // (ENOENT: nothing is at the path).
  struct cUnopenedInput
  {
    kxString mPath;
    int mError = 0;
  };

  // Prints the answer to a request that ends the program on `out` or
  // `error`; a plain list of inputs prints nothing.
  static kxCommandLine Parse(int argc, char** argv, std::ostream& out, std::ostream& error);

  // The inputs that can be looked at, as given.
  const kxStringList& GetInputs() const;
  // The others, in their order on the command line.
  const std::vector<cUnopenedInput>& GetUnopenedInputs() const;
  // Whether the program ends here, with GetExitCode().
  bool IsAnswered() const;
  int GetExitCode() const;

private:
  kxStringList mInputs;
  std::vector<cUnopenedInput> mUnopenedInputs;
  bool mAnswered = false;
  int mExitCode = 0;
};
