#include "kxContextHelpInterface.h"

kxContextHelpInterface::~kxContextHelpInterface() = default;

void kxContextHelpInterface::ShowContextHelp()
{
}

kxString kxContextHelpInterface::GetContextHelpTopic()
{
  return kxString();
}
