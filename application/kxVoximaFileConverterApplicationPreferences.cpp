// The core's preferences: reading, writing, applying and the typed getters.
#include "kxVoximaFileConverterApplication.h"

#include "kxCompressionAlgorithm.h"
#include "kxDefaultFileSeriesDelimiters.h"
#include "kxDefaultPreferences.h"
#include "kxFileConversionQueue.h"
#include "kxImageInspector.h"
#include "kxLogger.h"
#include "kxOwnLogFile.h"
#include "kxProgramVersion.h"
#include "kxStringConvert.h"

// Reads and writes the live preferences behind mPreferencesSubject and hands them to the parts
// that depend on them. A notification of the subject runs ApplyPreferences before the observers
// hear of the change; that call settles the version, thread count, plugins folder and output names
// and ends in this hook, which does nothing here. The getters look the stored text up at each
// call, so a changed value counts from the next call on. Without a live container reads give an
// empty string and writes are dropped.
void kxVoximaFileConverterApplication::OnPreferencesChanged()
{
}

kxSectionContainer* kxVoximaFileConverterApplication::GetPreferences() const
{
  return mPreferencesSubject.GetValue();
}

void kxVoximaFileConverterApplication::SetPreferences(const kxSectionContainer& preferences)
{
  // The live container is filled in place and not replaced, so pointers to it stay valid. The
  // subject is not notified from here.
  if (kxSectionContainer* live = GetPreferences())
    live->Merge(preferences);
}

kxString kxVoximaFileConverterApplication::GetPreference(const kxString& section,
                                                         const kxString& key) const
{
  const kxSectionContainer* live = GetPreferences();
  // Callers cannot tell a missing parameter from one stored as an empty string.
  if (!live || !live->HasParameter(section, key))
    return kxString();
  return live->GetParameter(section, key);
}

void kxVoximaFileConverterApplication::SetPreference(const kxString& section, const kxString& key,
                                                     const kxString& value)
{
  if (kxSectionContainer* live = GetPreferences())
    live->GetOrCreateSection(section).SetParameter(key, value);
}

bool kxVoximaFileConverterApplication::GetBooleanPreference(const kxString& section,
                                                            const kxString& key) const
{
  // False is the starting value, so text from which kxFromString sets nothing counts as switched
  // off.
  bool value = false;
  kxFromString(GetPreference(section, key), value);
  return value;
}

kxSubjectTemplate<kxSectionContainer*>& kxVoximaFileConverterApplication::GetPreferencesSubject()
{
  return mPreferencesSubject;
}

void kxVoximaFileConverterApplication::cPreferencesSubject::Notify(kxObserver* source)
{
  mCore.ApplyPreferences();
  kxSubjectTemplate<kxSectionContainer*>::Notify(source);
}

void kxVoximaFileConverterApplication::ApplyPreferences()
{
  CheckPreferencesVersion();
  ApplyNumberOfThreads();
  ApplyPluginsPath();
  // The suffix preferences shape the names of multi-image inputs, so the listed outputs are named
  // anew after a change.
  RefreshOutputPaths();
  OnPreferencesChanged();
}

void kxVoximaFileConverterApplication::ApplyNumberOfThreads()
{
  if (kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance())
    queue->SetNumberOfThreads(GetNumberOfThreads());
}

void kxVoximaFileConverterApplication::ApplyPluginsPath()
{
  const kxString folder = GetPreference("FileLoading", "PluginsPath");
  if (kxFileConversionQueue* queue = kxFileConversionQueue::GetInstance())
    queue->SetFileReaderPluginsPath(folder);
  // The inspector is set up whether or not a queue exists. Unlike the queue it receives the whole
  // preferences in addition to the plugins folder.
  if (const kxSectionContainer* preferences = GetPreferences())
    kxImageInspector::SetPreferences(*preferences);
  kxImageInspector::SetFileReaderPluginsPath(folder);
}

void kxVoximaFileConverterApplication::ResetPreferences()
{
  SetPreferences(kxCreateDefaultPreferences());
}

void kxVoximaFileConverterApplication::CheckPreferencesVersion()
{
  const kxProgramVersion& version = kxGetProgramVersion();
  const kxString major = kxToString(version.GetMajor());
  const kxString minor = kxToString(version.GetMinor());
  const kxString patch = kxToString(version.GetPatch());
  // The parts are compared as text and all three must match. A missing entry reads as an empty
  // string, differs from the number and is therefore written.
  if (GetPreference("Version", "Major") == major && GetPreference("Version", "Minor") == minor &&
      GetPreference("Version", "Patch") == patch)
    return;
  SetPreference("Version", "Major", major);
  SetPreference("Version", "Minor", minor);
  SetPreference("Version", "Patch", patch);
}

uint64_t kxVoximaFileConverterApplication::GetNumberOfThreads() const
{
  // The sign is removed from the text because the count is unsigned: "-4" and "--4" both become
  // "4".
  kxString text = GetPreference("Graphics", "NumberOfThreads");
  // A negative count means its magnitude; a lone "-" stays and reads as 0.
  while (text.size() >= 2 && text[0] == '-')
    text.erase(0, 1);
  uint64_t count = 0;
  kxFromString(text, count);
  // At least one thread is returned, so a stored 0 gives 1.
  return count == 0 ? 1 : count;
}

int32_t kxVoximaFileConverterApplication::GetCompressionMethod() const
{
  // Preset to the default for the case that the stored name sets nothing.
  kxCompressionAlgorithm algorithm(kDefaultCompressionCode);
  const kxString name = GetPreference("FileSaving", "Voxima5CompressionMethod");
  kxCompressionAlgorithmFromName(name, algorithm);
  // Decided here, before any job starts: the converter would refuse the
  // code and fail every job.
  if (!kxIsCompressionSupported(algorithm))
  {
    kxLogger::LogWarning(
      "The stored compression algorithm " + name + " cannot be written; converting with " +
      kxCompressionAlgorithmToName(kxCompressionAlgorithm(kDefaultCompressionCode)) + " instead");
    // The stored preference itself is left alone, so the warning comes again with each call until
    // another algorithm is chosen.
    return kDefaultCompressionCode;
  }
  return algorithm.GetCode();
}

std::map<int32_t, kxString> kxVoximaFileConverterApplication::GetFileSeriesDelimiters() const
{
  std::map<int32_t, kxString> delimiters;
  // Each dimension gets an entry, an empty one where no preference is stored. SubmitJobs copies
  // the map into every job, and RecordSeriesDelimiterUsage later compares it with the defaults.
  for (int32_t index = 0; index < kxDefaultFileSeriesDelimiters::kNumberOfDimensions; ++index)
    delimiters[index] =
      GetPreference("FileLoading", kxDefaultFileSeriesDelimiters::GetPreferenceKey(index));
  return delimiters;
}

kxString kxVoximaFileConverterApplication::GetLoggingFilePath() const
{
  const kxString path = GetPreference("Logger", "LoggingFilePath");
  if (!kxOwnLogFile::IsEarlierSharedPath(path))
    return path;
  // Another account may have planted an entry at the shared name, which the
  // converter refuses: the log goes on in the user's own folder, made here
  // as the Settings page makes it.
  kxOwnLogFile::Make();
  // Only the returned path changes. The old one stays in the preferences, so the replacement is
  // made anew at each call.
  return kxOwnLogFile::GetPath();
}

kxString kxVoximaFileConverterApplication::GetInputFolder() const
{
  return GetPreference("Settings", "InputFolderName");
}
