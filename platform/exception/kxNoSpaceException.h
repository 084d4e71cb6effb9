#pragma once

#include <string>
#include <utility>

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
  // has no room, else tOther (such as kxFileException where a file could
  // not be created).
  template <class tOther = kxFileIOException>
  [[noreturn]] static void Throw(int systemError, std::string description)
  {
    if (IsNoSpace(systemError))
      throw kxNoSpaceException(std::move(description));
    throw tOther(std::move(description));
  }

private:
  static bool IsNoSpace(int systemError);
};
