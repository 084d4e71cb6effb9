/*
 * Writes image descriptions as XML text, either as the full document of one input or as the
 * metadata elements. Both builders first call GetValues, which takes an image's own name, sizes
 * and files or replaces them with those of the series, so the two forms agree on these values.
 * They then append the elements in a fixed order, passing names, paths and formats through the
 * escape functions. A null series means that the images stand for themselves.
 */
#include "kxDescribeAnswer.h"

#include <algorithm>

#include "kxAnswerText.h"
#include "kxTiffInspector.h"

namespace
{
// What both answers print for one image once the series has been taken into account. mFiles
// borrows the list of the image or the series, so a cValues must not outlive either.
struct cValues
{
  std::string mPath;
  std::string mDataSetName;
  std::string mFormat;
  bool mSeries = false;
  std::array<uint64_t, 5> mSizes{};
  std::array<double, 3> mExtent{};
  const std::vector<std::string>* mFiles = nullptr;
};

cValues GetValues(const kxImageDescription& image, const kxSeriesDetector::cSeries* series)
{
  cValues values;
  const kxImageGeometry& geometry = image.mGeometry;
  values.mDataSetName = image.mName;
  values.mFormat = geometry.mFormat;
  values.mSizes = {geometry.mSizeX, geometry.mSizeY, geometry.mSizeZ, geometry.mSizeC, geometry.mSizeT};
  values.mFiles = &geometry.mFiles;
  // The first member stands for the series: it gives path and name, while format and voxel sizes
  // still come from the image.
  if (series)
  {
    values.mPath = series->mMembers.front();
    values.mDataSetName = kxTiffInspector::GetStem(values.mPath);
    values.mFormat += " (series)";
    values.mSeries = true;
    values.mSizes = series->mSizes;
    values.mFiles = &series->mMembers;
  }
  // Computed after the series sizes are in place, so the extent covers the whole series: 40 planes
  // at 0.5 give 20. A voxel size of zero, below zero or NaN gives 0.
  double voxel[3] = {geometry.mVoxelSizeX, geometry.mVoxelSizeY, geometry.mVoxelSizeZ};
  for (int axis = 0; axis < 3; ++axis)
    values.mExtent[axis] = voxel[axis] > 0 ? static_cast<double>(values.mSizes[axis]) * voxel[axis] : 0;
  return values;
}

std::string JoinSizes(const std::array<uint64_t, 5>& sizes)
{
  std::string text;
  // Five sizes joined by single spaces, such as 512 512 40 1 1.
  for (uint64_t size : sizes)
    text += (text.empty() ? "" : " ") + std::to_string(size);
  return text;
}

std::string JoinExtent(const std::array<double, 3>& extent)
{
  return kxFormatNumber(extent[0]) + " " + kxFormatNumber(extent[1]) + " " + kxFormatNumber(extent[2]);
}

// Parameter lines cannot hold line breaks.
std::string OneLine(std::string text)
{
  // A line break left in a name would begin a new parameter line; CR LF turns into two spaces.
  std::replace_if(
    text.begin(), text.end(), [](char c) { return c == '\n' || c == '\r'; }, ' ');
  return text;
}
} // namespace

std::string kxDescribeAnswer::BuildLayout(const kxSeriesDetector::cSeries& series)
{
  std::string text = "<FileSeriesLayout>\n";
  for (const auto& [name, index] : series.mLayout)
  {
    text += "<ImageIndex name=\"" + kxEscapeAttribute(name) + "\"";
    // The order of the names must match the index array, which the detector fills as x, y, z, c,
    // t.
    static const char* axes[] = {"x", "y", "z", "c", "t"};
    for (int axis = 0; axis < 5; ++axis)
      text += std::string(" ") + axes[axis] + "=\"" + std::to_string(index[axis]) + "\"";
    text += "/>\n";
  }
  text += "</FileSeriesLayout>\n";
  return text;
}

