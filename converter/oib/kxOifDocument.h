#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxImageSource.h"
#include "kxOifIni.h"
#include "kxTiffFile.h"
#include "kxTiffImageModel.h"

// An OIF main file's image: its axes (`[Axis n Parameters Common]`), channel
// names and calibration, and the one-plane TIFFs ("s_C001Z002T003.tif")
// that hold its planes, whether files of a folder (OIF) or streams of a
// compound file (OIB).
class kxOifDocument
{
public:
  // A TIFF that may hold a plane: its name (without folder) and where it is
  // read; `mExtents` empty for a file of its own.
  struct cPlaneFile
  {
    std::string mName;
    std::string mPath;
    std::vector<kxTiffFile::cExtent> mExtents;
  };

  // Throws std::runtime_error with a one-line reason when the main file has
  // no usable X and Y axes or an axis the converter cannot map.
  static kxOifDocument Parse(const kxOifIni& main);

  // Channel, Z and T (from 0) of a plane file's name; false when the name
  // is no plane file's.
  static bool LocatePlane(const std::string& name, uint64_t& c, uint64_t& z, uint64_t& t);

  // The image read from `files`: the first plane's TIFF decides the pixel
  // type; planes without a file are named in a warning. Throws when no
  // plane file is there or the first one does not fit the axes.
  kxTiffImageModel MakeModel(const std::vector<cPlaneFile>& files, const std::string& format) const;

  const kxImageGeometry& GetGeometry() const { return mGeometry; }

private:
  kxImageGeometry mGeometry;
};
