/*
 * Keeps the limit, show flag and question of a warning as text in one preference section, keyed by
 * the warning's id. Reads go to the application's preferences and give 0, false or an empty text
 * when the parameter is missing; for limits, a value cached for the run comes first. The single
 * setters share a helper that drops the write when the section is absent, so they take effect only
 * once it exists, for example through SetDefaults.
 */
#include "kxWarningPreferences.h"

#include <map>

#include "kxNoSuchSectionException.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxStringConvert.h"

namespace
{
const char* const gSection = "Warnings";

struct cDefault
{
  int32_t mId;
  int32_t mLimit;
  const char* mMessage;
};

const cDefault gDefaults[] = {
  {kxWarningPreferences::Spheres, 50000,
   "Considering the current amount of spots displayed, switching to Sphere mode now\n"
   "could lead to a lack of interactivity or even to a memory overflow.\n"
   "Sphere mode requires more memory and graphics power.\n\n Do you want to continue?"},
  {kxWarningPreferences::Cylinders, 20000,
   "Considering the current amount of tracks displayed, switching to Cylinder mode now\n"
   "could lead to a lack of interactivity or even to a memory overflow.\n"
   "Cylinder mode requires more memory and graphics power.\n\n Do you want to continue?"},
  {kxWarningPreferences::Triangles, 10000000,
   "Considering the total number of triangles of the surfaces, switching to Triangles mode now\n"
   "could lead to a lack of interactivity or even to a memory overflow.\n"
   "Triangles mode requires more memory and graphics power.\n\n Do you want to continue?"},
};

// Id 1 with "_limit" gives "1_limit", so changing an id's number orphans the values already stored
// under it.
kxString GetKey(int32_t id, const char* suffix)
{
  return kxToString(id) + suffix;
}

kxSectionContainer& GetPreferences()
{
  // The application instance and its container must exist before any getter or setter runs.
  return *kxPreferencesApplication::GetInstance()->GetSectionContainer();
}

// The limits raised during this run, never stored.
std::map<int32_t, uint64_t>& GetCachedLimits()
{
  // Shared by all kxWarningPreferences objects, so a limit cached through one is seen by the
  // others.
  static std::map<int32_t, uint64_t> limits;
  return limits;
}

// Stores only into an existing section: the warnings stay silent unless the
// stored preferences provide them.
void SetIfSectionExists(const kxString& key, const kxString& value)
{
  try
  {
    GetPreferences().SetParameter(gSection, key, value);
  }
  catch (const kxNoSuchSectionException&)
  {
  }
}
} // namespace

uint64_t kxWarningPreferences::GetLimit(int32_t id) const
{
  const auto& cached = GetCachedLimits();
  // A lookup with find adds no entry; operator[] would insert a 0 that hides the stored limit from
  // then on.
  auto found = cached.find(id);
  if (found != cached.end())
    return found->second;
  uint64_t limit = 0;
  const kxString key = GetKey(id, "_limit");
  const kxSectionContainer& preferences = GetPreferences();
  if (preferences.HasParameter(gSection, key))
    kxFromString(preferences.GetParameter(gSection, key), limit);
  return limit;
}

bool kxWarningPreferences::GetShow(int32_t id) const
{
  bool show = false;
  const kxString key = GetKey(id, "_show");
  const kxSectionContainer& preferences = GetPreferences();
  if (preferences.HasParameter(gSection, key))
    kxFromString(preferences.GetParameter(gSection, key), show);
  return show;
}

const kxString& kxWarningPreferences::GetMessage(int32_t id) const
{
  // Static, so that the returned reference outlives the call.
  static const kxString none;
  const kxString key = GetKey(id, "_message");
  const kxSectionContainer& preferences = GetPreferences();
  return preferences.HasParameter(gSection, key) ? preferences.GetParameter(gSection, key) : none;
}

void kxWarningPreferences::SetCachedLimit(int32_t id, uint64_t limit)
{
  GetCachedLimits()[id] = limit;
}

void kxWarningPreferences::SetLimit(int32_t id, uint64_t limit)
{
  // A cached limit for the same id still wins in GetLimit until the run ends.
  SetIfSectionExists(GetKey(id, "_limit"), kxToString(limit));
}

void kxWarningPreferences::SetShow(int32_t id, bool show)
{
  SetIfSectionExists(GetKey(id, "_show"), kxToString(show));
}

void kxWarningPreferences::SetMessage(int32_t id, const kxString& message)
{
  SetIfSectionExists(GetKey(id, "_message"), message);
}

void kxWarningPreferences::ShowAll()
{
  // Only the show flags change; stored and cached limits stay as they are.
  for (const cDefault& warning : gDefaults)
    SetShow(warning.mId, true);
}

void kxWarningPreferences::SetDefaults(kxSectionContainer& container) const
{
  // Creates the section when it is missing, unlike the single setters.
  kxParameterSection& section = container.GetOrCreateSection(gSection);
  for (const cDefault& warning : gDefaults)
  {
    section.SetParameter(GetKey(warning.mId, "_message"), warning.mMessage);
    section.SetParameter(GetKey(warning.mId, "_limit"), kxToString(warning.mLimit));
    section.SetParameter(GetKey(warning.mId, "_show"), kxToString(true));
  }
}
