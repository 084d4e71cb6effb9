#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kxMutex.h"
#include "kxString.h"
#include "kxUsageDataValue.h"

class kxUsageDataEventRegistry;

namespace boost
{
namespace json
{
class value;
} // namespace json
} // namespace boost

// Collects the usage values of one run in groups, merges repeated records of
// a name by an update policy, and at shutdown writes them as one JSON
// document next to the usage-event log (see kxEventLogger). Counters that
// outlive the run live in the event registry handed to Init.
//
// Any thread may record: the GUI thread and the conversion queue's threads
// do. One mutex guards the groups and serialises the store's own use of the
// registry, so that a counter update is never lost; the JSON document is
// built under it as well.
class kxUsageDataStore
{
public:
  enum cUpdatePolicy : int32_t
  {
    // A later value replaces the stored one.
    Overwrite = 0,
    // A later value is added to the stored one.
    Increment = 1,
    // Every distinct value is kept.
    Unique = 2
  };

  // One entry of the key that identifies a group. Entries are ordered by
  // name, then by value; the flag takes no part, so of two entries equal in
  // name and value the first one's flag stays.
  class cGroupKeyEntry
  {
  public:
    cGroupKeyEntry(const kxString& name, const kxUsageDataValue& value, bool isUniqueKey = false);

    // Throws kxException for values of different kinds under one name.
    bool operator<(const cGroupKeyEntry& other) const;

    kxString mName;
    kxUsageDataValue mValue;
    // Only carried into the JSON document.
    bool mIsUniqueKey;
  };

  // Ordered entry by entry; a key that starts another sorts first.
  using cGroupKey = std::set<cGroupKeyEntry>;

  struct cPolicyValue
  {
    int32_t mPolicy;
    kxUsageDataValue mValue;
  };

  struct cGroup
  {
    std::map<kxString, cPolicyValue> mNamedValues;
    std::map<kxString, std::set<kxUsageDataValue>> mUniqueValues;
  };

  // The one store, made on first use.
  static kxUsageDataStore& Instance();

  // Called once at start-up before the first record; loads the registry's
  // stored counters.
  static void Init(const kxString& hostId, const kxString& versionId,
                   const std::shared_ptr<kxUsageDataEventRegistry>& registry);
  static kxString GetHostId();
  static kxString GetVersionId();
  // Not owned by the caller; throws kxException before Init.
  static kxUsageDataEventRegistry* GetEventRegistry();

  // Records `value` under `name` in the group whose key is made of `first`
  // and `further` (in this order; repeated entries are skipped). A name
  // recorded for the first time keeps the value and the policy whatever the
  // policy; later Overwrite and Increment records merge and take over the
  // stored policy; Unique values go to the name's set of distinct values;
  // any other policy changes nothing. Throws kxException when values of
  // different kinds meet; the group keeps what it held.
  static void RecordUsageValue(const kxString& name, const kxUsageDataValue& value, int32_t policy,
                               const cGroupKeyEntry& first,
                               const std::vector<cGroupKeyEntry>& further = {});
  // In the group keyed by ("HostId", the host id).
  static void RecordHostValue(const kxString& name, const kxUsageDataValue& value, int32_t policy);
  // In the group keyed by ("SessionId", the registry's counter "SessionId").
  static void RecordSessionValue(const kxString& name, const kxUsageDataValue& value, int32_t policy);
  // Adds 1 to the host value and to the registry's counter of that name.
  static void IncrementCounter(const kxString& name);
  // The number of named values of the group; a missing group is created.
  static size_t GetValueCount(const cGroupKey& key);

  // At shutdown: writes the JSON document, only while usage data is enabled
  // (kxEventLogger::IsEnabled), replacing the file of this run; a file that
  // cannot be written is skipped silently. Then saves the registry.
  static void SaveUsageData();
  // Each group's named values, one line "    name: value" each.
  static void Print();
  // {"Version": "1.0", "Data": [ {"Group": [entries], "Values": [values]}... ]}
  static boost::json::value ToJson();

private:
  kxUsageDataStore();
  ~kxUsageDataStore();

  void Record(const kxString& name, const kxUsageDataValue& value, int32_t policy, const cGroupKey& key);
  cGroupKey GetHostKey() const;
  // Throws kxException before Init.
  kxUsageDataEventRegistry& GetRegistry() const;
  void WriteJsonFile();

  kxMutex mMutex;
  kxString mHostId;
  kxString mVersionId;
  std::shared_ptr<kxUsageDataEventRegistry> mRegistry;
  std::map<cGroupKey, cGroup> mGroups;
};
