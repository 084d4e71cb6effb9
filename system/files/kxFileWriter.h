#pragma once

#include <cstddef>
#include <string>

#include <sys/types.h>

#include "kxString.h"

// A file written through its own descriptor, for the writers that must learn
// of every failed write, flush and close. Paths are UTF-8 and reach the file
// system through kxFileTools::ToFilesystemPath. One object per thread.
class kxFileWriter
{
public:
  enum cMode
  {
    // Creates the file or truncates an existing one.
    ModeTruncate,
    // Creates the file; fails when anything of that name exists. A file left
    // uncommitted is removed again.
    ModeCreateNew,
    // Writes into a new temporary file of a unique name beside the path,
    // created exclusively; Commit syncs it and moves it over the path, so the
    // path holds either its old content or the whole new one. An existing
    // file keeps its permissions; a link is replaced, never followed; a path
    // that names a folder, a device or a file without write permission does
    // not open. An uncommitted temporary is removed again.
    ModeReplaceOnCommit,
    // As ModeReplaceOnCommit, but Commit puts the file in place only when
    // nothing of that name exists yet (FoundExistingFile tells that case).
    // Where the file system has no hard links it replaces instead.
    ModeCreateOnCommit,
    // Appends to this user's regular file, or creates the file with mode 0600
    // (kxPrivateFile); a link, another user's entry or anything else does not
    // open. Nothing is removed when the writer is not committed.
    ModeAppendPrivate,
    // As ModeReplaceOnCommit, but the file gets mode 0600 whatever the umask,
    // and an existing entry that is not a regular file of this user (a link
    // too) is not replaced: the writer does not open.
    ModeReplacePrivate
  };

  // Throws as ToFilesystemPath does, before anything is created. In the
  // modes that are not private, `permissionLimit` holds the permission bits
  // that the file may have at most: a new file gets them less the umask's,
  // a file replaced on commit keeps its own less those outside the limit.
  kxFileWriter(const kxString& path, cMode mode, mode_t permissionLimit = 07777);
  kxFileWriter(const kxFileWriter&) = delete;
  kxFileWriter& operator=(const kxFileWriter&) = delete;
  ~kxFileWriter();

  bool IsOpen() const;
  // Writes every byte, resuming after partial writes; false on a failure.
  bool Write(const void* data, size_t size);
  // Flushes the file to the disk.
  bool Sync();
  // Closes the file (and moves a temporary into place). False when that or
  // an earlier write failed; a file that ModeCreateNew or a replacing mode
  // made is removed then.
  bool Commit();
  // Whether ModeCreateOnCommit's Commit failed because the path was taken.
  bool FoundExistingFile() const;

private:
  void Discard();

  // Native forms of the path and of the file written (the path itself or the
  // temporary beside it); the latter is empty once nothing is to be removed.
  std::string mPath;
  std::string mWrittenPath;
  cMode mMode;
  int mDescriptor = -1;
  bool mFailed = false;
  bool mFoundExistingFile = false;
};
