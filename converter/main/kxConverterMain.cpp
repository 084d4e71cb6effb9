// VoximaConvert: the first argument chooses the mode.

#include <clocale>
#include <cstring>

#include "kxConversionMode.h"
#include "kxConverterCommands.h"
#include "kxConverterProtocol.h"

int main(int argc, char** argv)
{
  // Numbers are written in the C locale whatever the environment says.
  std::setlocale(LC_ALL, "C");
  const char* mode = argc > 1 ? argv[1] : "";
  if (std::strcmp(mode, kxConverterProtocol::kDescribe) == 0)
    return kxRunDescribe(argc, argv);
  if (std::strcmp(mode, kxConverterProtocol::kMetadata) == 0)
    return kxRunMetadata(argc, argv);
  if (std::strcmp(mode, kxConverterProtocol::kFileFormats) == 0)
    return kxRunFileFormats(argc, argv);
  if (std::strcmp(mode, kxConverterProtocol::kFormats) == 0)
    return kxRunFormats(argc, argv);
  if (std::strcmp(mode, kxConverterProtocol::kVersion) == 0)
    return kxRunVersion(argc, argv);
  if (std::strcmp(mode, kxConverterProtocol::kConvert) == 0)
    return kxRunConversion(argc, argv);
  if (std::strcmp(mode, kxConverterProtocol::kHelp) == 0)
    return kxRunHelp(argc, argv);
  return kxRefuseOption(mode);
}
