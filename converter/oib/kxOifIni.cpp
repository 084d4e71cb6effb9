/*
 * Parses INI text into named sections of key and value pairs that keep their order and repeats.
 * Bytes that begin with the UTF-16LE mark are decoded first; others are taken as they are. The
 * getters answer from the parsed sections and return an empty list or string for what is absent.
 */
#include "kxOifIni.h"

#include "kxUtf16Text.h"

namespace
{
std::string Trim(const std::string& text)
{
  size_t first = text.find_first_not_of(" \t\r\n");
  if (first == std::string::npos)
    return "";
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}
} // namespace

kxOifIni kxOifIni::Parse(const std::string& bytes)
{
  std::string text = bytes;
  if (bytes.size() >= 2 && static_cast<uint8_t>(bytes[0]) == 0xFF &&
      static_cast<uint8_t>(bytes[1]) == 0xFE)
    text = kxDecodeUtf16Le(reinterpret_cast<const uint8_t*>(bytes.data()) + 2, bytes.size() - 2);
  kxOifIni ini;
  // Null until the first header, so pairs before it are dropped.
  std::vector<std::pair<std::string, std::string>>* section = nullptr;
  size_t start = 0;
  while (start < text.size())
  {
    size_t end = text.find('\n', start);
    if (end == std::string::npos)
      end = text.size();
    std::string line = Trim(text.substr(start, end - start));
    start = end + 1;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']')
    {
      // A repeated header reopens its section, and further pairs are appended to the earlier ones.
      section = &ini.mSections[line.substr(1, line.size() - 2)];
      continue;
    }
    // The first '=' splits the line, so "a=b=c" gives key "a" and value "b=c".
    size_t equals = line.find('=');
    if (!section || equals == std::string::npos)
      continue;
    std::string value = Trim(line.substr(equals + 1));
    // Quotes are removed only as a pair, after trimming, so blanks inside them survive; the size
    // test keeps a lone quote.
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
      value = value.substr(1, value.size() - 2);
    section->emplace_back(Trim(line.substr(0, equals)), value);
  }
  return ini;
}

bool kxOifIni::HasSection(const std::string& section) const
{
  return mSections.count(section) != 0;
}

const std::vector<std::pair<std::string, std::string>>& kxOifIni::GetSection(
  const std::string& section) const
{
  // Static, so the returned reference outlives the call.
  static const std::vector<std::pair<std::string, std::string>> kNone;
  auto found = mSections.find(section);
  return found == mSections.end() ? kNone : found->second;
}

std::string kxOifIni::Get(const std::string& section, const std::string& key) const
{
  for (const auto& [name, value] : GetSection(section))
    if (name == key)
      return value;
  return "";
}
