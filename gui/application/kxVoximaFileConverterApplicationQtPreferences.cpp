// Start-up and shutdown steps of the application object: preferences, the
// self-registration check, the command line and the upload threads.
#include <iostream>
#include <sstream>

#include "kxCommandLine.h"
#include "kxEnv.h"
#include "kxEventLogger.h"
#include "kxRegistry.h"
#include "kxSectionContainerFiles.h"
#include "kxStandardPaths.h"
#include "kxStoppableThreadQt.h"
#include "kxTimeInfo.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"
#include "kxVersionApplication.h"
#include "kxDefaultPreferences.h"
#include "kxPreferenceRemoval.h"
#include "kxEnvFactory.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxWebServiceHooks.h"

namespace
{
// Set by the first LoadPreferences of the process. Later calls skip the search for an earlier
// version and pass an empty container as the migrated values.
bool gMigrationChecked = false;
}

// Works on a copy of the live preferences and returns it, so the live container changes only when
// InitPreferences merges the result.
kxSectionContainer kxVoximaFileConverterApplicationQt::LoadPreferences()
{
  const kxString organisation = organizationName().toStdString();
  const kxString application = applicationName().toStdString();
  kxSectionContainer migrated;
  if (!gMigrationChecked)
  {
    // Only an application name without settings of its own takes over those of a previous version;
    // once it has some, they are not mixed with older ones.
    if (!kxRegistry::HasSettings(organisation, application))
    {
      const kxString previous = kxRegistry::FindPreviousVersionName(
        organisation, kxVersionApplication::GetName(), kxVersionApplication::GetMajor(),
        kxVersionApplication::GetMinor());
      if (!previous.empty())
      {
        kxEventLogger::LogEvent("kxVoximaFileConverterApplicationQt::LoadPreferences, migration "
                                "of parameters from '" +
                                  previous + "' to '" + application + "'",
                                kxEventLogger::EventCustom, "");
        kxRegistry::LoadPreferences(migrated, organisation, previous, kxSectionContainer(),
                                    kxSectionContainer());
        // Compression settings are the part of the previous version's values that is not carried
        // over.
        kxRemoveCompressionPreferences(migrated);
      }
    }
    gMigrationChecked = true;
  }
  kxSectionContainer result = *GetPreferences();
  kxRegistry::LoadPreferences(result, organisation, application, migrated, kxSectionContainer());
  return result;
}

void kxVoximaFileConverterApplicationQt::InitPreferences()
{
  const kxSectionContainer loaded = LoadPreferences();
  kxSectionContainer* live = GetPreferencesSubject().GetValue();
  if (!live)
    return;
  live->Merge(loaded);
  // Needs the environment's factory to be installed already. The caller owns what the factory
  // creates, hence the unique_ptr.
  std::unique_ptr<kxStandardPaths> paths(kxEnv::GetFactory()->CreateStandardPaths());
  const kxString documents = paths->GetPath(kxStandardPaths::Documents);
  // The documents folder is only a fallback for a path that is not set, so this must follow the
  // merge; before it, the fallback would be filled in without regard to the stored path.
  kxSectionContainerFiles::SetPathIfNotExisting(*live, "Settings", "SpecialOutputFolderName", documents);
  kxSectionContainerFiles::SetPathIfNotExisting(*live, "Settings", "InputFolderName", documents);
  // Comes last so that observers see the stored values and the fallback folders together.
  GetPreferencesSubject().Notify(nullptr);
}

void kxVoximaFileConverterApplicationQt::StorePreferences()
{
  if (kxSectionContainer* live = GetPreferences())
    kxRegistry::WriteUserPreferences(*live, organizationName().toStdString(),
                                     applicationName().toStdString());
}

