#include "kxLifFile.h"

#include <algorithm>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxUtf16Text.h"

namespace
{
// Every block, the header block too, starts with this test value, and each
// of its fields with the byte kFieldMark.
constexpr uint32_t kTestValue = 0x70;
constexpr uint8_t kFieldMark = 0x2A;
// A block id is a short name ("MemBlock_138"); longer ones are damage.
constexpr uint32_t kMaxIdCharacters = 1024;
// A file of more blocks is damage; walking them all would read for minutes.
constexpr size_t kMaxBlocks = 1 << 20;

} // namespace

kxLifFile::kxLifFile(const std::string& path) : mFile(path)
{
  ReadHeader();
}

bool kxLifFile::HasLifMagic(const std::string& head)
{
  kxByteReader fields(reinterpret_cast<const uint8_t*>(head.data()), head.size());
  const uint32_t testValue = fields.Read<uint32_t>(0);
  const uint8_t mark = fields.Read<uint8_t>(8);
  // The metadata's length ends the header block.
  fields.Read<uint32_t>(9);
  return fields.GetError().empty() && testValue == kTestValue && mark == kFieldMark;
}

const std::string& kxLifFile::GetMetadata() const
{
  return mMetadata;
}

const kxLifFile::cBlock* kxLifFile::FindBlock(const std::string& id) const
{
  for (const cBlock& block : mBlocks)
    if (block.mId == id)
      return &block;
  return nullptr;
}

const std::string& kxLifFile::GetDamage() const
{
  return mDamage;
}

uint64_t kxLifFile::ReadSome(uint64_t offset, uint8_t* target, uint64_t size) const
{
  // Never past the size the file had when opened, whose blocks were walked.
  const uint64_t fileSize = mFile.GetSize();
  return offset >= fileSize ? 0 : mFile.ReadSome(offset, target, std::min(size, fileSize - offset));
}

void kxLifFile::Read(uint64_t offset, void* target, uint64_t size) const
{
  if (ReadSome(offset, static_cast<uint8_t*>(target), size) != size)
    throw std::runtime_error(mFile.GetPath() + " is cut short at byte " +
                             std::to_string(std::min(offset, mFile.GetSize())));
}

void kxLifFile::ReadHeader()
{
  uint8_t head[13];
  kxByteReader fields(head, ReadSome(0, head, sizeof head));
  const uint32_t testValue = fields.Next<uint32_t>();
  const uint64_t declared = fields.Next<uint32_t>();
  const uint8_t mark = fields.Next<uint8_t>();
  const uint64_t units = fields.Next<uint32_t>();
  if (!fields.GetError().empty() || testValue != kTestValue || mark != kFieldMark)
    throw std::runtime_error("not a LIF file (no header block)");
  if (declared != 5 + 2 * units)
    throw std::runtime_error("damaged LIF header: its length " + std::to_string(declared) +
                             " does not hold its metadata of " + std::to_string(units) + " characters");
  if (2 * units > kMaxMetadataBytes)
    throw std::runtime_error("LIF metadata of " + std::to_string(2 * units) +
                             " bytes exceeds the limit of " + std::to_string(kMaxMetadataBytes));
  if (13 + 2 * units > mFile.GetSize())
    throw std::runtime_error("LIF file cut short in its metadata: " + std::to_string(mFile.GetSize()) +
                             " of " + std::to_string(13 + 2 * units) + " bytes");
  std::vector<uint8_t> bytes(2 * units);
  Read(13, bytes.data(), bytes.size());
  mMetadata = kxDecodeUtf16Le(bytes.data(), 2 * units);
  ReadBlocks(13 + 2 * units);
}

void kxLifFile::ReadBlocks(uint64_t offset)
{
  while (offset < mFile.GetSize())
  {
    if (mBlocks.size() == kMaxBlocks)
    {
      mDamage = "the file holds more than " + std::to_string(kMaxBlocks) + " memory blocks";
      return;
    }
    // Test value, header length, mark, pixel size (32 bits in version 1
    // containers, 64 bits later), mark, id length; the id follows.
    uint8_t head[26];
    const uint64_t got = ReadSome(offset, head, sizeof head);
    kxByteReader fields(head, got);
    const uint32_t testValue = fields.Read<uint32_t>(0);
    const uint64_t headerLength = fields.Read<uint32_t>(4);
    if (!fields.GetError().empty() || testValue != kTestValue)
    {
      mDamage = !fields.GetError().empty()
                  ? "the file is cut short at byte " + std::to_string(mFile.GetSize())
                  : "the bytes at " + std::to_string(offset) + " are not a memory block";
      return;
    }
    // The width of the size field shows in where the second mark falls and
    // in the header's length, whatever version the metadata names.
    uint32_t width = 0;
    uint64_t idUnits = 0;
    for (uint32_t candidate : {8u, 4u})
    {
      kxByteReader marked(head, got);
      const uint8_t first = marked.Read<uint8_t>(8);
      const uint8_t second = marked.Read<uint8_t>(9 + candidate);
      const uint64_t units = marked.Read<uint32_t>(10 + candidate);
      if (marked.GetError().empty() && first == kFieldMark && second == kFieldMark &&
          units <= kMaxIdCharacters && headerLength == 6 + candidate + 2 * units)
      {
        width = candidate;
        idUnits = units;
        break;
      }
    }
    if (width == 0)
    {
      mDamage = got < sizeof head && offset + got == mFile.GetSize()
                  ? "the file is cut short at byte " + std::to_string(mFile.GetSize())
                  : "the memory block header at " + std::to_string(offset) + " is damaged";
      return;
    }
    const uint64_t size = width == 8 ? fields.Read<uint64_t>(9) : fields.Read<uint32_t>(9);
    const uint64_t idOffset = offset + 14 + width;
    std::vector<uint8_t> id(2 * idUnits);
    if (ReadSome(idOffset, id.data(), id.size()) != id.size())
    {
      mDamage = "the file is cut short at byte " + std::to_string(mFile.GetSize());
      return;
    }
    cBlock block;
    block.mId = kxDecodeUtf16Le(id.data(), 2 * idUnits);
    block.mOffset = idOffset + id.size();
    block.mSize = size;
    block.mPresent =
      block.mOffset >= mFile.GetSize() ? 0 : std::min(size, mFile.GetSize() - block.mOffset);
    mBlocks.push_back(block);
    if (block.mPresent < size)
    {
      mDamage = "the file is cut short at byte " + std::to_string(mFile.GetSize());
      return;
    }
    offset = block.mOffset + size;
  }
}
