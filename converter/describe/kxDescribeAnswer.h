#pragma once

#include <string>
#include <vector>

#include "kxSeriesDetector.h"
#include "kxImageDescription.h"

// The documents the converter prints: one descriptor answer per input and
// the image-properties elements of the metadata mode. Every tag stands on a
// line of its own, since the reader joins lines without separator.
class kxDescribeAnswer
{
public:
  // The descriptor answer of `input`: its images, or the series it starts
  // when `series` is set. `converterPath` fills "fileconverter".
  static std::string BuildDocument(const std::string& input,
                                   const std::vector<kxImageDescription>& images,
                                   const kxSeriesDetector::cSeries* series,
                                   const std::string& converterPath);

  // The metadata elements of `input`; "" when it has no image.
  static std::string BuildMetadata(const std::vector<kxImageDescription>& images,
                                   const kxSeriesDetector::cSeries* series);

  // The FileSeriesLayout element of a series, one entry per line.
  static std::string BuildLayout(const kxSeriesDetector::cSeries& series);
};
