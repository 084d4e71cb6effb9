/*
 * Passes the arguments from argv[2] on to the conversion mode; with none there, the list is empty.
 */
#include "kxConversionMode.h"

#include "kxOpenImageSource.h"

int kxRunConversion(int argc, char** argv)
{
  const std::vector<std::string> arguments(argv + (argc > 2 ? 2 : argc), argv + argc);
  kxConversionMode::SetUpProcess();
  return kxConversionMode::Run(arguments, kxOpenImageSource, stdout, stderr);
}
