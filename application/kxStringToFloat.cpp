#include "kxStringToFloat.h"

#include <sstream>

void kxStringToFloat(const kxString& text, float& value)
{
  std::istringstream stream(text);
  float read = 0.0f;
  // A failed extraction stores 0, so it goes through a local first.
  if (stream >> read)
    value = read;
}
