#pragma once

#include <streambuf>
#include <string>

#include "kxDebugInfo.h"

// Stream buffer that hands every block write to the debug panel as one text.
// It has no buffer: characters written one at a time (a single character,
// the line end of std::endl) are accepted and dropped.
template <class C>
class kxBasicStreamBuf : public std::basic_streambuf<C>
{
public:
  using int_type = typename std::basic_streambuf<C>::int_type;

  explicit kxBasicStreamBuf(kxDebugInfo* debugInfo) : mDebugInfo(debugInfo) {}

protected:
  int_type overflow(int_type c) override { return c; }

  std::streamsize xsputn(const C* s, std::streamsize n) override
  {
    mDebugInfo->AppendStdOutput(std::basic_string<C>(s, static_cast<size_t>(n)));
    return n;
  }

  int sync() override { return 0; }

private:
  kxDebugInfo* mDebugInfo;
};
