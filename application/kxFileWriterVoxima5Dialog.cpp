#include "kxFileWriterVoxima5Dialog.h"

#include "kxCompressionAlgorithm.h"
#include "kxInstalledImpl.h"

namespace
{
kxInstalledImpl<kxFileWriterVoxima5Dialog> gImplementation;
} // namespace

kxFileWriterVoxima5Dialog::kxFileWriterVoxima5Dialog() : mCompressionMethod(kDefaultCompressionCode)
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
  return gImplementation.Find();
}

void kxFileWriterVoxima5Dialog::SetImplementation(kxFileWriterVoxima5Dialog* implementation)
{
  gImplementation.Replace(implementation);
}

void kxFileWriterVoxima5Dialog::DeleteImplementation()
{
  gImplementation.Replace(nullptr);
}
