/*
 * Finds out whether an input belongs to a series of numbered files in its folder and where each
 * file goes along Z, C and T. Detect splits the input's stem into text and digit runs, collects
 * the files whose names and images fit, and hands them to BuildLayout, which turns their counters
 * into positions. Detect then scales the extent of those positions by the block size of one file.
 * The members of a reported series are remembered in mAnswered, so later inputs from it are
 * answered as single images.
 */
#include "kxSeriesDetector.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "kxTiffInspector.h"

namespace
{
std::string Upper(std::string text)
{
  for (char& character : text)
    character = static_cast<char>(std::toupper(static_cast<unsigned char>(character)));
  return text;
}

std::string FileName(const std::string& path)
{
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

std::string Extension(const std::string& name)
{
  size_t dot = name.rfind('.');
  return dot == std::string::npos ? "" : name.substr(dot + 1);
}

// The dialog's one-sided rule: equal, or equal once the candidate's text is
// upper-cased.
bool SameText(const std::string& candidate, const std::string& input)
{
  // So candidate "tif" fits input "TIF", but candidate "TIF" does not fit input "tif".
  return candidate == input || Upper(candidate) == input;
}

bool IsCleanUtf8(const std::string& text)
{
  size_t i = 0;
  while (i < text.size())
  {
    unsigned char byte = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length, 0 for a byte that cannot start one. For C3 A9 the
    // length is 2, and A9 passes the continuation test.
    size_t length = byte < 0x80           ? 1
                    : (byte >> 5) == 0x6  ? 2
                    : (byte >> 4) == 0xE  ? 3
                    : (byte >> 3) == 0x1E ? 4
                                          : 0;
    if (length == 0 || i + length > text.size() || byte < 0x20 || byte == 0x7F)
      return false;
    for (size_t k = 1; k < length; ++k)
      if ((static_cast<unsigned char>(text[i + k]) & 0xC0) != 0x80)
        return false;
    i += length;
  }
  return true;
}

// Files can be joined only if each fills an equal block; voxel sizes are not compared.
bool SameBlock(const kxTiffImageModel& a, const kxTiffImageModel& b)
{
  const kxImageGeometry& x = a.mGeometry;
  const kxImageGeometry& y = b.mGeometry;
  return x.mSizeX == y.mSizeX && x.mSizeY == y.mSizeY && x.mSizeZ == y.mSizeZ && x.mSizeC == y.mSizeC &&
         x.mSizeT == y.mSizeT && x.mType == y.mType && a.mTypeName == b.mTypeName;
}

// Axis slots of the layout: 0 Z, 1 C, 2 T; -1 none.
int DelimiterAxis(const std::string& textBefore)
{
  static const std::vector<std::vector<std::string>> delimiters = {
    {"_Z", "_S", "-Z"}, {"_C", "_CH", "_W", "-C"}, {"_T", "_TP", "-T"}};
  // Upper-casing first lets "img_z" match "_Z" and give 0; "scan" matches nothing and gives -1.
  std::string upper = Upper(textBefore);
  for (int axis = 0; axis < 3; ++axis)
    for (const std::string& delimiter : delimiters[axis])
      if (upper.size() >= delimiter.size() &&
          upper.compare(upper.size() - delimiter.size(), delimiter.size(), delimiter) == 0)
        return axis;
  return -1;
}
} // namespace

kxSeriesDetector::kxSeriesDetector(kxTiffInspector& inspector) : mInspector(inspector)
{
}

// Text and counters alternate: "img_z012" gives "img_z" and a counter with text "012" and value
// 12.
std::vector<kxSeriesDetector::cToken> kxSeriesDetector::Tokenize(const std::string& stem)
{
  std::vector<cToken> tokens;
  for (char character : stem)
  {
    bool digit = character >= '0' && character <= '9';
    if (tokens.empty() || tokens.back().mIsCounter != digit)
      tokens.push_back({digit, "", 0});
    cToken& token = tokens.back();
    token.mText += character;
    if (digit)
    {
      uint64_t value = token.mValue;
      // A counter too long for 64 bits sticks at UINT64_MAX, since each further digit overflows
      // again.
      if (__builtin_mul_overflow(value, 10u, &value) ||
          __builtin_add_overflow(value, uint64_t(character - '0'), &value))
        value = UINT64_MAX;
      token.mValue = value;
    }
  }
  return tokens;
}

// Expects at least one member, as tokens[0] is read unconditionally. The first member's texts can
// stand for the others, because Detect admits only texts that differ in case at most and
// DelimiterAxis ignores case.
std::map<std::string, std::array<uint64_t, 3>> kxSeriesDetector::BuildLayout(
  const std::vector<std::string>& members)
{
  std::vector<std::vector<cToken>> tokens;
  for (const std::string& member : members)
    tokens.push_back(Tokenize(kxTiffInspector::GetStem(member)));
  // Counters by position; every member has the same number of them.
  std::vector<const cToken*> firstCounters;
  std::vector<std::string> textBefore;
  std::string text;
  for (const cToken& token : tokens[0])
    if (token.mIsCounter)
    {
      firstCounters.push_back(&token);
      textBefore.push_back(text);
      text.clear();
    }
    else
      text = token.mText;
  size_t counterCount = firstCounters.size();
  std::vector<std::vector<uint64_t>> values(members.size());
  for (size_t m = 0; m < members.size(); ++m)
    for (const cToken& token : tokens[m])
      if (token.mIsCounter)
        values[m].push_back(token.mValue);
  std::vector<uint64_t> minimum(counterCount, UINT64_MAX);
  std::vector<uint64_t> maximum(counterCount, 0);
  for (size_t m = 0; m < members.size(); ++m)
    for (size_t i = 0; i < counterCount && i < values[m].size(); ++i)
    {
      minimum[i] = std::min(minimum[i], values[m][i]);
      maximum[i] = std::max(maximum[i], values[m][i]);
    }

  std::vector<int> axis(counterCount, -1);
  bool used[3] = {false, false, false};
  for (size_t i = 0; i < counterCount; ++i)
  {
    axis[i] = DelimiterAxis(textBefore[i]);
    if (axis[i] >= 0)
      used[axis[i]] = true;
  }
  // Undelimited counters, widest range first (rightmost first on ties), take
  // the free axes in the order Z, T, C.
  std::vector<size_t> undelimited;
  for (size_t i = 0; i < counterCount; ++i)
    if (axis[i] < 0)
      undelimited.push_back(i);
  std::stable_sort(undelimited.begin(), undelimited.end(), [&](size_t a, size_t b) {
    uint64_t rangeA = maximum[a] - minimum[a];
    uint64_t rangeB = maximum[b] - minimum[b];
    return rangeA != rangeB ? rangeA > rangeB : a > b;
  });
  // For run1_003 to run2_020 the second counter has range 17 and takes Z, the first has range 1
  // and takes T. Once the three axes are used up, further undelimited counters keep -1 and do not
  // affect the positions.
  static const int freeOrder[] = {0, 2, 1};
  for (size_t i : undelimited)
    for (int candidate : freeOrder)
      if (!used[candidate])
      {
        axis[i] = candidate;
        used[candidate] = true;
        break;
      }

  // Every member at the place its counters give; places without a member
  // stay empty, so that every other plane keeps its place.
  std::map<std::string, std::array<uint64_t, 3>> layout;
  std::set<std::array<uint64_t, 3>> filled;
  std::array<uint64_t, 3> extent = {0, 0, 0};
  for (size_t m = 0; m < members.size(); ++m)
  {
    std::array<uint64_t, 3> index = {0, 0, 0};
    // Subtracting the minimum makes an axis start at 0: files z005, z006 and z008 get 0, 1 and 3.
    for (size_t i = 0; i < counterCount && i < values[m].size(); ++i)
      if (axis[i] >= 0)
        index[axis[i]] = values[m][i] - minimum[i];
    for (int a = 0; a < 3; ++a)
      extent[a] = std::max(extent[a], index[a]);
    filled.insert(index);
    layout[members[m]] = index;
  }
  unsigned __int128 positions = 1;
  // The cast precedes the addition, so an extent of UINT64_MAX does not wrap to 0.
  for (int a = 0; a < 3; ++a)
    positions *= static_cast<unsigned __int128>(extent[a]) + 1;
  // The conversion refuses a layout with more than twice as many positions
  // as files, as the series window withholds it.
  const bool apart = filled.size() == members.size();
  // Three files at 0, 1 and 3 need 4 positions where 6 are allowed, so the gap stays; z001 and
  // z100 need 100 where 4 are allowed and are poured below.
  if (apart && positions <= static_cast<unsigned __int128>(2) * members.size())
    return layout;

  // Counters that do not tell two members apart, or far too sparse: pour the
  // members in counter order into the axes the counters stand for.
  std::vector<size_t> order(members.size());
  for (size_t m = 0; m < members.size(); ++m)
    order[m] = m;
  // Equal counters fall back on the text, then the path, so the order does not depend on how the
  // members were listed.
  std::sort(order.begin(), order.end(), [&](size_t a, size_t b) {
    if (values[a] != values[b])
      return values[a] < values[b];
    std::string textA, textB;
    for (const cToken& token : tokens[a])
      if (!token.mIsCounter)
        textA += token.mText;
    for (const cToken& token : tokens[b])
      if (!token.mIsCounter)
        textB += token.mText;
    return textA != textB ? textA < textB : members[a] < members[b];
  });
  std::vector<size_t> entries;
  for (size_t i = 0; i < counterCount; ++i)
    if (axis[i] >= 0)
      entries.push_back(i);
  layout.clear();
  for (size_t k = 0; k < order.size(); ++k)
  {
    std::array<uint64_t, 3> index = {0, 0, 0};
    uint64_t rest = k;
    // Splits k like a number with mixed digits, the last counter running fastest. With T in 0..1
    // before Z in 0..4, k = 7 gives Z 2 and T 1. The first counter has no bound and takes what is
    // left; a size of 0 means that a range of UINT64_MAX wrapped when 1 was added, and that
    // counter takes everything.
    for (size_t e = entries.size(); e-- > 0;)
    {
      size_t counter = entries[e];
      uint64_t size = e == 0 ? UINT64_MAX : maximum[counter] - minimum[counter] + 1;
      index[axis[counter]] = size == 0 ? rest : rest % size;
      rest = size == 0 ? 0 : rest / size;
    }
    layout[members[order[k]]] = index;
  }
  return layout;
}

bool kxSeriesDetector::Detect(const std::string& input, cSeries& series)
{
  if (mAnswered.count(input))
    return false;
  const std::vector<kxTiffImageModel>& images = mInspector.Describe(input);
  if (images.size() != 1 || !images[0].mSeriesCapable)
    return false;
  const kxTiffImageModel& reference = images[0];
  std::string name = FileName(input);
  std::string stem = kxTiffInspector::GetStem(input);
  std::string extension = name.size() == stem.size() ? "" : Extension(name);
  std::vector<cToken> inputTokens = Tokenize(stem);
  size_t counters = 0;
  for (const cToken& token : inputTokens)
    counters += token.mIsCounter ? 1 : 0;
  // A series needs both a counter and some text in the stem, so 0001.tif starts none.
  if (counters == 0 || counters == inputTokens.size())
    return false;

  std::string folder = kxTiffInspector::GetFolderPart(input);
  std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(folder.empty() ? "." : folder.c_str()), closedir);
  if (!directory)
    return false;
  std::vector<std::string> members;
  while (dirent* entry = readdir(directory.get()))
  {
    std::string candidate = entry->d_name;
    std::string candidateStem = kxTiffInspector::GetStem(candidate);
    bool hasExtension = candidate.size() != candidateStem.size();
    // The name tests come first, so that only files with a fitting name are examined and
    // described.
    if (hasExtension != !extension.empty() ||
        (hasExtension && !SameText(Extension(candidate), extension)))
      continue;
    std::vector<cToken> tokens = Tokenize(candidateStem);
    if (tokens.size() != inputTokens.size())
      continue;
    bool match = true;
    for (size_t i = 0; i < tokens.size() && match; ++i)
      match = tokens[i].mIsCounter == inputTokens[i].mIsCounter &&
              (tokens[i].mIsCounter || SameText(tokens[i].mText, inputTokens[i].mText));
    if (!match)
      continue;
    std::string path = folder + candidate;
    struct stat info;
    if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
      continue;
    const std::vector<kxTiffImageModel>& candidateImages = mInspector.Describe(path);
    if (candidateImages.size() != 1 || !candidateImages[0].mSeriesCapable ||
        !SameBlock(candidateImages[0], reference))
      continue;
    // One such path gives up the whole series, as leaving out the file would open a false gap.
    if (!IsCleanUtf8(path))
      return false;
    members.push_back(path);
  }
  if (members.size() < 2)
    return false;
  // readdir has no set order; sorting fixes which member comes first and gives the series its
  // path.
  std::sort(members.begin(), members.end());
  std::map<std::string, std::array<uint64_t, 3>> positions = BuildLayout(members);
  const kxImageGeometry& block = reference.mGeometry;
  std::array<uint64_t, 3> extent = {0, 0, 0};
  // `series` is written only from here on, so a false result leaves it untouched.
  series.mLayout.clear();
  for (const auto& [member, index] : positions)
  {
    series.mLayout[member] = {0, 0, index[0], index[1], index[2]};
    for (int a = 0; a < 3; ++a)
      extent[a] = std::max(extent[a], index[a]);
  }
  series.mMembers = members;
  // The layout counts files, the sizes count planes: ten files of 5 planes each at Z positions 0
  // to 9 give a Z size of 50.
  series.mSizes = {block.mSizeX, block.mSizeY, (extent[0] + 1) * block.mSizeZ,
                   (extent[1] + 1) * block.mSizeC, (extent[2] + 1) * block.mSizeT};
  for (const std::string& member : members)
    mAnswered.insert(member);
  return true;
}
