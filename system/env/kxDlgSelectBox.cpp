#include "kxDlgSelectBox.h"

kxDlgSelectBox::~kxDlgSelectBox() = default;

bool kxDlgSelectBox::Exec()
{
  return false;
}

void kxDlgSelectBox::SetMessage(const kxString&)
{
}

void kxDlgSelectBox::AddItem(const kxString&)
{
}

void kxDlgSelectBox::SelectItem(const kxString&)
{
}

kxString kxDlgSelectBox::GetSelectedItem()
{
  return kxString();
}
