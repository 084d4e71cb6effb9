#pragma once

#include "kxString.h"

// Machine-wide folders, named by their known-folder identifiers. On this
// platform there is one folder for installed programs of every word size,
// "/opt/", and one for program data, "/var/lib/". The environment variables
//   KX_PROGRAM_FILES_DIR  replaces the program-files folder (both sizes),
//   KX_PROGRAM_DATA_DIR   replaces the program-data folder,
// so that tests and relocated installations never touch the real ones; an
// empty variable counts as unset. Every result ends with exactly one "/".

// Identifiers in their usual text form; letter case does not matter.
extern const char* const kKnownFolderProgramData;
extern const char* const kKnownFolderProgramFilesX86;
extern const char* const kKnownFolderProgramFiles;

// The folder of `folderId`; "" for an identifier this platform does not know.
// Throws nothing.
kxString kxGetKnownFolderPath(const kxString& folderId);

kxString kxGetProgramDataFolder();
kxString kxGetProgramFilesX86Folder();
kxString kxGetProgramFilesFolder();
