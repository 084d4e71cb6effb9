/*
 * Reads and writes single application preferences by section and key, turning stored text into
 * folders, integers and flags. The named getters and setters come in pairs that share one fixed
 * key and go through a few private helpers, which end in GetValue and SetValue on the container
 * owned by kxPreferencesApplication. Nothing is cached here, so a getter sees whatever the
 * container holds at that moment. Reading a folder can also write, because GetPath may store a
 * standard folder before it returns.
 */
#include "kxDataApplicationPreferences.h"

#include <memory>

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxFileTools.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxSectionContainerFiles.h"
#include "kxStandardPaths.h"
#include "kxStringConvert.h"

namespace
{
// Hands out the live container itself, not a copy, so a change made through the reference is a
// change to the application's preferences.
kxSectionContainer& GetPreferences()
{
  return *kxPreferencesApplication::GetInstance()->GetSectionContainer();
}

// "" while no factory or no standard-paths object is to be had: before
// start-up has installed them there is no standard folder to fall back to.
kxString GetStandardFolder(uint32_t kind)
{
  kxEnvFactory* factory = kxEnv::GetFactory();
  if (!factory)
    return kxString();
  // The caller owns the object the factory creates; the unique_ptr deletes it once the folder has
  // been copied into the result.
  std::unique_ptr<kxStandardPaths> paths(factory->CreateStandardPaths());
  return paths ? paths->GetPath(kind) : kxString();
}
} // namespace

kxString kxDataApplicationPreferences::GetValue(const kxString& section, const kxString& key)
{
  const kxSectionContainer& preferences = GetPreferences();
  // HasParameter is asked first, so a missing key gives "" without GetParameter being called for
  // it.
  return preferences.HasParameter(section, key) ? preferences.GetParameter(section, key) : kxString();
}

bool kxDataApplicationPreferences::HasValue(const kxString& section, const kxString& key)
{
  return GetPreferences().HasParameter(section, key);
}

void kxDataApplicationPreferences::SetValue(const kxString& section, const kxString& key,
                                            const kxString& value)
{
  GetPreferences().GetOrCreateSection(section).SetParameter(key, value);
}

kxString kxDataApplicationPreferences::GetPath(const kxString& section, const kxString& key,
                                               uint32_t kind)
{
  // An empty standard folder must not reach SetPathIfNotExisting, where it would be offered as the
  // replacement for a stored path that is gone.
  const kxString standardFolder = GetStandardFolder(kind);
  if (!standardFolder.empty())
    kxSectionContainerFiles::SetPathIfNotExisting(GetPreferences(), section, key, standardFolder);
  // Read only after the fallback step, so that a folder just put in place is the one returned. The
  // conversion to native form applies to the result alone; the stored text is not rewritten by it.
  return kxFileTools::ToNativePath(GetValue(section, key));
}

kxString kxDataApplicationPreferences::GetFolder(const kxString& section, const kxString& key)
{
  // Documents is the fallback for every folder getter below, whether the folder is for images,
  // movies, statistics or models.
  return GetPath(section, key, kxStandardPaths::Documents);
}

void kxDataApplicationPreferences::SetFolder(const kxString& section, const kxString& key,
                                             const kxString& path)
{
  // The "/" restores the separator that GetParentPath leaves off: "/data/run/image.tif" is stored
  // as "/data/run/" in native form. A folder passed without its trailing separator counts as a
  // file name, so "/data/run" is stored as "/data/".
  SetValue(section, key, kxFileTools::ToNativePath(kxFileTools::GetParentPath(path) + "/"));
}

int32_t kxDataApplicationPreferences::GetInt(const kxString& section, const kxString& key)
{
  // The start value is the answer for an absent key. A stored 0 therefore looks the same as no
  // value at all; HasValue tells the two apart.
  int32_t value = 0;
  kxFromString(GetValue(section, key), value);
  return value;
}

bool kxDataApplicationPreferences::GetFlag(const kxString& section, const kxString& key)
{
  // False is the answer for an absent key, so a flag that should default to true needs a HasValue
  // check by its caller.
  bool value = false;
  kxFromString(GetValue(section, key), value);
  return value;
}

kxString kxDataApplicationPreferences::GetColocStatisticsPath()
{
  return GetFolder("Paths", "ColocStatisticsPath");
}

void kxDataApplicationPreferences::SetColocStatisticsPath(const kxString& path)
{
  SetFolder("Paths", "ColocStatisticsPath", path);
}

kxString kxDataApplicationPreferences::GetExportCreationParametersPath()
{
  return GetFolder("Paths", "ExportCreationParametersPath");
}

void kxDataApplicationPreferences::SetExportCreationParametersPath(const kxString& path)
{
  SetFolder("Paths", "ExportCreationParametersPath", path);
}

