#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "kxImageDescription.h"
#include "kxImageSource.h"

// One format the converter reads: what the format lists say of it, how its
// files are recognised, described and opened. Every entry lives in the one
// table of kxInputFormats.
struct kxInputFormat
{
  // Bytes of a file's start handed to mSniff.
  static constexpr size_t kHeadBytes = 512;

  // How a format's files are told from others', strongest first: the
  // order of the groups in the table, which is the order its sniffs are
  // asked in.
  enum class cRecognition
  {
    // A magic number or a fixed text at a fixed place, which no other
    // format's file starts with.
    Magic,
    // A TIFF with a mark of its own (LSM's private tag).
    TiffInside,
    // The TIFF family (TIFF, BigTIFF, ImageJ TIFF, OME-TIFF), one reader
    // that tells its members apart; the describe road reads it through one
    // inspector per run, so that its inputs share what was read and can
    // form file series.
    TiffFamily,
    // Plausible header words only (sizes, a mode, a short tag): bytes that
    // a file of any other format may hold at those places.
    PlausibleHeader
  };

  // Id of --formats and of "-f" ("ZeissLsm").
  std::string mId;
  // Display name, the answer's fileformat ("Zeiss LSM"); a format that forms
  // file series says so with " (series)" in the format list only.
  std::string mDescription;
  bool mFormsSeries = false;
  // Lower-case extensions without the leading dot; a longer one that ends in
  // a shorter one ("ome.tif", "tif") is listed by the more specific format.
  // A file that holds part of another file's image (an ICS's NAME.ids) is
  // listed too: the format describes it as that file's image, whose files
  // it names.
  std::vector<std::string> mExtensions;
  cRecognition mRecognition = cRecognition::Magic;
  // True when the file whose first bytes are `head` (fewer than kHeadBytes
  // for a short file) is of this format. May read more of `path` (a TIFF's
  // first directory); never throws. It knows its own format only: the
  // table asks stronger sniffs first. Null for a format known by its
  // extension or id alone.
  bool (*mSniff)(const std::string& path, const std::string& head) = nullptr;
  // Every image of `input` from its headers alone, in the file's order.
  // Throws std::runtime_error with a one-line reason when the file is not
  // readable. Null for the TIFF family (IsTiffFamily).
  std::vector<kxImageDescription> (*mDescribe)(const std::string& input) = nullptr;
  // Opens image `imageIndex` of `input`; `warn` receives what the image's
  // description warns of. Throws std::runtime_error with a one-line reason.
  std::unique_ptr<kxImageSource> (*mOpen)(const std::string& input, int64_t imageIndex,
                                          const kxWarningCallback& warn) = nullptr;

  bool IsTiffFamily() const { return mRecognition == cRecognition::TiffFamily; }
};
