#pragma once

#include <string>

#include <sys/stat.h>

// The rule by which the program and the converter open a private file that
// may lie in a folder others can write (the conversion log): never through
// a link, and only this user's regular file with no other name (a hard link
// that someone planted under a name of ours shares another file), which
// gets mode 0600 whatever the umask.

// Whether `info` (of lstat or fstat) is a regular file of this user with
// exactly one name.
bool kxIsOwnSoleFile(const struct stat& info);
// Opens `path` for appending when kxIsOwnSoleFile holds for what is there,
// or creates it with mode 0600; the file then has mode 0600. -1 with errno
// set when it cannot: EPERM for a link's target, another user's entry, a
// FIFO, a device or a file with other names; ELOOP for a symbolic link.
int kxOpenPrivateFileForAppending(const std::string& path);
