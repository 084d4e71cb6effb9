#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxTiffFile.h"

// One image of an input as the describe answer reports it and the pixel
// reader reads it: its geometry and where each plane (z, channel plane, t)
// is stored. A channel plane holds one or more samples per pixel (RGB pages
// hold three), so output channel c lies in the channel plane whose sample
// range covers it.
struct kxTiffImageModel : kxImageDescription
{
  // A run of consecutive planes (in mPlaneOrder) stored on consecutive pages
  // of one file.
  struct cRun
  {
    uint64_t mFirstPlane = 0;
    uint64_t mCount = 0;
    uint32_t mFile = 0;
    uint64_t mFirstPage = 0;
  };

  // The three plane axes, fastest first: a permutation of "ZCT".
  std::string mPlaneOrder = "ZCT";
  // Samples of each channel plane; their sum is mGeometry.mSizeC.
  std::vector<uint32_t> mChannelSamples;
  // Files that planes come from, as spelled for the answer.
  std::vector<std::string> mPlaneFiles;
  // TIFFs stored inside a container: plane file i is the bytes of
  // mPlaneFiles[i] at mPlaneFileExtents[i]. Empty for TIFFs that are files.
  std::vector<std::vector<kxTiffFile::cExtent>> mPlaneFileExtents;
  // Files over 4 GiB whose 32-bit strip offsets wrap (LSM): added to the
  // stored offsets of page p's strips, by page; a strip stored below the
  // strip before it on its page lies another 4 GiB on. Empty when the
  // offsets are as stored.
  std::vector<uint64_t> mStripOffsetCarry;
  // Sorted by mFirstPlane; planes outside every run are missing.
  std::vector<cRun> mRuns;
  // ImageJ stacks over 4 GiB: planes past the pages lie back to back after
  // page 0's single strip run.
  bool mRawPlanes = false;
  uint64_t mRawOffset = 0;
  uint64_t mRawPlaneBytes = 0;
  // A plain TIFF or ImageJ TIFF image (the kind that can form a file series).
  bool mSeriesCapable = false;
  // The first plane that no page read holds, as the describe names it
  // (FormatMissingPlane); "" when every plane is held. Opening the image to
  // convert it fails with this text, so that the conversion names the plane
  // the describe named, whatever order it would have read the planes in.
  std::string mMissingPlane;

  uint64_t GetChannelPlaneCount() const { return mChannelSamples.size(); }
  uint64_t GetPlaneCount() const { return mGeometry.mSizeZ * GetChannelPlaneCount() * mGeometry.mSizeT; }
  // Linear plane number of (z, channel plane, t) in mPlaneOrder.
  uint64_t GetPlaneNumber(uint64_t z, uint64_t channelPlane, uint64_t t) const;
  // Channel plane of a linear plane number: the inverse of GetPlaneNumber's
  // channel part.
  uint64_t GetChannelPlaneOf(uint64_t plane) const;
  // The inverse of GetPlaneNumber.
  void LocatePlane(uint64_t plane, uint64_t& z, uint64_t& channelPlane, uint64_t& t) const;
  // The run holding `plane`, null when the plane is missing.
  const cRun* FindRun(uint64_t plane) const;
  // Channel plane and sample within it of output channel `c`.
  void LocateChannel(uint64_t c, uint64_t& channelPlane, uint32_t& sample) const;

  // "plane z=Z, c=C, t=T is missing (REASON)" of the plane at indices z, c
  // (an output channel), t from 0, which the text counts from 1.
  static std::string FormatMissingPlane(uint64_t z, uint64_t c, uint64_t t, const std::string& reason);
};
