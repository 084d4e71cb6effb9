#pragma once

#include <cstdint>

#include "kxString.h"

// Typed access to single values of the live application preferences, so that
// whatever is stored here is written back to the settings store with the
// other preferences at exit. Folders are stored with a trailing separator,
// filters as decimal integers and flags as "true"/"false". Absent keys read
// as "", 0 or false; nothing throws. No lock: preferences belong to the GUI
// thread.
class kxDataApplicationPreferences
{
public:
  kxDataApplicationPreferences() = delete;

  // The stored text, "" when absent; creates nothing.
  static kxString GetValue(const kxString& section, const kxString& key);
  static bool HasValue(const kxString& section, const kxString& key);
  // Creates the section when absent.
  static void SetValue(const kxString& section, const kxString& key, const kxString& value);
  // The stored folder. A stored value that names nothing on disk (or no
  // value at all) is first replaced in the preferences by the standard
  // folder of `kind` (kxStandardPaths, with its trailing separator), so the
  // result is never a folder that is gone. Without an environment factory
  // there is no standard folder: the stored value comes back unchecked.
  static kxString GetPath(const kxString& section, const kxString& key, uint32_t kind);

  // The folder getters fall back to the user's documents folder; the folder
  // setters store the folder part of the given path: the folder of a file,
  // or a folder given with a trailing separator.
  static kxString GetColocStatisticsPath();
  static void SetColocStatisticsPath(const kxString& path);
  static kxString GetExportCreationParametersPath();
  static void SetExportCreationParametersPath(const kxString& path);
  static kxString GetExportStatisticsPath();
  static void SetExportStatisticsPath(const kxString& path);
  static kxString GetImportCreationParametersPath();
  static void SetImportCreationParametersPath(const kxString& path);
  static int32_t GetLastFilter();
  static void SetLastFilter(int32_t filter);
  static kxString GetLastPath();
  static void SetLastPath(const kxString& path);
  static kxString GetModelPath();
  static void SetModelPath(const kxString& path);
  static kxString GetModelTrainingDataPath();
  static void SetModelTrainingDataPath(const kxString& path);
  static bool GetPlayMovie();
  static void SetPlayMovie(bool play);
  static int32_t GetSaveFilter();
  static void SetSaveFilter(int32_t filter);
  static kxString GetSaveImagePath();
  static void SetSaveImagePath(const kxString& path);
  static int32_t GetSaveMovieFilter();
  static void SetSaveMovieFilter(int32_t filter);
  static kxString GetSaveMoviePath();
  static void SetSaveMoviePath(const kxString& path);
  static int32_t GetSaveMovieSliceAnimationFilter();
  static void SetSaveMovieSliceAnimationFilter(int32_t filter);
  static bool GetSaveToClipboard();
  static void SetSaveToClipboard(bool save);
  static bool GetSaveToFile();
  static void SetSaveToFile(bool save);
  static kxString GetSnapshotCustomDirectory();
  static void SetSnapshotCustomDirectory(const kxString& path);

private:
  static kxString GetFolder(const kxString& section, const kxString& key);
  static void SetFolder(const kxString& section, const kxString& key, const kxString& path);
  static int32_t GetInt(const kxString& section, const kxString& key);
  static bool GetFlag(const kxString& section, const kxString& key);
};
