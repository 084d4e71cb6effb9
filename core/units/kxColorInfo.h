#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>

#include "kxColorRGB.h"
#include "kxDataType.h"
#include "kxString.h"

// How one image channel is shown: a base colour (type 0) or a colour table
// (type 1), an opacity, a display range, data limits and a gamma.
class kxColorInfo
{
public:
  kxColorInfo();
  kxColorInfo(float red, float green, float blue, float opacity);
  kxColorInfo(const kxColorRGB& baseColor, float opacity);
  kxColorInfo(const kxColorTable& table, float opacity);

  int32_t GetType() const;
  // Type 1 on an empty table first builds a 256-entry ramp from black to the
  // base colour.
  void SetType(int32_t type);
  static kxString GetTypeName(int32_t type);
  // Sets the type for "BaseColor" and "TableColor", ignores any other text.
  void ParseTypeName(const kxString& name);

  const kxColorRGB& GetBaseColor() const;
  void GetBaseColor(kxColorRGB& color) const;
  // Also sets type 0.
  void SetBaseColor(const kxColorRGB& color);

  const kxColorTable& GetTable() const;
  // Also sets type 1.
  void SetTable(const kxColorTable& table);
  std::size_t GetTableSize() const;
  // Sets type 1; appends white entries or drops entries from the end.
  void SetTableSize(std::size_t size);

  // The table accessors throw kxIllegalRangeException for an index not below
  // the table size.
  kxColorRGB GetTableEntry(std::size_t index) const;
  void GetTableEntry(std::size_t index, kxColorRGB& color) const;
  void SetTableEntry(std::size_t index, const kxColorRGB& color);
  kxColorRGB& operator[](std::size_t index);
  const kxColorRGB& operator[](std::size_t index) const;
  // Fill the entries strictly between the two indexes by linear steps in RGB
  // or in HSV (the hue as a plain number, not the short way round).
  void InterpolateRGB(std::size_t first, std::size_t last);
  void InterpolateHSV(std::size_t first, std::size_t last);

  // Either order; equal ends are widened a little so the width is never 0.
  void SetRange(float first, float second);
  void SetLimits(float first, float second);
  float GetRangeMin() const;
  float GetRangeMax() const;
  float GetLimitMin() const;
  float GetLimitMax() const;
  // Range 0..GetTypeMax for UInt8, UInt16 and UInt32, 0..1 for Float; other
  // types throw kxNotSupportedException.
  void SetRangeFromType(kxDataType type);
  // The largest value of the type; 0 for types other than UInt8, UInt16,
  // UInt32 and Float.
  static float GetTypeMax(kxDataType type);

  float GetGamma() const;
  // Clamps to 0.1..5.
  void SetGamma(float gamma);
  // The data value shown at half brightness.
  float GetGammaMidValue() const;
  void SetGammaFromMidValue(float midValue);

  // A random base colour for count 0, else a table of `count` random colours
  // over the range minimum..count.
  void Randomize(std::size_t count);
  // Type, range, opacity, base colour and table, one line each.
  kxString GetInfoText() const;

private:
  int32_t mType = 0;
  kxColorRGB mBaseColor{1, 1, 1};
  kxColorTable mTable;
  float mOpacity = 1.0f;
  float mRangeMin = 0.0f;
  float mRangeMax = 255.0f;
  // No limits are set while both are the largest float.
  float mLimitMin = std::numeric_limits<float>::max();
  float mLimitMax = std::numeric_limits<float>::max();
  float mGamma = 1.0f;
};
