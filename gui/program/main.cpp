#include <exception>
#include <iostream>

#include "kxCommandLine.h"
#include "kxProgramStart.h"
#include "kxVoximaFileConverterApplicationQt.h"

int main(int argc, char** argv)
{
  // Help, version and a bad option need no display, no first-start dialog
  // and no crash capture: they are answered before any of them.
  const kxCommandLine commandLine = kxCommandLine::Parse(argc, argv, std::cout, std::cerr);
  if (commandLine.IsAnswered())
    return commandLine.GetExitCode();
  kxInitCrashReporter(argc, argv);
  kxSetHighDpiAttributes();
  qInstallMessageHandler(kxQtMessageHandler);
  int argcCopy = argc;
  int exitCode = 0;
  try
  {
    kxVoximaFileConverterApplicationQt application(argcCopy, argv);
    exitCode = application.Run();
  }
  catch (const std::exception& error)
  {
    // Whatever failed, no window may be left to show it: standard error.
    std::cerr << error.what() << std::endl;
    return 1;
  }
  return exitCode;
}
