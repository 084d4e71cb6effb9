#pragma once

#include <cstddef>
#include <cstdint>

// Decodes one TIFF strip or tile to exactly the bytes libtiff's
// TIFFReadEncodedStrip or TIFFReadEncodedTile gives (the predictor undone,
// elements in the machine's byte order), on any thread. Only what it can
// match for certain is decoded here: deflate and LZW, predictors 1 to 3.
class kxTiffBlockDecoder
{
public:
  struct cLayout
  {
    uint16_t mCompression = 1;
    uint16_t mPredictor = 1;
    uint16_t mBits = 8;
    uint16_t mFormat = 1;
    // Samples per pixel within the block: all of them, or one when planes
    // are separate.
    uint16_t mSamples = 1;
    // The file's byte order is not the machine's.
    bool mSwapped = false;
    // Pixels per row of the block (a strip's image width, a tile's width)
    // and its rows (a strip's own, a tile's whole height).
    uint32_t mWidth = 0;
    uint32_t mRows = 0;

    uint64_t GetRowBytes() const;
    uint64_t GetBytes() const { return GetRowBytes() * mRows; }
  };

  // Whether blocks of `layout` decode here.
  static bool CanDecode(const cLayout& layout);
  // Decodes `size` stored bytes into `target` (layout.GetBytes() bytes);
  // false when they do not decode cleanly to that size, which libtiff then
  // judges.
  static bool Decode(const cLayout& layout, const uint8_t* data, std::size_t size, uint8_t* target);
};
