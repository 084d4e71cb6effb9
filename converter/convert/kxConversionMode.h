#pragma once

#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kxImageSource.h"

// Opens the image to convert; kxOpenImageSource in the program.
using kxImageSourceOpener = std::function<std::unique_ptr<kxImageSource>(
  const std::string& input, int64_t imageIndex, const std::string& layoutText,
  const kxWarningCallback& warn)>;

// Conversion mode: converts one image of INPUT into the .vxf file OUTPUT,
// written under OUTPUT.part-PID and renamed only when complete and only
// while no file has that name. Returns the exit status: 0 done, 1 failed (an
// "error" line was printed and nothing is left under either name), 2 bad
// command line, 3 failed as 1 for want of room on the output's file system.
// Once the file has its name, the run is done: nothing after the rename
// fails it.
class kxConversionMode
{
public:
  kxConversionMode() = delete;

  // The process-wide part, left to the converter's main: the process ends
  // with its parent, and a terminating signal removes the temporary file of
  // a running Run and ends the process with 128 + N; one that the process
  // ignores when this is called stays ignored
  // (kxTemporaryOutput::InstallSignalHandlers).
  static void SetUpProcess();

  // `arguments` are those after "--convert"; the protocol goes to `out`,
  // the usage of a bad command line to `err`.
  static int Run(const std::vector<std::string>& arguments, const kxImageSourceOpener& open,
                 std::FILE* out, std::FILE* err);
};

// The program's entry for "--convert": argv[1] is "--convert".
int kxRunConversion(int argc, char** argv);
