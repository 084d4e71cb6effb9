#pragma once

#include <string>

#include "kxFileIOException.h"

// A write found no room on its file system (ENOSPC, or the user's quota
// spent), or a check found that the output would find none: the same write
// may fit once other writers' files are gone.
class kxNoSpaceException : public kxFileIOException
{
public:
  explicit kxNoSpaceException(std::string description);
  ~kxNoSpaceException() override;

  // Throws kxNoSpaceException when `systemError` means that the file system
  // has no room, else kxFileIOException.
  [[noreturn]] static void Throw(int systemError, std::string description);
};
