#pragma once

#include <map>
#include <string>
#include <vector>

// Reads converter output the way the program does: documents cut at
// "<?xml", lines joined without separator, then parsed as XML.
struct kxAnswerReader
{
  struct cImage
  {
    std::map<std::string, std::string> mAttributes;
    std::vector<std::string> mDependencies;
    // name, then x y z c t, as written.
    std::vector<std::vector<std::string>> mLayout;
  };

  struct cDocument
  {
    bool mParsed = false;
    std::string mFilePath;
    std::vector<cImage> mImages;
  };

  static std::vector<cDocument> Read(const std::string& output);

  // Voxel size of axis 0 (X), 1 or 2 as the program computes it from the
  // image's ExtentMax and DataSizeV.
  static double GetVoxelSize(const cImage& image, int axis);
};
