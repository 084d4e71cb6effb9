#pragma once

#include <vector>

#include "kxString.h"

// Zip archives of whole files. Paths are UTF-8 and go to libzip as they are.
// Neither function keeps state; any thread may call them.

// Adds each file under its bare file name (a later file replaces an entry of
// the same name) to the archive, which is created when missing and added to
// otherwise (an empty file counts as missing, and the archive written keeps
// its mode), then writes it. True when every file was added and the archive
// written; when a file cannot be added (missing, unreadable, no regular
// file), those before it are still written.
// Never throws.
bool kxCreateZipArchive(const kxString& archivePath, const std::vector<kxString>& files);

// Unpacks every file entry into the target folder under the entry's name,
// which may name existing sub-folders (folders are not created). True when
// the archive could be opened and its entries counted and fits: an archive
// whose entries claim more than 4 GiB together, or more than the free space
// of the target folder, is refused whole (false, nothing unpacked).
//
// An entry is passed over when it cannot be read whole and unchanged (a
// broken archive, a size or checksum that does not match the data), and so
// is a name that could lead outside the target folder (absolute, with "..",
// with a backslash); an existing file of its name stays as it was. Throws
// kxException when a target file cannot be created or written.
bool kxExtractZipArchive(const kxString& archivePath, const kxString& targetFolder);
