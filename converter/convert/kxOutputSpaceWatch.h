#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "kxVxfWriter.h"

// Stops a conversion as soon as its output shows that it will not fit:
// from what the chunks stored so far compressed to, it projects what the
// rest will take and compares that with what the output's file system has
// free now. The check before writing (kxOutputSpace) refuses only what
// cannot fit at a code's greatest ratio; an output that compresses less
// would otherwise run until the disk was full. A projection can be wrong
// both ways: one that is low lets the write fail when the space runs out,
// as it always could.
class kxOutputSpaceWatch
{
public:
  // `getFreeBytes` tells what the file system has free now
  // (kxOutputSpace::GetFreeBytes), `folder` names the output's folder.
  kxOutputSpaceWatch(std::function<uint64_t()> getFreeBytes, std::string folder);

  // For kxVxfWriter::cSettings::mOnStored, one call at a time. Throws
  // kxFileIOException "not enough free space in FOLDER: the output will
  // need about N, M are free" once the rest of the output is projected well
  // over the free space: N the projected size of the output, M what is free
  // with what it took so far, which is free again once it is removed.
  void Observe(const kxVxfWriter::cStored& stored);

  // Whether Observe has thrown; may be asked on any thread.
  bool HasStopped() const;

private:
  void ReadFreeBytes(const kxVxfWriter::cStored& stored);
  // What the chunks not yet stored will take at the ratio of those stored.
  static uint64_t GetProjectedRest(const kxVxfWriter::cStored& stored);
  // Whether `stored` speaks for the rest, and projects it well over the
  // free space: the last reading less what the output stored since.
  bool WillNotFit(const kxVxfWriter::cStored& stored) const;

  std::function<uint64_t()> mGetFreeBytes;
  std::string mFolder;
  // The free space as last read, and what the output had stored then.
  bool mHasRead = false;
  uint64_t mFreeAtRead = 0;
  uint64_t mBytesAtRead = 0;
  std::atomic<bool> mStopped{false};
};
