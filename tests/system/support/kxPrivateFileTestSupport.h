#pragma once

#include <filesystem>
#include <fstream>
#include <ostream>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

// Sets the process's umask and puts the old one back when it goes out of
// scope.
class kxScopedUmask
{
public:
  explicit kxScopedUmask(mode_t mask) : mOld(::umask(mask)) {}
  ~kxScopedUmask() { ::umask(mOld); }
  kxScopedUmask(const kxScopedUmask&) = delete;
  kxScopedUmask& operator=(const kxScopedUmask&) = delete;

private:
  mode_t mOld;
};

// The permission bits of the entry itself (not followed); -1 when missing.
inline int kxGetFileMode(const std::string& path)
{
  struct stat info = {};
  return ::lstat(path.c_str(), &info) == 0 ? static_cast<int>(info.st_mode & 07777) : -1;
}

// What another user may leave in a shared folder under a name this program
// is about to use.
enum class kxPlanted
{
  LinkToVictim,
  // Another name of the victim's file; anyone may make one where the kernel
  // does not protect hard links (fs.protected_hardlinks=0).
  HardLinkToVictim,
  OtherUsersFile
};

// The user who owns nothing of this test.
constexpr uid_t kOtherUserId = 65534;

// Plants `kind` at `path` and returns the file whose content `content` and
// mode `mode` must stay as they are: the link's target `victim`, or the
// planted file itself. Giving a file away needs root; "" without it.
inline std::string kxPlant(kxPlanted kind, const std::string& path, const std::string& victim,
                           const std::string& content, mode_t mode = 0600)
{
  const std::string kept = kind == kxPlanted::OtherUsersFile ? path : victim;
  if (kind == kxPlanted::OtherUsersFile && ::geteuid() != 0)
    return "";
  std::ofstream(kept, std::ios::binary | std::ios::trunc) << content;
  ::chmod(kept.c_str(), mode);
  if (kind == kxPlanted::LinkToVictim)
    std::filesystem::create_symlink(victim, path);
  else if (kind == kxPlanted::HardLinkToVictim)
    std::filesystem::create_hard_link(victim, path);
  else if (::chown(path.c_str(), kOtherUserId, kOtherUserId) != 0)
    return "";
  return kept;
}

// A row of the planted-entry tables.
struct kxPlantedCase
{
  const char* mName;
  kxPlanted mPlanted;
};

inline const kxPlantedCase kPlantedCases[] = {{"LinkToVictim", kxPlanted::LinkToVictim},
                                              {"HardLinkToVictim", kxPlanted::HardLinkToVictim},
                                              {"OtherUsersFile", kxPlanted::OtherUsersFile}};

inline void PrintTo(const kxPlantedCase& row, std::ostream* stream)
{
  *stream << row.mName;
}
