#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "kxVxfWriter.h"

// Stops a conversion once its output cannot fit any more: before each
// chunk is stored, the chunks with it and the rest of the image at the
// code's greatest ratio (kxOutputSpace::GetLeastStoredBytes) are compared
// with what the output took and what its file system has free now. Only
// that least is certain: the parts of an image compress very differently
// (planes of noise before planes of zeros), and a rest projected from the
// chunks so far refused outputs that fit. A compressed output that does
// not fit is therefore stopped only when it has nearly filled the space,
// as running out would stop it a chunk later; the watch stops it before
// that chunk and says what it would need.
class kxOutputSpaceWatch
{
public:
  // `getFreeBytes` tells what the file system has free now
  // (kxOutputSpace::GetFreeBytes), `folder` names the output's folder,
  // `code` is the output's compression code.
  kxOutputSpaceWatch(std::function<uint64_t()> getFreeBytes, std::string folder, int32_t code);

  // For kxVxfWriter::cSettings::mOnStoring, one call at a time. Throws
  // kxNoSpaceException "not enough free space in FOLDER: the output will
  // need about N, M are free" once the least the output takes is more than
  // M, what the output took before this chunk with what is free now (free
  // again once the output is removed). N is the whole output at the ratio
  // of the chunks so far, never less than that least.
  void Observe(const kxVxfWriter::cStoring& storing);

  // Whether Observe has thrown; may be asked on any thread.
  bool HasStopped() const;

private:
  // `written`: what the output took before the chunk being stored.
  void ReadFreeBytes(uint64_t written);
  // What the output took before this chunk and what is free now: the last
  // reading less what the output stored since.
  uint64_t GetAvailable(const kxVxfWriter::cStoring& storing) const;
  // The least the whole output takes: the chunks with this one, and the
  // rest at the code's greatest ratio.
  uint64_t GetLeastSize(const kxVxfWriter::cStoring& storing) const;
  // The output's size as the message says it.
  uint64_t GetSaidSize(const kxVxfWriter::cStoring& storing) const;

  std::function<uint64_t()> mGetFreeBytes;
  std::string mFolder;
  int32_t mCode;
  // The free space as last read, and what the output had stored then.
  bool mHasRead = false;
  uint64_t mFreeAtRead = 0;
  uint64_t mBytesAtRead = 0;
  std::atomic<bool> mStopped{false};
};
