#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include <sys/types.h>

// The file a conversion writes OUTPUT under until it is complete:
// kxGetTemporaryOutputPath(OUTPUT, pid), in OUTPUT's folder. The folder is
// opened when this is made, and the file is created, removed and renamed
// through that handle, so that a folder moved or renamed meanwhile receives
// the output where it now is and one deleted keeps nothing.
//
// From the moment its creation is attempted until it has its final name or
// is gone, the file is registered for the handlers of InstallSignalHandlers:
// a terminating signal from outside removes it and ends the process with
// 128 + N. Creation and rename hold the caught signals back so that none
// falls between the file and its registration, or between the rename and
// its report. A held signal is one this thread holds, so both must run with
// no other thread in the process: they fail when /proc/self/task shows
// another (without /proc they cannot tell).
//
// One at a time per process: the handlers know one file.
class kxTemporaryOutput
{
public:
  // Every terminating signal that comes from outside the process (a cancel,
  // a closed terminal or pipe, a timer, a batch system's CPU limit) removes
  // the registered file and ends the process with 128 + N, except one that
  // the process ignores when this is called (nohup's hang-up, a background
  // job's interrupt), which stays ignored. SIGXFSZ is ignored, so that a
  // file-size limit fails the write and is reported. Faults keep their
  // default: a crash stays one.
  static void InstallSignalHandlers();

  // An exception that nothing catches (one thrown out of a destructor or
  // out of a thread) ends the process through std::terminate: from here on
  // that removes the registered file, writes `memoryLine` to standard output
  // for a failed allocation and `otherLine` for anything else (whole lines,
  // kept as given), and ends the process with kExitFailure instead of an
  // abort.
  static void InstallTerminateHandler(const std::string& memoryLine, const std::string& otherLine);

  // Opens OUTPUT's folder; throws kxFileException when there is none.
  kxTemporaryOutput(const std::string& output, pid_t processId);
  // Removes the file unless it has been given its final name.
  ~kxTemporaryOutput();

  kxTemporaryOutput(const kxTemporaryOutput&) = delete;
  kxTemporaryOutput& operator=(const kxTemporaryOutput&) = delete;

  const std::string& GetPath() const { return mPath; }
  // OUTPUT's folder, open (O_PATH) for as long as this lives.
  int GetFolder() const { return mFolder; }
  // The created file, open for reading and writing; -1 before Create.
  int GetFile() const { return mFile; }

  // Before anything is read: a name the folder cannot hold fails now
  // rather than at the rename; this user's temporaries of OUTPUT that
  // writers now gone left (kxRemoveLeftOverTemporary) are removed, and one
  // whose writer runs, or another user's that its writer left, fails at
  // once. Throws kxFileException. A folder that cannot be listed is not
  // looked into.
  void Claim();

  // Creates the file exclusively (no existing file or link is followed)
  // with the writer's lock on it (kxLockTemporary) before it has its name
  // where the file system allows, held until the file is closed. Throws
  // kxFileException, or kxNoSpaceException where the file system has no
  // room for it.
  void Create();

  // Throws kxFileIOException "cannot sync the output: REASON: OUTPUT"
  // (kxNoSpaceException for want of room).
  void Sync();

  // Gives the file OUTPUT's name in the folder, wherever the folder is by
  // now, never replacing what has that name ("output exists: OUTPUT"), and
  // then calls `placed` with the caught signals still held: a signal
  // meanwhile ends the process only after it. Throws kxFileIOException.
  void MoveTo(const std::function<void()>& placed);

  // OUTPUT's name in its folder as the folder is now, read back from the
  // handle: where MoveTo puts the file. "" when /proc does not tell.
  std::string GetPlacedPath() const;

  // Makes the rename durable. Throws kxFileIOException.
  void SyncFolder();

  uint64_t GetSize() const;

private:
  // Creates the file under its name and locks it then: where the file
  // system cannot make a file without a name first.
  void CreateNamed();

  void Remove();

  std::string mOutput;
  std::string mOutputName;
  std::string mPath;
  std::string mName;
  int mFolder = -1;
  int mFile = -1;
  // The unnamed file the writer's lock was taken on before it was linked
  // in, open while the lock is held; -1 where the file was made named.
  int mLockedFile = -1;
  bool mOwned = true;
};
