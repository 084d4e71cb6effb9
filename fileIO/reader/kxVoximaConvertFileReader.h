#pragma once

#include <memory>
#include <optional>
#include <vector>

#include "kxFileMetaDataReader.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderImpl.h"
#include "kxImageDescriptor.h"

// An input presented as a file reader without reading pixels: everything
// comes from the image descriptors the external converter printed for it.
// One reader per analysed input, used on one thread.
class kxVoximaConvertFileReader : public kxFileMetaDataReader
{
public:
  // Holds the descriptors and builds one parameter container per image on
  // first use. The pixel-data operations and GetDimension are refused.
  class cFileReaderImpl : public kxFileReaderImpl
  {
  public:
    cFileReaderImpl(const kxString& path, std::vector<kxImageDescriptor> descriptors);

    const std::vector<kxImageDescriptor>& GetDescriptors() const;

    uint64_t GetNumberOfImages() override;
    void SetActiveImage(uint64_t index) override;
    uint64_t GetActiveImage() override;
    bool IsSeriesConfigurable() override;
    // n layouts make n images, each a copy of the first with its layout.
    void SetFileSeriesLayouts(const std::vector<kxFileSeriesLayout>& layouts) override;
    std::vector<kxFileSeriesLayout> GetFileSeriesLayouts() override;
    // Only for a series-configurable active image: one of its dependent files.
    bool IsFileOfImage(const kxString& fileName) override;
    bool IsSceneConfigurable() override;
    kxString GetReaderExtension() override;
    kxDataType GetDataType() override;
    std::vector<int32_t> GetDimensionSequence() override;
    uint32_t GetDimension(int32_t code) override;
    std::vector<uint64_t> GetDataSizeV() override;
    std::vector<uint64_t> GetDataBlockSizeV() override;
    void ReadDataBlock(void* buffer, uint64_t size) override;
    void GoToDataBlock(uint64_t index) override;
    bool GoToNextDataBlock() override;
    void GetExtents(kxVector3& minimum, kxVector3& maximum) override;
    // The active image's container; empty for an index beyond the images.
    kxSectionContainer GetParameters() override;

  private:
    const kxSectionContainer* GetActiveContainer();
    void BuildContainers();

    std::vector<kxImageDescriptor> mDescriptors;
    std::vector<kxSectionContainer> mContainers;
    bool mBuilt = false;
    std::vector<kxFileSeriesLayout> mLayouts;
    uint64_t mActiveImage = 0;
  };

  // kxFileFormatException "Unknown File Format." for an empty list.
  kxVoximaConvertFileReader(const kxString& path, const std::vector<kxImageDescriptor>& descriptors);
  ~kxVoximaConvertFileReader() override;

  kxString GetFileConverter() override;
  kxString GetFileFormat() override;
  // The dependent files of all images, each once, in byte order.
  std::vector<kxString> GetFileNames() override;
  std::vector<kxString> GetFileSeriesLayoutsXml() override;
  bool NeedsConfiguration() override;
  // Shows a series-configurable input in the process-wide series model; an
  // accepted adjustment replaces the layouts (one image per layout) and the
  // forced voxel size. The series model shows the arrangement accepted last,
  // if any. The reader's level is restored on every way out.
  bool AdjustFileSeries() override;
  // Computed from the active image's extents and sizes.
  kxVector3 GetVoxelSize() override;
  // Per axis the forced value where it is set (non-zero and finite), else
  // the computed one.
  kxVector3 GetEffectiveVoxelSize() override;
  // X, Y, Z of the active image; C and T stay 1.
  std::array<float, 5> GetImageSize() override;
  const kxVector3& GetForcedVoxelSize() override;
  void SetForcedVoxelSize(double x, double y, double z) override;
  uint64_t GetNumberOfImages() override;
  void SetActiveImage(uint64_t index) override;
  bool IsSeriesConfigurable() override;
  std::vector<kxFileSeriesLayout> GetFileSeriesLayouts() override;
  kxSectionContainer GetParameters() override;

  cFileReaderImpl& GetImpl();

private:
  kxVector3 mForcedVoxelSize;
  std::shared_ptr<cFileReaderImpl> mImpl;
  // The arrangement that made the current layouts.
  std::optional<kxFileReaderSeriesAdjustable2Dialog::cArrangement> mSeriesArrangement;
};
