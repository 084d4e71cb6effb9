// VoximaConvert: the first argument chooses the mode.

#include <clocale>
#include <cstring>

#include "kxConversionMode.h"
#include "kxConverterCommands.h"

int main(int argc, char** argv)
{
  // Numbers are written in the C locale whatever the environment says.
  std::setlocale(LC_ALL, "C");
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, "-d") == 0)
    return kxRunDescribe(argc, argv);
  if (std::strcmp(mode, "--metadata") == 0)
    return kxRunMetadata(argc, argv);
  if (std::strcmp(mode, "--fileformats") == 0)
    return kxRunFileFormats(argc, argv);
  if (std::strcmp(mode, "--formats") == 0)
    return kxRunFormats(argc, argv);
  if (std::strcmp(mode, "--version") == 0)
    return kxRunVersion(argc, argv);
  if (std::strcmp(mode, "--convert") == 0)
    return kxRunConversion(argc, argv);
  if (std::strcmp(mode, "--help") == 0)
    return kxRunHelp(argc, argv);
  return kxRefuseOption(mode);
}
