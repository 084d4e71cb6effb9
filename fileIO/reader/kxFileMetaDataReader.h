#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "kxFileSeriesLayout.h"
#include "kxSectionContainer.h"
#include "kxString.h"
#include "kxVector3.h"

// What the application core asks of an analysed input: its format and
// converter, the files of its data set, its images with their sizes, voxel
// sizes and parameter sections, and the file-series layouts of its job.
class kxFileMetaDataReader
{
public:
  virtual ~kxFileMetaDataReader();

  virtual kxString GetFileConverter() = 0;
  virtual kxString GetFileFormat() = 0;
  virtual std::vector<kxString> GetFileNames() = 0;
  virtual std::vector<kxString> GetFileSeriesLayoutsXml() = 0;
  virtual bool NeedsConfiguration() = 0;
  // Lets the user adjust a numbered file series; true when accepted.
  virtual bool AdjustFileSeries() = 0;
  virtual kxVector3 GetVoxelSize() = 0;
  virtual kxVector3 GetEffectiveVoxelSize() = 0;
  // X, Y, Z, C, T.
  virtual std::array<float, 5> GetImageSize() = 0;
  virtual const kxVector3& GetForcedVoxelSize() = 0;
  virtual void SetForcedVoxelSize(double x, double y, double z) = 0;
  virtual uint64_t GetNumberOfImages() = 0;
  virtual void SetActiveImage(uint64_t index) = 0;
  virtual bool IsSeriesConfigurable() = 0;
  virtual std::vector<kxFileSeriesLayout> GetFileSeriesLayouts() = 0;
  virtual kxSectionContainer GetParameters() = 0;
};
