/*
 * Parses the text header of an ICS file in one pass. The constructor cuts the text at the line
 * separator, has Split cut each line into fields, and stores the values of the categories and keys
 * it knows until it meets "end". Counts that place the samples go through ParseCount, which
 * throws, while scales go through ParseNumber, which falls back to 0.
 */
#include "kxIcsHeader.h"

#include <cerrno>
#include <cstdlib>
#include <stdexcept>

namespace
{
// Empty fields are dropped, so separators in a row act as one, and a value's position counts only
// the non-empty fields before it.
std::vector<std::string> Split(const std::string& line, char separator)
{
  std::vector<std::string> fields;
  size_t start = 0;
  while (start <= line.size())
  {
    size_t end = line.find(separator, start);
    if (end == std::string::npos)
      end = line.size();
    std::string field = line.substr(start, end - start);
    // Lines may end in CR LF, and some writers pad with blanks.
    while (!field.empty() && (field.back() == '\r' || field.back() == ' '))
      field.pop_back();
    while (!field.empty() && field.front() == ' ')
      field.erase(0, 1);
    if (!field.empty())
      fields.push_back(field);
    start = end + 1;
  }
  return fields;
}

// Refuses text that strtoull would let through: "12px" stops before the end, a value beyond 64
// bits sets errno, and "-1" would wrap round to a huge count.
uint64_t ParseCount(const std::string& text, const std::string& what)
{
  errno = 0;
  char* end = nullptr;
  const unsigned long long value = std::strtoull(text.c_str(), &end, 10);
  if (text.empty() || *end != '\0' || errno != 0 || text[0] == '-')
    throw std::runtime_error("ICS " + what + " \"" + text + "\" is not a count");
  return value;
}

double ParseNumber(const std::string& text)
{
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  return *end == '\0' && !text.empty() ? value : 0;
}
} // namespace

kxIcsHeader::kxIcsHeader(const std::string& text)
{
  if (text.size() < 3)
    throw std::runtime_error("ICS header too short");
  const char fieldSeparator = text[0];
  const char lineSeparator = text[1];
  size_t start = 2;
  while (start < text.size())
  {
    size_t stop = text.find(lineSeparator, start);
    const bool last = stop == std::string::npos;
    const std::vector<std::string> fields =
      Split(text.substr(start, last ? std::string::npos : stop - start), fieldSeparator);
    // Moved on before the "end" test, so that mEnd is the byte after that line's separator: with
    // "end" at bytes 200 to 202 and the separator at 203, it is 204.
    start = last ? text.size() : stop + 1;
    if (fields.empty())
      continue;
    const std::string& category = fields[0];
    if (category == "end")
    {
      mEnd = start;
      break;
    }
    // The version line has only two fields, so it must be handled before shorter lines are skipped
    // below.
    if (category == "ics_version" && fields.size() >= 2)
      mVersion = fields[1];
    if (fields.size() < 3)
      continue;
    const std::string& key = fields[1];
    const std::vector<std::string> values(fields.begin() + 2, fields.end());
    if (category == "layout" && key == "order")
      mOrder = values;
    else if (category == "layout" && key == "sizes")
    {
      mSizes.clear();
      for (const std::string& value : values)
        mSizes.push_back(ParseCount(value, "size"));
    }
    else if (category == "layout" && key == "significant_bits")
      mSignificantBits =
        static_cast<uint32_t>(std::min<uint64_t>(ParseCount(values[0], "significant_bits"), 1024));
    else if (category == "representation" && key == "format")
      mFormat = values[0];
    else if (category == "representation" && key == "sign")
      mSigned = values[0] == "signed";
    else if (category == "representation" && key == "compression")
      mCompression = values[0];
    else if (category == "representation" && key == "byte_order")
    {
      mByteOrder.clear();
      for (const std::string& value : values)
        mByteOrder.push_back(
          static_cast<int32_t>(std::min<uint64_t>(ParseCount(value, "byte order"), 64)));
    }
    else if (category == "parameter" && key == "scale")
    {
      mScale.clear();
      for (const std::string& value : values)
        mScale.push_back(ParseNumber(value));
    }
    else if (category == "parameter" && key == "units")
      mUnits = values;
    else if (category == "source" && key == "file")
      mSourceFile = values[0];
    else if (category == "source" && key == "offset")
    {
      mSourceOffset = ParseCount(values[0], "source offset");
      // Tells a given offset of 0 from none at all.
      mHasSourceOffset = true;
    }
  }
  // Callers rely on this: they read the first entry of both lists unchecked and use one index for
  // the two.
  if (mOrder.empty() || mOrder.size() != mSizes.size())
    throw std::runtime_error("ICS layout order and sizes missing or of different lengths");
}
