#pragma once

#include "kxString.h"

// The anonymous usage ID that labels usage data: a random UUID kept as its
// bare text (no braces, no line end) in "tarnhold_usageid.id", in the maker's
// folder of the user's data folder (kxUserFolders), which the maker's
// programs share. It is made on first demand and replaced whenever the file is
// missing or holds no valid UUID.
//
// Any thread may call these. Within the process one mutex serialises every
// read and write of the file. Between processes the file is only ever
// replaced whole (a new file renamed over it), so a reader sees an old or a
// new ID and never a partial one; a link at the file's place is replaced, not
// followed. Processes that find no file at the same time agree on one ID: the
// first new file wins and the others read it.

// The file's path; creates the folder when it is missing (a failure shows
// when the file is written).
kxString kxGetUsageIdFilePath();

// The stored ID, exactly as the file holds it; a new one is stored first when
// the file is missing or holds no valid ID. Throws the errors of writing, and
// kxException "Could not read Usage ID." when the ID cannot be read back.
kxString kxGetUsageId();
// Stores a new ID and returns it as read back; throws like kxGetUsageId.
kxString kxResetUsageId();
// The stored ID. Throws kxException "Could not read Usage ID." when the file
// is missing or holds no valid ID, kxFileException when it cannot be read.
kxString kxReadUsageId();
// Replaces the file's content with `id` (not checked). Throws
// kxFileException when the file cannot be written.
void kxWriteUsageId(const kxString& id);

// A new random (version 4) UUID in lower-case 8-4-4-4-12 form.
kxString kxMakeRandomUuid();
// 32 hexadecimal digits of either case, all in the 8-4-4-4-12 grouping with
// "-" or without any, optionally in braces, nothing else; the version (high
// nibble of byte 6) must be 1 to 5.
bool kxIsValidUuid(const kxString& text);
