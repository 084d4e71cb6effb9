/*
 * Checks that two environment variables steer the folder getters and the lookup by identifier.
 * Both tests set the variables through scoped objects and then call the functions, so the value
 * counts as it stands at the time of the call. An unset or empty variable leads to the system
 * default, and a folder that is found comes back with exactly one separator at its end.
 */
#include <functional>
#include <vector>

#include <gtest/gtest.h>

#include "kxKnownFolders.h"
#include "kxScopedEnvironmentVariable.h"

TEST(kxKnownFolders, MachineFoldersComeFromTheirVariablesOrTheSystemDefaults)
{
  struct Case
  {
    const char* variable;
    const char* value;
    std::function<kxString()> get;
    kxString expected;
  };
  const std::vector<Case> cases = {
    {"KX_PROGRAM_FILES_DIR", nullptr, kxGetProgramFilesFolder, "/opt/"},
    {"KX_PROGRAM_FILES_DIR", "", kxGetProgramFilesFolder, "/opt/"},
    {"KX_PROGRAM_FILES_DIR", "/sandbox/programs", kxGetProgramFilesFolder, "/sandbox/programs/"},
    {"KX_PROGRAM_FILES_DIR", "/sandbox/programs//", kxGetProgramFilesFolder, "/sandbox/programs/"},
    {"KX_PROGRAM_FILES_DIR", "/", kxGetProgramFilesFolder, "/"},
    {"KX_PROGRAM_FILES_DIR", nullptr, kxGetProgramFilesX86Folder, "/opt/"},
    {"KX_PROGRAM_FILES_DIR", "/sandbox/programs", kxGetProgramFilesX86Folder, "/sandbox/programs/"},
    {"KX_PROGRAM_DATA_DIR", nullptr, kxGetProgramDataFolder, "/var/lib/"},
    {"KX_PROGRAM_DATA_DIR", "/sandbox/data", kxGetProgramDataFolder, "/sandbox/data/"},
  };
  for (const Case& c : cases)
  {
    // A null value leaves the variable unset. The object lives for one row, so a setting does not
    // carry over into the next.
    kxScopedEnvironmentVariable variable(c.variable, c.value);
    EXPECT_EQ(c.get(), c.expected) << c.variable << "=" << (c.value ? c.value : "(unset)");
  }
}

TEST(kxKnownFolders, IdentifiersAreMatchedWithoutRegardToCase)
{
  kxScopedEnvironmentVariable programs("KX_PROGRAM_FILES_DIR", "/sandbox/programs");
  kxScopedEnvironmentVariable data("KX_PROGRAM_DATA_DIR", "/sandbox/data");
  EXPECT_EQ(kxGetKnownFolderPath("{6d809377-6af0-444b-8957-a3773f02200e}"), "/sandbox/programs/");
  EXPECT_EQ(kxGetKnownFolderPath("{62AB5D82-FDC1-4DC3-A9DD-070D1D495D97}"), "/sandbox/data/");
  // The last text is the first identifier above without its braces: they belong to the match. What
  // does not match gives an empty string instead of an error.
  for (const char* unknown :
       {"", "{B4BFCC3A-DB2C-424C-B029-7FE99A87C641}", "6D809377-6AF0-444B-8957-A3773F02200E"})
    EXPECT_EQ(kxGetKnownFolderPath(unknown), "") << unknown;
}
