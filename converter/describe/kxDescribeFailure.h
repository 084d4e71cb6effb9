#pragma once

#include <string>

// How a describing run ends when its memory runs out or an exception
// escapes everything (one thrown out of a destructor): one error line on
// standard error that names the input being described, and kExitFailure
// instead of an abort.
class kxDescribeFailure
{
public:
  // Installs the terminate handler for the rest of the process.
  static void InstallTerminateHandler();
  // Makes the terminate handler's lines name `input`. Called before each
  // input, while no other thread of the run is running: the lines are made
  // here, so that the handler allocates nothing.
  static void SetInput(const std::string& input);
  // Writes the line of a run out of memory while describing `input`;
  // returns the exit status.
  static int FailOutOfMemory(const std::string& input);
};
