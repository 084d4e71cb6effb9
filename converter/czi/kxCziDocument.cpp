/*
 * Builds the document in its constructor by following the positions in the file header to the
 * subblock directory, the metadata XML and the time stamps attachment. The directory is read first
 * and its errors leave the constructor, while a std::runtime_error from either of the other two
 * becomes a warning and leaves that part at its default. Sizes and counts from the file are
 * checked against their segment before they size a buffer. Once built, the object only hands out
 * what it holds and needs the file no longer.
 */
#include "kxCziDocument.h"

#include <cmath>
#include <cstring>
#include <stdexcept>

#include "kxByteReader.h"
#include "kxCziFile.h"
#include "kxXmlReader.h"

namespace
{
// Metadata segment: XML size, attachment size, then spare bytes up to here.
constexpr uint64_t kMetadataHeaderBytes = 256;
// Attachment directory: entry count and spare bytes, then entries of 128 bytes.
constexpr uint64_t kAttachmentDirectoryHeaderBytes = 256;
constexpr uint64_t kAttachmentEntryBytes = 128;
// Attachment segment: data size, spare, its directory entry, spare.
constexpr uint64_t kAttachmentHeaderBytes = 256;
// More time stamps than any acquisition takes.
constexpr uint64_t kMaxTimeStamps = 1ull << 24;

// A position the file header gives: 0 for none, else within the file.
uint64_t CheckPosition(const kxCziFile& file, int64_t position, const char* what)
{
  // The negative test comes first, since a negative position cast to unsigned would be a huge
  // number. 0 passes here, so callers must treat it as "none" beforehand.
  if (position < 0 || static_cast<uint64_t>(position) >= file.GetSize())
    throw std::runtime_error(file.GetPath() + " is damaged: the file header places " + what +
                             " at byte " + std::to_string(position) + ", outside the file");
  return static_cast<uint64_t>(position);
}
} // namespace

kxCziDocument::kxCziDocument(kxCziFile& file)
{
  const kxCziFile::cSegment header = file.ReadSegment(0, "ZISRAWFILE", "the file header");
  if (header.mDataSize < kFileHeaderBytes)
    throw std::runtime_error(file.GetPath() + " is damaged: the file header is too short");
  uint8_t bytes[kFileHeaderBytes];
  file.Read(header.mDataOffset, bytes, sizeof(bytes), "the file header");
  kxByteReader fields(bytes, sizeof(bytes));
  // The last field read starts at 72 and takes 8 bytes, ending exactly at kFileHeaderBytes, 80.
  const int64_t directory = fields.Read<int64_t>(52);
  const int64_t metadata = fields.Read<int64_t>(60);
  const int64_t attachments = fields.Read<int64_t>(72);
  fields.Check(file.GetPath() + " is damaged: the file header");
  if (directory == 0)
    throw std::runtime_error(file.GetPath() + " has no subblock directory");
  mEntries = kxCziDirectory::Read(file, CheckPosition(file, directory, "the subblock directory"));
  try
  {
    // Thrown inside the try so that absent metadata ends in the same warning as damaged metadata.
    // An absent attachment directory below gives no warning.
    if (metadata == 0)
      throw std::runtime_error("the file has no metadata segment");
    ReadMetadata(file, CheckPosition(file, metadata, "the metadata"));
  }
  catch (const std::runtime_error& error)
  {
    mWarnings.push_back(
      std::string("metadata unreadable, voxel sizes, channel names and colours lost: ") + error.what());
  }
  try
  {
    if (attachments != 0)
      ReadTimeStamps(file, CheckPosition(file, attachments, "the attachment directory"));
  }
  catch (const std::runtime_error& error)
  {
    mWarnings.push_back(std::string("time stamps unreadable: ") + error.what());
  }
}

void kxCziDocument::ReadMetadata(kxCziFile& file, uint64_t position)
{
  const kxCziFile::cSegment segment = file.ReadSegment(position, "ZISRAWMETADATA", "the metadata");
  uint8_t sizes[8];
  // Must precede the subtraction below, which is unsigned and would wrap for a shorter segment,
  // letting an oversized XML through.
  if (segment.mDataSize < kMetadataHeaderBytes)
    throw std::runtime_error("the metadata segment is too short");
  file.Read(segment.mDataOffset, sizes, sizeof(sizes), "the metadata");
  const int32_t xmlSize = kxByteReader(sizes, sizeof(sizes)).Read<int32_t>(0);
  // A segment with 1000 bytes of data leaves 744 for the XML, so a size of 745 is refused.
  if (xmlSize < 0 || static_cast<uint64_t>(xmlSize) > segment.mDataSize - kMetadataHeaderBytes)
    throw std::runtime_error("the metadata XML's size " + std::to_string(xmlSize) +
                             " exceeds its segment");
  // Checked before the string is allocated, so a damaged size cannot claim excessive memory.
  if (static_cast<uint64_t>(xmlSize) > kxXmlReader::kMaxBytes)
    throw std::runtime_error("the metadata XML is larger than " +
                             std::to_string(kxXmlReader::kMaxBytes >> 20) + " MiB");
  std::string xml(static_cast<size_t>(xmlSize), '\0');
  file.Read(segment.mDataOffset + kMetadataHeaderBytes, xml.data(), xml.size(), "the metadata XML");
  mMetadata = kxCziMetadata::Parse(xml);
}

