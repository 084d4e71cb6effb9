#include "kxRunnable.h"

kxRunnable::~kxRunnable() = default;

void kxRunnable::AfterRun()
{
}

bool kxRunnable::HasError() const
{
  return !mErrorName.empty();
}

const kxString& kxRunnable::GetErrorName() const
{
  return mErrorName;
}

const kxString& kxRunnable::GetErrorDescription() const
{
  return mErrorDescription;
}

void kxRunnable::SetError(const kxString& name, const kxString& description)
{
  mErrorName = name;
  mErrorDescription = description;
}
