#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "kxVxfWriter.h"

// Stops a conversion as soon as its output shows that it will not fit:
// from what each channel's chunks stored so far compressed to, it projects
// what the rest of that channel will take and compares the sum with what
// the output's file system has free now. The writer takes one channel
// after another, and channels differ (one of noise beside empty ones): a
// channel not yet begun counts for nothing, as the check before writing
// (kxOutputSpace) counts it, which refuses only what cannot fit at a
// code's greatest ratio; an output that compresses less would otherwise
// run until the disk was full. A projection can be wrong both ways: one
// that is low lets the write fail when the space runs out, as it always
// could.
class kxOutputSpaceWatch
{
public:
  // `getFreeBytes` tells what the file system has free now
  // (kxOutputSpace::GetFreeBytes), `folder` names the output's folder.
  kxOutputSpaceWatch(std::function<uint64_t()> getFreeBytes, std::string folder);

  // For kxVxfWriter::cSettings::mOnStored, one call at a time. Throws
  // kxFileIOException "not enough free space in FOLDER: the output will
  // need about N, M are free" once the rest of the channels begun is
  // projected well over the free space: N the projected size of the output
  // (the channels not begun at the best ratio of those begun), M what is
  // free with what it took so far, which is free again once it is removed.
  void Observe(const kxVxfWriter::cStored& stored);

  // Whether Observe has thrown; may be asked on any thread.
  bool HasStopped() const;

private:
  // What the chunks of one channel stored so far take and held.
  struct cChannel
  {
    uint64_t mBytes = 0;
    uint64_t mRawBytes = 0;
  };

  void ReadFreeBytes(const kxVxfWriter::cStored& stored);
  // The free space now: the last reading less what the output stored since.
  uint64_t GetFree(const kxVxfWriter::cStored& stored) const;
  // What the chunks not yet stored of the channels whose stored chunks
  // speak for them will take, each channel at its own ratio.
  uint64_t GetProjectedRest(const kxVxfWriter::cStored& stored) const;
  // The output's size as the message projects it.
  uint64_t GetProjectedSize(const kxVxfWriter::cStored& stored) const;
  // Whether the projected rest is well over the free space.
  bool WillNotFit(const kxVxfWriter::cStored& stored) const;

  std::function<uint64_t()> mGetFreeBytes;
  std::string mFolder;
  std::vector<cChannel> mChannels;
  // The free space as last read, and what the output had stored then.
  bool mHasRead = false;
  uint64_t mFreeAtRead = 0;
  uint64_t mBytesAtRead = 0;
  std::atomic<bool> mStopped{false};
};
