/*
 * Checks that the exception classes can be handled through their common base, and that a system
 * error code decides which class a failed write throws. The first test wraps each class in a
 * function that throws it, so one loop can raise them all and catch them as kxException. The
 * second tells by the handler reached which class kxNoSpaceException::Throw chose.
 */
#include <cerrno>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kxArgumentException.h"
#include "kxFileException.h"
#include "kxFileFormatException.h"
#include "kxFileHandleException.h"
#include "kxFileIOException.h"
#include "kxIllegalRangeException.h"
#include "kxImageException.h"
#include "kxInterruptedException.h"
#include "kxNoSpaceException.h"
#include "kxNoSuchSectionException.h"
#include "kxNotSupportedException.h"
#include "kxTimeoutException.h"

namespace
{
struct cThrower
{
  std::string mName;
  std::function<void(const std::string&)> mThrow;
};

// T appears in no parameter, so callers must name it; the std::function hides it again, which lets
// different classes share one vector.
template <class T>
cThrower Make(const std::string& name)
{
  return {name, [](const std::string& text) { throw T(text); }};
}
} // namespace

TEST(kxException, EveryClassCarriesItsNameAndDescriptionAndIsCaughtAsTheBase)
{
  const std::vector<cThrower> throwers = {
    Make<kxArgumentException>("kxArgument"),
    Make<kxFileException>("kxFile"),
    Make<kxFileFormatException>("kxFileFormat"),
    Make<kxFileIOException>("kxFileIO"),
    Make<kxFileHandleException>("kxFileHandle"),
    Make<kxIllegalRangeException>("kxIllegalRange"),
    Make<kxImageException>("kxImage"),
    Make<kxInterruptedException>("kxInterrupted"),
    Make<kxNoSuchSectionException>("kxNoSuchSection"),
    Make<kxNotSupportedException>("kxNotSupported"),
    Make<kxTimeoutException>("kxTimeout"),
  };
  for (const auto& thrower : throwers)
  {
    try
    {
      thrower.mThrow("detail of " + thrower.mName);
      FAIL() << thrower.mName << " did not throw";
    }
    catch (const kxException& e)
    {
      // The expected name is the class name without its "Exception" ending, while what() holds the
      // description alone, with no name in front.
      EXPECT_EQ(e.GetName(), thrower.mName);
      EXPECT_EQ(e.GetDescription(), "detail of " + thrower.mName);
      EXPECT_STREQ(e.what(), ("detail of " + thrower.mName).c_str());
    }
  }
}

// A write that found no room may fit once other writers' files are gone; any
// other failure stays a plain I/O failure.
TEST(kxException, ANoSpaceFailureIsToldByItsSystemError)
{
  for (const auto& [error, noSpace] :
       std::vector<std::pair<int, bool>>{{ENOSPC, true}, {EDQUOT, true}, {EIO, false}, {EFBIG, false}})
  {
    // The first matching handler wins, so the narrower class is listed first. With EDQUOT the
    // first handler must run; if the second one did, its EXPECT_FALSE would fail because noSpace
    // is true.
    try
    {
      kxNoSpaceException::Throw(error, "write failed");
    }
    catch (const kxNoSpaceException& e)
    {
      EXPECT_TRUE(noSpace) << error;
      EXPECT_STREQ(e.what(), "write failed");
    }
    catch (const kxFileIOException& e)
    {
      EXPECT_FALSE(noSpace) << error;
      EXPECT_STREQ(e.what(), "write failed");
    }
  }
}
