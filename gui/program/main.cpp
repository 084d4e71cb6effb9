#include <exception>
#include <iostream>

#include "kxProgramStart.h"
#include "kxVoximaFileConverterApplicationQt.h"

int main(int argc, char** argv)
{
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