// Uses the first entry whose content type starts with CZTIMS; without one it returns normally and
// the increment stays 0.
void kxCziDocument::ReadTimeStamps(kxCziFile& file, uint64_t position)
{
  const kxCziFile::cSegment directory =
    file.ReadSegment(position, "ZISRAWATTDIR", "the attachment directory");
  uint8_t countBytes[4];
  file.Read(directory.mDataOffset, countBytes, 4, "the attachment directory");
  const int32_t count = kxByteReader(countBytes, sizeof(countBytes)).Read<int32_t>(0);
  // Dividing the room by the entry size avoids a product of the untrusted count: 640 bytes of data
  // hold (640 - 256) / 128 = 3 entries.
  if (count < 0 || directory.mDataSize < kAttachmentDirectoryHeaderBytes ||
      static_cast<uint64_t>(count) >
        (directory.mDataSize - kAttachmentDirectoryHeaderBytes) / kAttachmentEntryBytes)
    throw std::runtime_error("the attachment directory claims " + std::to_string(count) + " entries");
  for (int32_t i = 0; i < count; ++i)
  {
    uint8_t entry[kAttachmentEntryBytes];
    file.Read(directory.mDataOffset + kAttachmentDirectoryHeaderBytes + i * kAttachmentEntryBytes, entry,
              sizeof(entry), "the attachment directory");
    // Schema "A1", spare, file position, file part, GUID, content type, name.
    if (std::memcmp(entry + 40, "CZTIMS", 6) != 0)
      continue;
    const int64_t at = kxByteReader(entry, sizeof(entry)).Read<int64_t>(12);
    if (at < 0)
      throw std::runtime_error("the time stamps' position is negative");
    const kxCziFile::cSegment segment =
      file.ReadSegment(static_cast<uint64_t>(at), "ZISRAWATTACH", "the time stamps");
    if (segment.mDataSize < kAttachmentHeaderBytes + 8)
      throw std::runtime_error("the time stamps' segment is too short");
    uint8_t head[8];
    file.Read(segment.mDataOffset + kAttachmentHeaderBytes, head, 8, "the time stamps");
    const int32_t stamps = kxByteReader(head, sizeof(head)).Read<int32_t>(4);
    // Cannot wrap after the size check above. With 304 bytes of data there is room for (304 - 256
    // - 8) / 8 = 5 stamps.
    const uint64_t room = (segment.mDataSize - kAttachmentHeaderBytes - 8) / 8;
    if (stamps < 0 || static_cast<uint64_t>(stamps) > room ||
        static_cast<uint64_t>(stamps) > kMaxTimeStamps)
      throw std::runtime_error("the time stamps claim " + std::to_string(stamps) + " values");
    // One stamp would make the divisor below 0, and none would leave no first or last value to
    // take.
    if (stamps < 2)
      return;
    std::vector<double> values(static_cast<size_t>(stamps));
    file.Read(segment.mDataOffset + kAttachmentHeaderBytes + 8, values.data(), values.size() * 8,
              "the time stamps");
    // The differences between neighbours add up to last minus first, so the stamps between do not
    // matter: 0, 2, 3, 9 give 9 / 3 = 3.
    const double increment = (values.back() - values.front()) / (values.size() - 1);
    // NaN, infinite, zero or falling results become 0, the same as having no stamps, and add no
    // warning.
    mTimeStampIncrement = std::isfinite(increment) && increment > 0 ? increment : 0;
    return;
  }
}

// The reference points into this document and must not outlive it.
const std::vector<kxCziDirectory::cEntry>& kxCziDocument::GetEntries() const
{
  return mEntries;
}

const kxCziMetadata& kxCziDocument::GetMetadata() const
{
  return mMetadata;
}

double kxCziDocument::GetTimeStampIncrement() const
{
  return mTimeStampIncrement;
}

// Holds at most two messages, the metadata's before the time stamps'.
const std::vector<std::string>& kxCziDocument::GetWarnings() const
{
  return mWarnings;
}
