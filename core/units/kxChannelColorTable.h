#pragma once

#include <cstdint>

#include "kxColorRGB.h"
#include "kxString.h"

// Default colours of image channels: red, green, blue, white. It always holds
// exactly four colours; channels beyond the last take the last.
class kxChannelColorTable
{
public:
  kxChannelColorTable();
  // Takes `colors` only when it holds exactly four entries, else the defaults.
  explicit kxChannelColorTable(const kxColorTable& colors);

  void SetDefaults();
  const kxColorRGB& GetColor(uint64_t channelIndex) const;
  const kxColorTable& GetColors() const;

private:
  kxColorTable mColors;
};

// Names of the colour hints 0 "ColorDefaultHint", 1 "ColorLUTHint" and
// 2 "ColorEmissionHint"; "" for any other hint.
kxString kxGetColorHintName(int32_t hint);
// The hint of a name; 1 for every text that names no hint.
int32_t kxGetColorHint(const kxString& name);
