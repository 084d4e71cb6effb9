/*
 * Supplies the usage log's application name from the version text and its folder from the live
 * preferences. Without preferences or the key the folder is empty, which makes kxEventLogger use
 * the temporary folder.
 */
#include "kxEventLoggerBase.h"

#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxVersionApplication.h"

namespace
{
const char* const kSection = "DataCollection";
const char* const kLogPathKey = "UsageDataLogPath";
} // namespace

kxString kxEventLoggerBase::GetApplicationName()
{
  return kxVersionApplication::GetFullVersionText();
}

kxString kxEventLoggerBase::GetLogPath()
{
  const kxSectionContainer* preferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
  if (preferences && preferences->HasParameter(kSection, kLogPathKey))
    return preferences->GetParameter(kSection, kLogPathKey);
  return kxString();
}