kxString kxDataApplicationPreferences::GetExportStatisticsPath()
{
  // The key text differs from the method name. Getter and setter must use the same text, and
  // changing it leaves folders stored earlier unread.
  return GetFolder("Paths", "StatisticsExport");
}

void kxDataApplicationPreferences::SetExportStatisticsPath(const kxString& path)
{
  SetFolder("Paths", "StatisticsExport", path);
}

kxString kxDataApplicationPreferences::GetImportCreationParametersPath()
{
  return GetFolder("Paths", "ImportCreationParametersPath");
}

void kxDataApplicationPreferences::SetImportCreationParametersPath(const kxString& path)
{
  SetFolder("Paths", "ImportCreationParametersPath", path);
}

int32_t kxDataApplicationPreferences::GetLastFilter()
{
  return GetInt("Paths", "LastFilter");
}

void kxDataApplicationPreferences::SetLastFilter(int32_t filter)
{
  // The number is not checked against a range, so a later reader can get back one that its own
  // list of filters does not have.
  SetValue("Paths", "LastFilter", kxToString(filter));
}

kxString kxDataApplicationPreferences::GetLastPath()
{
  return GetFolder("Paths", "Last");
}

void kxDataApplicationPreferences::SetLastPath(const kxString& path)
{
  SetFolder("Paths", "Last", path);
}

kxString kxDataApplicationPreferences::GetModelPath()
{
  return GetFolder("MachineLearning", "ModelPath");
}

void kxDataApplicationPreferences::SetModelPath(const kxString& path)
{
  SetFolder("MachineLearning", "ModelPath", path);
}

kxString kxDataApplicationPreferences::GetModelTrainingDataPath()
{
  return GetFolder("MachineLearning", "TrainingDataPath");
}

void kxDataApplicationPreferences::SetModelTrainingDataPath(const kxString& path)
{
  SetFolder("MachineLearning", "TrainingDataPath", path);
}

bool kxDataApplicationPreferences::GetPlayMovie()
{
  return GetFlag("Paths", "PlayMovie");
}

void kxDataApplicationPreferences::SetPlayMovie(bool play)
{
  SetValue("Paths", "PlayMovie", kxToString(play));
}

int32_t kxDataApplicationPreferences::GetSaveFilter()
{
  return GetInt("Paths", "SaveFilter");
}

void kxDataApplicationPreferences::SetSaveFilter(int32_t filter)
{
  SetValue("Paths", "SaveFilter", kxToString(filter));
}

kxString kxDataApplicationPreferences::GetSaveImagePath()
{
  return GetFolder("Paths", "SaveImage");
}

void kxDataApplicationPreferences::SetSaveImagePath(const kxString& path)
{
  SetFolder("Paths", "SaveImage", path);
}

int32_t kxDataApplicationPreferences::GetSaveMovieFilter()
{
  return GetInt("Paths", "SaveMovieFilter");
}

void kxDataApplicationPreferences::SetSaveMovieFilter(int32_t filter)
{
  SetValue("Paths", "SaveMovieFilter", kxToString(filter));
}

kxString kxDataApplicationPreferences::GetSaveMoviePath()
{
  return GetFolder("Paths", "SaveMoviePath");
}

void kxDataApplicationPreferences::SetSaveMoviePath(const kxString& path)
{
  SetFolder("Paths", "SaveMoviePath", path);
}

int32_t kxDataApplicationPreferences::GetSaveMovieSliceAnimationFilter()
{
  // Kept under its own key, so this choice and the one of SetSaveMovieFilter do not overwrite each
  // other.
  return GetInt("Paths", "SaveMovieSliceAnimationFilter");
}

void kxDataApplicationPreferences::SetSaveMovieSliceAnimationFilter(int32_t filter)
{
  SetValue("Paths", "SaveMovieSliceAnimationFilter", kxToString(filter));
}

bool kxDataApplicationPreferences::GetSaveToClipboard()
{
  // Independent of the SaveToFile flag: both can be true, and both read as false until they are
  // set.
  return GetFlag("Paths", "Clipboard");
}

void kxDataApplicationPreferences::SetSaveToClipboard(bool save)
{
  SetValue("Paths", "Clipboard", kxToString(save));
}

bool kxDataApplicationPreferences::GetSaveToFile()
{
  return GetFlag("Paths", "SaveToFile");
}

void kxDataApplicationPreferences::SetSaveToFile(bool save)
{
  SetValue("Paths", "SaveToFile", kxToString(save));
}

kxString kxDataApplicationPreferences::GetSnapshotCustomDirectory()
{
  return GetFolder("Snapshot", "CustomDirectory");
}

void kxDataApplicationPreferences::SetSnapshotCustomDirectory(const kxString& path)
{
  SetFolder("Snapshot", "CustomDirectory", path);
}
