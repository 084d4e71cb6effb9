#pragma once

#include "kxString.h"

// State of a check box.
enum class kxCheckState
{
  Unchecked = 0,
  PartiallyChecked = 1,
  Checked = 2
};

// "Unchecked", "PartiallyChecked", and "Checked" for every other value.
kxString kxToString(kxCheckState state);
