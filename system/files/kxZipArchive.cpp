#include "kxZipArchive.h"

#include <filesystem>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include "kxException.h"
#include "kxFileTools.h"
#include "kxFileWriter.h"
#include "kxLogger.h"

namespace
{
// Entries are unpacked in pieces of this size, whatever their header claims.
constexpr size_t kChunkSize = 1048576;
// No archive unpacks to more than this many bytes, whatever room is left: a
// few kilobytes of archive can claim terabytes.
constexpr zip_uint64_t kMaximumUnpackedBytes = zip_uint64_t{4} << 30;

struct cArchiveCloser
{
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct cEntryCloser
{
  void operator()(zip_file_t* entry) const { zip_fclose(entry); }
};
using cArchive = std::unique_ptr<zip_t, cArchiveCloser>;
using cEntry = std::unique_ptr<zip_file_t, cEntryCloser>;

// A relative name of a file that stays below the folder it is joined to.
bool IsSafeEntryName(const kxString& name)
{
  if (name.empty() || name[0] == '/' || name.find('\\') != kxString::npos)
    return false;
  const kxStringList pieces = kxSplit(name, "/", false, false);
  for (const kxString& piece : pieces)
    if (piece == "..")
      return false;
  return pieces.back() != ".";
}

// libzip reads a file only when the archive is closed, and then a missing
// one loses the whole archive; so each file is opened here first.
bool IsReadableFile(const kxString& path)
{
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0)
    return false;
  struct stat status = {};
  const bool regular = ::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode);
  ::close(descriptor);
  return regular;
}

// True when the sizes the entries claim fit below kMaximumUnpackedBytes and
// into the free space of `folder`. Checked before anything is unpacked; the
// unpacking itself never writes more than an entry claims.
bool FitsTheTarget(zip_t* archive, zip_int64_t count, const kxString& folder)
{
  zip_uint64_t total = 0;
  for (zip_int64_t index = 0; index < count; ++index)
  {
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &status) != 0 ||
        (status.valid & ZIP_STAT_SIZE) == 0)
      continue;
    if (status.size > kMaximumUnpackedBytes - total)
      return false;
    total += status.size;
  }
  std::error_code error;
  const std::filesystem::space_info space = std::filesystem::space(folder, error);
  return error || total <= space.available;
}

// Unpacks one entry of `size` bytes to `path` through a temporary beside it,
// which replaces the path only when every byte arrived and matched.
void ExtractEntry(zip_t* archive, zip_uint64_t index, zip_uint64_t size, const kxString& path,
                  std::vector<char>& chunk)
{
  const cEntry entry(zip_fopen_index(archive, index, 0));
  if (!entry)
    return;
  kxFileWriter writer(path, kxFileWriter::ModeReplaceOnCommit);
  // The texts of the whole-file write, whose failures these are.
  if (!writer.IsOpen())
    throw kxException("kxException", "kxFileTools::WriteStringIntoFile:: Could not open file " + path);
  const kxString unwritable = "kxFileTools::WriteStringIntoFile:: Could not write to file " + path;
  chunk.resize(kChunkSize);
  zip_uint64_t total = 0;
  for (;;)
  {
    const zip_int64_t got = zip_fread(entry.get(), chunk.data(), chunk.size());
    if (got < 0)
      return;
    if (got == 0)
      break;
    total += static_cast<zip_uint64_t>(got);
    if (total > size)
      return;
    if (!writer.Write(chunk.data(), static_cast<size_t>(got)))
      throw kxException("kxException", unwritable);
  }
  if (total != size)
    return;
  if (!writer.Commit())
    throw kxException("kxException", unwritable);
}
} // namespace

bool kxCreateZipArchive(const kxString& archivePath, const std::vector<kxString>& files)
{
  // An empty file is a new archive: a caller may make the file first to
  // choose its mode, which the written archive keeps.
  struct stat existing = {};
  const bool empty =
    ::stat(archivePath.c_str(), &existing) == 0 && S_ISREG(existing.st_mode) && existing.st_size == 0;
  int error = 0;
  zip_t* archive = zip_open(archivePath.c_str(), ZIP_CREATE | (empty ? ZIP_TRUNCATE : 0), &error);
  if (archive == nullptr)
    return false;
  bool added = true;
  for (const kxString& file : files)
  {
    if (!IsReadableFile(file))
    {
      added = false;
      break;
    }
    zip_source_t* source = zip_source_file_create(file.c_str(), 0, 0, nullptr);
    if (source == nullptr)
    {
      added = false;
      break;
    }
    if (zip_file_add(archive, kxFileTools::GetFileName(file).c_str(), source, ZIP_FL_OVERWRITE) < 0)
    {
      zip_source_free(source);
      added = false;
      break;
    }
  }
  // The files are read and the archive written only now.
  if (zip_close(archive) != 0)
  {
    zip_discard(archive);
    return false;
  }
  return added;
}

bool kxExtractZipArchive(const kxString& archivePath, const kxString& targetFolder)
{
  int error = 0;
  const cArchive archive(zip_open(archivePath.c_str(), ZIP_RDONLY, &error));
  if (!archive)
    return false;
  const zip_int64_t count = zip_get_num_entries(archive.get(), 0);
  if (count < 0)
    return false;
  const kxString folder = kxFileTools::AddTrailingSeparator(targetFolder);
  if (!FitsTheTarget(archive.get(), count, folder))
  {
    kxLogger::LogWarning("kxExtractZipArchive: Refusing an archive larger than its target allows: " +
                         archivePath);
    return false;
  }
  std::vector<char> chunk;
  for (zip_int64_t index = 0; index < count; ++index)
  {
    zip_stat_t status;
    zip_stat_init(&status);
    if (zip_stat_index(archive.get(), static_cast<zip_uint64_t>(index), 0, &status) != 0 ||
        (status.valid & ZIP_STAT_NAME) == 0 || (status.valid & ZIP_STAT_SIZE) == 0)
      continue;
    const kxString name = status.name;
    // A folder entry: folders are not created.
    if (kxEndsWith(name, "/"))
      continue;
    if (!IsSafeEntryName(name))
    {
      kxLogger::LogWarning("kxExtractZipArchive: Skipping entry outside the target folder: " + name);
      continue;
    }
    ExtractEntry(archive.get(), static_cast<zip_uint64_t>(index), status.size, folder + name, chunk);
  }
  return true;
}
