#include "kxFileWriterOlympusCellRDialog.h"

#include <utility>

#include "kxInstalledImpl.h"

namespace
{
kxInstalledImpl<kxFileWriterOlympusCellRDialog> gImplementation;
const char kVersion11[] = "1.1";
const char kVersion12[] = "1.2";
} // namespace

kxFileWriterOlympusCellRDialog::~kxFileWriterOlympusCellRDialog() = default;

bool kxFileWriterOlympusCellRDialog::Execute()
{
  return true;
}

void kxFileWriterOlympusCellRDialog::UpdateView()
{
}

kxString kxFileWriterOlympusCellRDialog::GetVersion() const
{
  return mVersion;
}

void kxFileWriterOlympusCellRDialog::SetVersion(kxString version)
{
  mVersion = std::move(version);
}

bool kxFileWriterOlympusCellRDialog::IsVersion11() const
{
  return mVersion == kVersion11;
}

bool kxFileWriterOlympusCellRDialog::IsVersion12() const
{
  return mVersion == kVersion12;
}

void kxFileWriterOlympusCellRDialog::SetVersion11()
{
  mVersion = kVersion11;
}

void kxFileWriterOlympusCellRDialog::SetVersion12()
{
  mVersion = kVersion12;
}

kxFileWriterOlympusCellRDialog* kxFileWriterOlympusCellRDialog::GetImplementation()
{
  return gImplementation.Find();
}

void kxFileWriterOlympusCellRDialog::SetImplementation(kxFileWriterOlympusCellRDialog* implementation)
{
  gImplementation.Replace(implementation);
}

void kxFileWriterOlympusCellRDialog::DeleteImplementation()
{
  gImplementation.Replace(nullptr);
}