// The HTTP hook is not just tested but called, and this call is what installs the session factory.
// It is skipped when the dialog factory is absent. A failure is reported and the start-up goes on.
void kxVoximaFileConverterApplicationQt::CheckSelfRegistration()
{
  bool registered = kxIsStartupDialogFactoryRegistered();
  if (registered)
  {
    const auto& registration = kxWebServiceHooks::HttpSessionFactoryRegistration();
    registered = registration && registration();
  }
  // No environment exists yet to show a message box: the report goes to
  // standard error.
  if (!registered)
    std::cerr << "Error: Element self registration failed!" << std::endl;
}

// The parsed command line is returned even when it asks for the end of the program; that request
// is only recorded here.
kxCommandLine kxVoximaFileConverterApplicationQt::ParseCommandLine(int argc, char** argv)
{
  kxCommandLine parsed = kxCommandLine::Parse(argc, argv, std::cout, std::cerr);
  if (parsed.IsAnswered())
    RequestEnd(parsed.GetExitCode());
  return parsed;
}

void kxVoximaFileConverterApplicationQt::StartUploadThreads()
{
  StartThread(kxWebServiceHooks::CrashReportUploaderCreator(), mCrashReportUploader);
  StartThread(kxWebServiceHooks::UsageDataUploaderCreator(), mUsageDataUploader);

  const kxString hostId = kxUsageDataStore::GetHostId();
  kxUsageDataEventRegistry* registry = kxUsageDataStore::GetEventRegistry();
  kxUsageDataStore::RecordUsageValue("NumberOfStarts", kxUsageDataValue(int32_t(1)), 1,
                                     {"HostId", kxUsageDataValue(hostId)});
  kxUsageDataStore::RecordUsageValue("BioformatsInstalled",
                                     kxUsageDataValue(registry->GetCounter("BioformatsDetected")), 0,
                                     {"HostId", kxUsageDataValue(hostId)});
  kxTimeInfo today;
  today.SetToday();
  // Zero stands for a day not recorded yet. The first start stores today and so reports 0 days
  // below; a start ten days later reports 10.
  if (registry->GetCounter("FirstOpenedDay") == 0)
    registry->SetCounter("FirstOpenedDay", today.GetJulianDay());
  kxUsageDataStore::RecordHostValue(
    "NumberOfDaysSinceFirstStart",
    kxUsageDataValue(int32_t(today.GetJulianDay() - registry->GetCounter("FirstOpenedDay"))), 0);
  // Dividing by 7 leaves a week number instead of the exact day: Julian days 2459996 to 2460002
  // all give 351428.
  kxUsageDataStore::RecordSessionValue("Date", kxUsageDataValue(int32_t(today.GetJulianDay() / 7)), 0);
  // The same start is counted a second time, by version instead of by host.
  kxUsageDataStore::RecordUsageValue("NumberOfStarts", kxUsageDataValue(int32_t(1)), 1,
                                     {"VersionID", kxUsageDataValue(kxUsageDataStore::GetVersionId())});
}

void kxVoximaFileConverterApplicationQt::StartThread(
  const std::function<kxStoppableThreadQt*(QObject*)>& create, kxStoppableThreadQt*& thread)
{
  // An empty hook leaves the pointer null, which StopThread later passes over.
  if (!create)
    return;
  thread = create(this);
  if (thread)
    thread->start(QThread::InheritPriority);
}

void kxVoximaFileConverterApplicationQt::StopThread(kxStoppableThreadQt*& thread)
{
  if (!thread)
    return;
  // The thread must have ended before the delete, since destroying a running QThread aborts the
  // program. Deleting it also removes it from its Qt parent, so the application object does not
  // delete it again.
  thread->StopAndWait();
  delete thread;
  thread = nullptr;
}

void kxVoximaFileConverterApplicationQt::StopUploadThreads()
{
  // Both uploaders are stopped before the store is saved, so neither is still running during the
  // save.
  StopThread(mCrashReportUploader);
  StopThread(mUsageDataUploader);
  // A start-up that ended early never set up the store.
  if (mUsageDataStarted)
    kxUsageDataStore::SaveUsageData();
}
