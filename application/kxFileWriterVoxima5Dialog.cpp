#include "kxFileWriterVoxima5Dialog.h"

#include "kxDefaultPreferences.h"
#include "kxModelImplementation.h"

using kxVoxima5Implementation = kxModelImplementation<kxFileWriterVoxima5Dialog>;

kxFileWriterVoxima5Dialog::kxFileWriterVoxima5Dialog() : mCompressionMethod(kxDefaultCompressionCode)
{
}

kxFileWriterVoxima5Dialog::~kxFileWriterVoxima5Dialog() = default;

bool kxFileWriterVoxima5Dialog::Execute()
{
  return false;
}

void kxFileWriterVoxima5Dialog::UpdateView()
{
}

int32_t& kxFileWriterVoxima5Dialog::GetCompressionMethodRef()
{
  return mCompressionMethod;
}

void kxFileWriterVoxima5Dialog::SetCompressionMethod(const int32_t& code)
{
  mCompressionMethod = code;
}

bool kxFileWriterVoxima5Dialog::GetSaveScene() const
{
  return mSaveScene;
}

void kxFileWriterVoxima5Dialog::SetSaveScene(bool saveScene)
{
  mSaveScene = saveScene;
}

bool kxFileWriterVoxima5Dialog::GetSecondFlag() const
{
  return mSecondFlag;
}

void kxFileWriterVoxima5Dialog::SetSecondFlag(bool flag)
{
  mSecondFlag = flag;
}

kxFileWriterVoxima5Dialog* kxFileWriterVoxima5Dialog::GetImplementation()
{
  return kxVoxima5Implementation::Get();
}

void kxFileWriterVoxima5Dialog::SetImplementation(kxFileWriterVoxima5Dialog* implementation)
{
  kxVoxima5Implementation::Set(implementation);
}

void kxFileWriterVoxima5Dialog::DeleteImplementation()
{
  kxVoxima5Implementation::Delete();
}
