#pragma once

#include <cstdint>
#include <map>

#include "kxObserver.h"
#include "kxSectionContainer.h"
#include "kxString.h"
#include "kxSubjectTemplate.h"

// The toolkit-neutral heart of the converter. The desktop front end derives
// its application object from it and overrides the hooks; the core itself
// never touches a window.
//
// Preferences: the live preferences are the container owned by the process-wide
// preferences singleton; the core holds a pointer to it as the value of its
// preferences subject and reads every preference at the moment of use, never
// caching one. Preferences are read and written on the GUI thread without a
// lock.
class kxVoximaFileConverterApplication : public kxObserver
{
public:
  // Registers the program's version record, takes the live preferences and
  // merges the built-in default tree into them.
  kxVoximaFileConverterApplication();
  // The live preferences stay with their owner: queue threads may still read
  // them while the program shuts down.
  ~kxVoximaFileConverterApplication() override;

  kxVoximaFileConverterApplication(const kxVoximaFileConverterApplication&) = delete;
  kxVoximaFileConverterApplication& operator=(const kxVoximaFileConverterApplication&) = delete;

  // A notification of the preferences subject applies the preferences.
  void OnUpdate(kxSubject* subject) override;
  // Last step of applying the preferences; empty here.
  virtual void OnPreferencesChanged();
  // The live preferences; null once the core is being destroyed.
  virtual kxSectionContainer* GetPreferences() const;
  // Merges `preferences` into the live ones: missing sections are added,
  // existing keys overwritten, missing keys added. Notifies nobody.
  virtual void SetPreferences(const kxSectionContainer& preferences);

  // "" when the section or the key is missing.
  kxString GetPreference(const kxString& section, const kxString& key) const;
  // Creates the section when missing. Notifies nobody.
  void SetPreference(const kxString& section, const kxString& key, const kxString& value);
  // Whoever changes preferences and wants them applied notifies this subject.
  kxSubjectTemplate<kxSectionContainer*>& GetPreferencesSubject();

  // The steps a notification of the preferences subject runs.
  void ApplyPreferences();
  // Sets every key of the default tree back to its default; keys the tree
  // does not know stay.
  void ResetPreferences();
  // Rewrites Version/Major, Minor and Patch to the running version when any
  // of them differs. Nothing else is migrated.
  void CheckPreferencesVersion();

  // Graphics/NumberOfThreads with leading minus signs dropped; at least 1.
  uint64_t GetNumberOfThreads() const;
  // The code of FileSaving/Voxima5CompressionMethod; the default code when
  // the name is missing or unknown.
  int32_t GetCompressionMethod() const;
  // The six lists FileLoading/FileSeriesDelimitersX ... F by dimension index
  // 0..5; a missing key gives an empty list, not the built-in one.
  std::map<int32_t, kxString> GetFileSeriesDelimiters() const;
  // Logger/LoggingFilePath: the log file of every conversion job.
  kxString GetLoggingFilePath() const;
  // Settings/InputFolderName: the folder of the last analysed input.
  kxString GetInputFolder() const;

private:
  kxSubjectTemplate<kxSectionContainer*> mPreferencesSubject;
};
