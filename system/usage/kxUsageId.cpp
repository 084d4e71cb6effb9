#include "kxUsageId.h"

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <stdexcept>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <boost/uuid/random_generator.hpp>
#include <boost/uuid/string_generator.hpp>
#include <boost/uuid/uuid.hpp>
#include <boost/uuid/uuid_io.hpp>

#include "kxException.h"
#include "kxFileException.h"
#include "kxFileWriter.h"
#include "kxSettingsPolicy.h"
#include "kxUserFolders.h"

namespace
{
const char* const kFileName = "tarnhold_usageid.id";
// A valid ID has at most 38 characters; reading a little more is enough to
// reject a longer file without loading it.
constexpr size_t kReadLimit = 64;

std::mutex gFileMutex;

enum class cPlacement
{
  Replace,
  // Keep a file that is already there.
  IfAbsent
};

kxString SystemError(const kxString& text, const kxString& path)
{
  return text + path + " (" + std::strerror(errno) + ")";
}

// The file's content, at most kReadLimit + 1 bytes; false when there is no
// file. A file that is there but cannot be read throws.
bool ReadIdFile(const kxString& path, kxString& text)
{
  std::lock_guard<std::mutex> lock(gFileMutex);
  // Non-blocking, so that a pipe in the file's place cannot hang the caller.
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0 && errno == ENOENT)
  {
    struct stat linkStatus;
    if (lstat(path.c_str(), &linkStatus) != 0)
      return false;
    // A link that leads nowhere is there all the same, to be replaced. Any
    // other entry was put in place by another process since the open: read it.
    if (!S_ISLNK(linkStatus.st_mode))
      fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  }
  if (fd < 0)
    throw kxFileException(SystemError("kxReadUsageId: Could not open file ", path));
  struct stat status;
  char buffer[kReadLimit + 1];
  size_t length = 0;
  bool failed = fstat(fd, &status) != 0 || !S_ISREG(status.st_mode);
  while (!failed && length < sizeof(buffer))
  {
    const ssize_t count = read(fd, buffer + length, sizeof(buffer) - length);
    if (count == 0)
      break;
    if (count < 0 && errno != EINTR)
      failed = true;
    else if (count > 0)
      length += static_cast<size_t>(count);
  }
  close(fd);
  if (failed)
    throw kxFileException("kxReadUsageId: Could not read file " + path);
  text.assign(buffer, length);
  return true;
}

// Writes `text` to a new file beside `path` and puts that in place in one
// step, so that no reader ever sees a half-written ID. False when `placement`
// is IfAbsent and a file is already there.
bool StoreIdFile(const kxString& path, const kxString& text, cPlacement placement)
{
  std::lock_guard<std::mutex> lock(gFileMutex);
  const kxString folder = std::filesystem::path(path).parent_path().string();
  kxFileWriter writer(path,
                      placement == cPlacement::IfAbsent ? kxFileWriter::ModeCreateOnCommit
                                                        : kxFileWriter::ModeReplaceOnCommit,
                      kxSettingsPolicy::kOwnFileMode);
  if (!writer.IsOpen())
    throw kxFileException(SystemError("kxWriteUsageId: Could not create a file in ", folder));
  if (!writer.Write(text.data(), text.size()) || !writer.Sync())
    throw kxFileException("kxWriteUsageId: Could not write file " + path);
  if (!writer.Commit())
  {
    if (writer.FoundExistingFile())
      return false;
    throw kxFileException(SystemError("kxWriteUsageId: Could not write file ", path));
  }
  return true;
}

kxString ReadUsageIdAt(const kxString& path)
{
  kxString text;
  if (!ReadIdFile(path, text) || !kxIsValidUuid(text))
    throw kxException("kxException", "Could not read Usage ID.");
  return text;
}
} // namespace

kxString kxGetUsageIdFilePath()
{
  const kxString folder = kxGetUserDataFolder() + kMakerFolderName + "/";
  kxSettingsPolicy::MakeFolders(folder, kxSettingsPolicy::kUserFolderMode);
  return folder + kFileName;
}

kxString kxGetUsageId()
{
  const kxString path = kxGetUsageIdFilePath();
  kxString stored;
  bool present = true;
  try
  {
    present = ReadIdFile(path, stored);
    if (present && kxIsValidUuid(stored))
      return stored;
  }
  catch (...)
  {
    // Unreadable: replaced below like an invalid ID.
  }
  StoreIdFile(path, kxMakeRandomUuid(), present ? cPlacement::Replace : cPlacement::IfAbsent);
  return ReadUsageIdAt(path);
}

kxString kxResetUsageId()
{
  const kxString path = kxGetUsageIdFilePath();
  StoreIdFile(path, kxMakeRandomUuid(), cPlacement::Replace);
  return ReadUsageIdAt(path);
}

kxString kxReadUsageId()
{
  return ReadUsageIdAt(kxGetUsageIdFilePath());
}

void kxWriteUsageId(const kxString& id)
{
  StoreIdFile(kxGetUsageIdFilePath(), id, cPlacement::Replace);
}

kxString kxMakeRandomUuid()
{
  boost::uuids::uuid id;
  {
    static std::mutex generatorMutex;
    std::lock_guard<std::mutex> lock(generatorMutex);
    static boost::uuids::random_generator generator;
    id = generator();
  }
  id.data[6] = static_cast<uint8_t>((id.data[6] & 0x4F) | 0x40);
  id.data[8] = static_cast<uint8_t>((id.data[8] & 0xBF) | 0x80);
  return boost::uuids::to_string(id);
}

bool kxIsValidUuid(const kxString& text)
{
  try
  {
    const boost::uuids::uuid id = boost::uuids::string_generator()(text);
    const int version = id.data[6] >> 4;
    return version >= 1 && version <= 5;
  }
  catch (const std::runtime_error&)
  {
    return false;
  }
}
