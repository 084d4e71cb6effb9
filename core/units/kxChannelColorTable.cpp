#include "kxChannelColorTable.h"

namespace
{
const char* const kColorHintNames[] = {"ColorDefaultHint", "ColorLUTHint", "ColorEmissionHint"};
}

kxChannelColorTable::kxChannelColorTable()
{
  SetDefaults();
}

kxChannelColorTable::kxChannelColorTable(const kxColorTable& colors)
{
  if (colors.size() == 4)
    mColors = colors;
  else
    SetDefaults();
}

void kxChannelColorTable::SetDefaults()
{
  mColors = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 1, 1}};
}

const kxColorRGB& kxChannelColorTable::GetColor(uint64_t channelIndex) const
{
  return channelIndex < mColors.size() ? mColors[channelIndex] : mColors.back();
}

const kxColorTable& kxChannelColorTable::GetColors() const
{
  return mColors;
}

kxString kxGetColorHintName(int32_t hint)
{
  if (hint < 0 || hint > 2)
    return "";
  return kColorHintNames[hint];
}

int32_t kxGetColorHint(const kxString& name)
{
  if (name == kColorHintNames[0])
    return 0;
  if (name == kColorHintNames[2])
    return 2;
  return 1;
}
