#pragma once

#include <cstdint>
#include <vector>

#include "kxColorInfo.h"
#include "kxColorRGB.h"
#include "kxDataType.h"
#include "kxFileImageId.h"
#include "kxFileSeriesLayout.h"
#include "kxSAXExpat.h"
#include "kxSectionContainer.h"
#include "kxString.h"
#include "kxTimeInfo.h"
#include "kxVector3.h"

// Base of the file readers: one object describes one input file. Every
// operation has a quiet default, so a concrete reader overrides only what it
// knows; the pixel-data operations and the storage description are abstract.
//
// Dimension codes: 0 X, 1 Y, 2 Z, 3 C, 4 T. The dimension sequence lists the
// codes in storage order; data and block sizes are in that same order.
class kxFileReaderImpl
{
public:
  kxFileReaderImpl(const kxString& fileName, bool flag);
  virtual ~kxFileReaderImpl();

  // The given name when that file exists, else nothing.
  virtual std::vector<kxString> GetFileNames(const kxString& fileName);
  virtual uint64_t GetNumberOfImages();
  virtual void SetActiveImage(uint64_t index);
  virtual uint64_t GetActiveImage();
  // The reader's id with the active image as its image index.
  virtual kxFileImageId GetFileImageId();
  virtual bool IsSeriesConfigurable();
  virtual void SetFileSeriesLayouts(const std::vector<kxFileSeriesLayout>& layouts);
  virtual std::vector<kxFileSeriesLayout> GetFileSeriesLayouts();
  virtual bool IsFileOfImage(const kxString& fileName);
  virtual bool IsSceneConfigurable();
  virtual uint32_t GetNumberOfLevels();
  virtual uint64_t GetLevel();
  virtual void SetLevel(uint64_t level);
  virtual kxString GetReaderName();
  virtual kxString GetReaderExtension() = 0;
  virtual kxDataType GetDataType() = 0;
  virtual std::vector<int32_t> GetDimensionSequence() = 0;
  // Position of `code` in the dimension sequence; kxArgumentException when
  // the sequence lacks it.
  virtual uint32_t GetDimension(int32_t code);
  virtual std::vector<uint64_t> GetDataSizeV() = 0;
  virtual std::vector<uint64_t> GetDataBlockSizeV() = 0;
  // Reads the current block into `buffer` of `size` bytes.
  virtual void ReadDataBlock(void* buffer, uint64_t size) = 0;
  virtual void GoToDataBlock(uint64_t index) = 0;
  virtual bool GoToNextDataBlock() = 0;
  virtual void GetExtents(kxVector3& minimum, kxVector3& maximum) = 0;
  virtual kxVector3 GetExtentMin();
  virtual kxVector3 GetExtentMax();
  // (maximum - minimum) / size per axis X, Y, Z.
  virtual kxVector3 GetVoxelSize();
  virtual kxSectionContainer GetParameters() = 0;
  // `index` seconds after the start of day 0.
  virtual kxTimeInfo GetTimePoint(uint64_t index);
  virtual std::vector<kxTimeInfo> GetTimePoints();
  // White for a single channel, else the default colour of the channel.
  virtual kxColorInfo GetChannelColor(uint64_t index);
  virtual std::vector<kxColorInfo> GetChannelColors();

  // A list of five in storage order to code order, and back.
  std::vector<uint64_t> ToDimensionOrder(const std::vector<uint64_t>& storageOrder);
  std::vector<uint64_t> ToStorageOrder(const std::vector<uint64_t>& dimensionOrder);
  // Five sizes in code order.
  std::vector<uint64_t> GetDataSizeByDimension();
  uint64_t GetDataSizeOfDimension(int32_t code);
  // Size of the dimension stored at `position`.
  uint64_t GetDataSizeAtPosition(uint32_t position);
  std::vector<uint64_t> GetDataBlockSizeByDimension();
  uint64_t GetDataBlockSizeOfDimension(int32_t code);
  uint64_t GetDataBlockSizeAtPosition(uint32_t position);
  uint64_t GetDataBlockVoxelCount();
  // Index of the block holding the voxel; stored dimension 0 varies fastest.
  // A block size of 0 is refused with kxArgumentException.
  uint64_t GetDataBlockIndex(uint64_t x, uint64_t y, uint64_t z, uint64_t c, uint64_t t);
  uint64_t GetNumberOfDataBlocks();

  static kxColorRGB GetDefaultChannelColor(uint64_t index);
  static kxColorTable GetDefaultChannelColors();
  // Takes exactly four colours; any other count restores red, green, blue, white.
  static void SetDefaultChannelColors(const kxColorTable& colors);
  // "nm", "um", "mm", "m" or "" for a unit name in any spelling.
  static kxString NormalizeLengthUnit(const kxString& unit);

  // The "FileSeriesLayout" text of a layout, and the layout of such a text.
  static kxString WriteFileSeriesLayout(const kxFileSeriesLayout& layout);
  static kxFileSeriesLayout ParseFileSeriesLayout(const kxString& text);

  // Collects the "ImageIndex" elements of a layout text; attributes are taken
  // by position (name, x, y, z, c, t).
  class cFileLayoutXmlParser : public kxSAXExpat
  {
  public:
    cFileLayoutXmlParser();
    ~cFileLayoutXmlParser() override;

    const kxFileSeriesLayout& GetLayout() const;

  protected:
    bool OnStartElement(const kxString& name, const std::vector<kxString>& attributes) override;
    bool OnEndElement(const kxString& name, const kxString& text) override;

  private:
    kxFileSeriesLayout mLayout;
  };

private:
  std::vector<uint64_t> ByDimension(const std::vector<uint64_t>& sizes);
  static uint64_t PickDimension(const std::vector<uint64_t>& byDimension, int32_t code,
                                const char* operation);
  uint64_t PickPosition(const std::vector<uint64_t>& byDimension, uint32_t position,
                        const char* operation);

  kxFileImageId mFileImageId;
};
