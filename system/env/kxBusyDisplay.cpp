#include "kxBusyDisplay.h"

kxBusyDisplay::~kxBusyDisplay() = default;
