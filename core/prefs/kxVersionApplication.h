#pragma once

#include <cstdint>
#include <memory>

#include "kxString.h"

// Process-wide record of the program's name and version. The application
// core calls Init first thing; every later reader uses the static accessors.
// Read before Init, the accessors give empty texts and zeros.
class kxVersionApplication
{
public:
  // Registers the record; when one is registered already nothing changes.
  static void Init(const kxString& name, int32_t major, int32_t minor, int32_t patch,
                   const kxString& suffix, const kxString& date);
  // The registered instance; registers one without a record when there is none.
  static kxVersionApplication* GetInstance();

  static kxString GetName();
  static int32_t GetMajor();
  static int32_t GetMinor();
  static int32_t GetPatch();
  static kxString GetSuffix();
  static kxString GetDate();
  // "10.2"
  static kxString GetMajorMinorText();
  // "10.2.0<suffix> [<date>]"
  static kxString GetVersionText();
  // "<name> 10.2.0<suffix> [<date>]"
  static kxString GetFullVersionText();
  // The full version text, " Build 67164 for x64" and the platform text.
  static kxString GetBuildVersionText();
  // "<name> 10.2"
  static kxString GetNameMajorMinorText();
  // "10.2" followed by the release type.
  static kxString GetMajorMinorReleaseText();
  // " prealpha", " alpha", " beta" or "" for a release suffix.
  static kxString GetReleaseType(const kxString& suffix);
  // " (win)" for "x64", " (macOS)" for "arm64", " (macOS-x86_64)" for "x86_64", else "".
  static kxString GetPlatformText(const kxString& architecture);

private:
  class cImpl;

  kxVersionApplication();
  explicit kxVersionApplication(std::unique_ptr<cImpl> impl);
  ~kxVersionApplication();

  static const cImpl& GetRecord();

  std::unique_ptr<cImpl> mImpl;
};
