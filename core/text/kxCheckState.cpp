#include "kxCheckState.h"

kxString kxToString(kxCheckState state)
{
  switch (state)
  {
  case kxCheckState::Unchecked:
    return "Unchecked";
  case kxCheckState::PartiallyChecked:
    return "PartiallyChecked";
  default:
    return "Checked";
  }
}
