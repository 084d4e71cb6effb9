#pragma once

#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

// The id of a process that has ended and been reaped: it names no running
// process until the system hands it out again, which takes a full round of
// process ids.
inline pid_t kxGetGoneProcessId()
{
  const pid_t child = ::fork();
  if (child == 0)
    ::_exit(0);
  if (child > 0)
    ::waitpid(child, nullptr, 0);
  return child;
}
