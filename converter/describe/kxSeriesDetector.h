#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "kxTiffImageModel.h"

class kxTiffInspector;

// Finds the numbered file series an input belongs to: the files of its
// folder named like it whose single image has the same block and pixel type,
// laid out by the counters in their names.
class kxSeriesDetector
{
public:
  struct cSeries
  {
    // Members as spelled for the answer, ascending byte order.
    std::vector<std::string> mMembers;
    // Block positions x, y, z, c, t of each member.
    std::map<std::string, std::array<uint64_t, 5>> mLayout;
    // Sizes X, Y, Z, C, T of the whole series.
    std::array<uint64_t, 5> mSizes{};
  };

  explicit kxSeriesDetector(kxTiffInspector& inspector);

  // True and `series` when `input` starts a series that no earlier call of
  // this detector answered.
  bool Detect(const std::string& input, cSeries& series);

  // Text and counter tokens of a file stem; exposed for the layout rules.
  struct cToken
  {
    bool mIsCounter = false;
    std::string mText;
    uint64_t mValue = 0;
  };
  static std::vector<cToken> Tokenize(const std::string& stem);

  // The default layout of a set of member paths.
  static std::map<std::string, std::array<uint64_t, 3>> BuildLayout(
    const std::vector<std::string>& members);

private:
  kxTiffInspector& mInspector;
  std::set<std::string> mAnswered;
};
