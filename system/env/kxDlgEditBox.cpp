#include "kxDlgEditBox.h"

kxDlgEditBox::~kxDlgEditBox() = default;
