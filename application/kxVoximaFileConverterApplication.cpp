#include "kxVoximaFileConverterApplication.h"

#include "kxDefaultPreferences.h"
#include "kxPreferencesApplication.h"
#include "kxProgramVersion.h"
#include "kxVersionApplication.h"

kxVoximaFileConverterApplication::kxVoximaFileConverterApplication()
{
  const kxProgramVersion& version = kxGetProgramVersion();
  kxVersionApplication::Init("Voxima File Converter x64", version.GetMajor(), version.GetMinor(),
                             version.GetPatch(), "", version.GetDate());
  mPreferencesSubject.SetValue(kxPreferencesApplication::GetInstance()->GetSectionContainer());
  mPreferencesSubject.Attach(this);
  SetPreferences(kxCreateDefaultPreferences());
}

kxVoximaFileConverterApplication::~kxVoximaFileConverterApplication()
{
  // No notification may reach a half-destroyed core.
  DetachAll();
  mPreferencesSubject.SetValue(nullptr);
}

void kxVoximaFileConverterApplication::OnUpdate(kxSubject* subject)
{
  if (subject == &mPreferencesSubject)
    ApplyPreferences();
}