std::string kxDescribeAnswer::BuildDocument(const std::string& input,
                                            const std::vector<kxImageDescription>& images,
                                            const kxSeriesDetector::cSeries* series,
                                            const std::string& converterPath)
{
  std::string text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Images>\n<File path=\"" +
                     kxEscapeAttribute(input) + "\"/>\n";
  for (const kxImageDescription& image : images)
  {
    cValues values = GetValues(image, series);
    // GetValues leaves the path empty without a series; an image that names no file of its own
    // takes the input.
    if (!series)
      values.mPath = image.mPath.empty() ? input : image.mPath;
    text += "<Image path=\"" + kxEscapeAttribute(values.mPath) + "\" baseFileName=\"" +
            kxEscapeAttribute(input) + "\" dataSetName=\"" + kxEscapeAttribute(values.mDataSetName) +
            "\" imageIndex=\"" + std::to_string(image.mImageIndex) +
            "\" isNative=\"false\" fileformat=\"" + kxEscapeAttribute(values.mFormat) +
            "\" fileconverter=\"" + kxEscapeAttribute(converterPath) + "\" isSeriesConfigurable=\"" +
            (values.mSeries ? "true" : "false") +
            "\" isSceneConfigurable=\"false\" DimensionSequence=\"0 1 2 3 4\" DataSizeV=\"" +
            JoinSizes(values.mSizes) + "\" ExtentMin=\"0 0 0\" ExtentMax=\"" +
            JoinExtent(values.mExtent) + "\" ForcedVoxelSize=\"0 0 0\">\n";
    if (series)
      text += BuildLayout(*series);
    text += "<FilesDependencies>\n";
    for (const std::string& file : *values.mFiles)
      text += "<Dependency value=\"" + kxEscapeAttribute(file) + "\"/>\n";
    text += "</FilesDependencies>\n";
    for (const std::string& warning : image.mWarnings)
      text += "<Warning text=\"" + kxEscapeAttribute(warning) + "\"/>\n";
    text += "</Image>\n";
  }
  text += "</Images>\n";
  return text;
}

std::string kxDescribeAnswer::BuildMetadata(const std::vector<kxImageDescription>& images,
                                            const kxSeriesDetector::cSeries* series)
{
  // Image indices keep their gaps, so the count covers the highest one.
  int64_t count = 0;
  // Images with indices 0 and 2 give a count of 3, which keeps index 2 inside the count.
  for (const kxImageDescription& image : images)
    count = std::max(count, image.mImageIndex + 1);
  std::string text;
  for (const kxImageDescription& image : images)
  {
    cValues values = GetValues(image, series);
    std::string parameters = "[kxImage]\nmName = " + OneLine(values.mDataSetName) + "\nmUnit = um\n";
    const std::vector<kxImageChannel>& channels = image.mGeometry.mChannels;
    // Channels without a name are left out but still use up their number: an empty name followed
    // by GFP gives only section kxChannel 1.
    for (size_t k = 0; k < channels.size(); ++k)
      if (!channels[k].mName.empty())
        parameters +=
          "[kxChannel " + std::to_string(k) + "]\nmName = " + OneLine(channels[k].mName) + "\n";
    // The parameters are assembled raw and escaped once here; escaping the names earlier would
    // escape them twice.
    text += "<Image>\n<ImplParameters>" + kxEscapeText(parameters) + "</ImplParameters>\n";
    text += "<ImplReaderDescription>" + kxEscapeText(values.mFormat) + "</ImplReaderDescription>\n";
    text += "<BaseNumberOfDataSets>" + std::to_string(count) + "</BaseNumberOfDataSets>\n";
    text +=
      "<BaseActiveDataSetIndex>" + std::to_string(image.mImageIndex) + "</BaseActiveDataSetIndex>\n";
    text +=
      "<BaseHasSettings>false</BaseHasSettings>\n<BaseForcedVoxelSize>0 0 0</BaseForcedVoxelSize>\n";
    text += "<ImplSceneConfigurable>false</ImplSceneConfigurable>\n";
    text += std::string("<ImplSeriesConfigurable>") + (values.mSeries ? "true" : "false") +
            "</ImplSeriesConfigurable>\n";
    text += "<ImplDimensionSequence>0 1 2 3 4</ImplDimensionSequence>\n";
    text += "<ImplDataType>" + image.mTypeName + "</ImplDataType>\n";
    text += "<ImplDataSizeV>" + JoinSizes(values.mSizes) + "</ImplDataSizeV>\n";
    text += "<ImplExtendMin>0 0 0</ImplExtendMin>\n";
    text += "<ImplExtendMax>" + JoinExtent(values.mExtent) + "</ImplExtendMax>\n</Image>\n";
  }
  return text;
}
