#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kxCziDirectory.h"
#include "kxCziMetadata.h"

class kxCziFile;

// What a CZI file says before any pixel is read: the file header, the
// subblock directory, the metadata XML and the time stamps attachment.
// Damage to the directory ends reading; damage to the metadata or the time
// stamps is a warning naming what was lost.
class kxCziDocument
{
public:
  // Throws std::runtime_error naming the damage when the file is not a CZI
  // file or its directory cannot be read.
  explicit kxCziDocument(kxCziFile& file);

  const std::vector<kxCziDirectory::cEntry>& GetEntries() const;
  const kxCziMetadata& GetMetadata() const;
  // Mean difference of the time stamps in seconds, 0 without two of them.
  double GetTimeStampIncrement() const;
  const std::vector<std::string>& GetWarnings() const;

  // Bytes of the file header's segment data that locate the rest.
  static constexpr uint64_t kFileHeaderBytes = 80;

private:
  void ReadMetadata(kxCziFile& file, uint64_t position);
  void ReadTimeStamps(kxCziFile& file, uint64_t position);

  std::vector<kxCziDirectory::cEntry> mEntries;
  kxCziMetadata mMetadata;
  double mTimeStampIncrement = 0;
  std::vector<std::string> mWarnings;
};
