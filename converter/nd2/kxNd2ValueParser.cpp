#include "kxNd2ValueParser.h"

#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>

#include "kxByteReader.h"
#include "kxUtf16Text.h"
#include "kxXmlReader.h"

namespace
{
enum : uint8_t
{
  kBool = 1,
  kInt32 = 2,
  kUInt32 = 3,
  kInt64 = 4,
  kUInt64 = 5,
  kDouble = 6,
  kPointer = 7,
  kString = 8,
  kByteArray = 9,
  kLevel = 11
};

class cBinaryReader
{
public:
  cBinaryReader(const uint8_t* data, size_t size) : mData(data), mSize(size) {}

  // Items from mPosition up to `end`, appended to `level`.
  void ReadItems(kxNd2Value& level, size_t end, uint64_t count, int depth)
  {
    if (depth > kxNd2ValueParser::kMaxDepth)
      Fail("levels nest too deep");
    // Every item takes at least two bytes, so a count beyond that is damage.
    // The count reserves nothing: a level's items hold its parent's bytes
    // too, so reserving at each level would ask for many times what the
    // data hold before an item is read.
    if (count > (end - mPosition) / 2 + 1)
      Fail("a level counts more items than its bytes hold");
    for (uint64_t i = 0; i < count; ++i)
      ReadItem(level, end, depth);
  }

  // Top-level items until the data ends or zero padding begins.
  void ReadAll(kxNd2Value& root)
  {
    while (mPosition + 2 <= mSize && mData[mPosition] != 0)
      ReadItem(root, mSize, 0);
  }

private:
  [[noreturn]] void Fail(const std::string& what) const
  {
    throw std::runtime_error("ND2 metadata is damaged at byte " + std::to_string(mPosition) + ": " +
                             what);
  }

  void Need(size_t bytes, size_t end) const
  {
    if (bytes > end - mPosition)
      Fail("an item runs past its level");
  }

  template <typename T>
  T ReadNumber(size_t end)
  {
    Need(sizeof(T), end);
    const T value = kxByteReader::Load<T>(mData + mPosition);
    mPosition += sizeof(T);
    return value;
  }

  void ReadItem(kxNd2Value& level, size_t end, int depth)
  {
    const size_t start = mPosition;
    Need(2, end);
    const uint8_t type = mData[mPosition];
    const size_t nameUnits = mData[mPosition + 1];
    mPosition += 2;
    Need(nameUnits * 2, end);
    kxNd2Value item;
    // The name's length counts its terminating null.
    item.mName = kxDecodeUtf16Le(mData + mPosition, 2 * (nameUnits > 0 ? nameUnits - 1 : 0));
    mPosition += nameUnits * 2;
    item.mKind = kxNd2Value::cKind::Number;
    switch (type)
    {
    case kBool:
      item.mNumber = ReadNumber<uint8_t>(end);
      break;
    case kInt32:
      item.mNumber = ReadNumber<int32_t>(end);
      break;
    case kUInt32:
      item.mNumber = ReadNumber<uint32_t>(end);
      break;
    case kInt64:
      item.mNumber = static_cast<double>(ReadNumber<int64_t>(end));
      break;
    case kUInt64:
    case kPointer:
      item.mNumber = static_cast<double>(ReadNumber<uint64_t>(end));
      break;
    case kDouble:
    {
      item.mNumber = ReadNumber<double>(end);
      break;
    }
    case kString:
      ReadText(item, end);
      break;
    case kByteArray:
      ReadBytes(item, end);
      break;
    case kLevel:
      ReadLevel(item, start, end, depth);
      break;
    default:
      Fail("unknown item type " + std::to_string(type));
    }
    level.mChildren.push_back(std::move(item));
  }

  // UTF-16LE up to a null unit.
  void ReadText(kxNd2Value& item, size_t end)
  {
    item.mKind = kxNd2Value::cKind::Text;
    size_t units = 0;
    while (true)
    {
      Need(units * 2 + 2, end);
      if (mData[mPosition + units * 2] == 0 && mData[mPosition + units * 2 + 1] == 0)
        break;
      ++units;
    }
    item.mText = kxDecodeUtf16Le(mData + mPosition, 2 * units);
    mPosition += units * 2 + 2;
  }

  // A 64-bit length and the bytes.
  void ReadBytes(kxNd2Value& item, size_t end)
  {
    item.mKind = kxNd2Value::cKind::Bytes;
    uint64_t bytes = ReadNumber<uint64_t>(end);
    Need(bytes, end);
    item.mText.assign(reinterpret_cast<const char*>(mData + mPosition), static_cast<size_t>(bytes));
    mPosition += static_cast<size_t>(bytes);
  }

  // The level's item count and length, its items, then their offsets; the
  // level's item began at `start`.
  void ReadLevel(kxNd2Value& item, size_t start, size_t end, int depth)
  {
    item.mKind = kxNd2Value::cKind::Level;
    const uint64_t count = ReadNumber<uint32_t>(end);
    // The length runs from the item's first byte to the end of its items;
    // the items' offsets follow.
    const uint64_t length = ReadNumber<uint64_t>(end);
    if (length > end - start || start + length < mPosition)
      Fail("a level's length does not fit");
    const size_t itemsEnd = start + static_cast<size_t>(length);
    ReadItems(item, itemsEnd, count, depth + 1);
    if (mPosition != itemsEnd)
      Fail("a level's items do not fill its length");
    Need(count * 8, end);
    mPosition += static_cast<size_t>(count * 8);
  }

  const uint8_t* mData;
  size_t mSize;
  size_t mPosition = 0;
};

void SetXmlValue(kxNd2Value& item, const char* runType, const char* value)
{
  const std::string type = runType ? runType : "";
  if (!value)
    return;
  item.mText = value;
  item.mKind = kxNd2Value::cKind::Text;
  if (type.find("String") != std::string::npos)
    return;
  if (item.mText == "true" || item.mText == "false")
  {
    item.mKind = kxNd2Value::cKind::Number;
    item.mNumber = item.mText == "true" ? 1 : 0;
    return;
  }
  char* end = nullptr;
  double number = std::strtod(value, &end);
  if (end != value && *end == '\0')
  {
    item.mKind = kxNd2Value::cKind::Number;
    item.mNumber = number;
    item.mText.clear();
  }
}

// One element per item; the document element ("variant") stands for the
// chunk itself.
class cXmlHandler : public kxXmlReader::cHandler
{
public:
  explicit cXmlHandler(kxNd2Value& root) : mOpen{&root} {}

  void Start(const char* name, const char** attributes) override
  {
    if (++mDepth > kxNd2ValueParser::kMaxDepth + 1)
      throw std::runtime_error("ND2 metadata is damaged: levels nest too deep");
    if (mDepth == 1)
      return;
    kxNd2Value& parent = *mOpen.back();
    parent.mKind = kxNd2Value::cKind::Level;
    parent.mText.clear();
    parent.mChildren.emplace_back();
    kxNd2Value& item = parent.mChildren.back();
    item.mName = name;
    SetXmlValue(item, kxXmlReader::FindAttribute(attributes, "runtype"),
                kxXmlReader::FindAttribute(attributes, "value"));
    mOpen.push_back(&item);
  }

  void End(const char*) override
  {
    if (mDepth-- > 1)
      mOpen.pop_back();
  }

private:
  // The open elements, the root (the document) first. Kept by pointer: only
  // the innermost one gains children, so no vector that holds an open
  // element grows.
  std::vector<kxNd2Value*> mOpen;
  int mDepth = 0;
};

kxNd2Value ParseXml(const uint8_t* data, size_t size)
{
  kxNd2Value root;
  cXmlHandler handler(root);
  kxXmlReader::Parse("ND2 metadata", reinterpret_cast<const char*>(data), size, handler,
                     kxXmlReader::cEncoding::Declared);
  return root;
}
} // namespace

kxNd2Value kxNd2ValueParser::Parse(const uint8_t* data, size_t size)
{
  size_t start = 0;
  // An optional byte order mark and white space before the XML declaration.
  if (size >= 3 && data[0] == 0xEF && data[1] == 0xBB && data[2] == 0xBF)
    start = 3;
  while (start < size && (data[start] == ' ' || data[start] == '\r' || data[start] == '\n'))
    ++start;
  if (start < size && data[start] == '<')
    return ParseXml(data, size);
  kxNd2Value root;
  cBinaryReader reader(data, size);
  reader.ReadAll(root);
  return root;
}
