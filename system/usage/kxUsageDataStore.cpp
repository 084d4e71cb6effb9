/*
 * Collects usage values in memory, grouped by keys such as the host or the session, and writes
 * them as one JSON document. The public recording methods build a group key and pass it to Record,
 * which applies the update policy; SaveUsageData writes the groups through ToJson and the
 * tag_invoke conversions, then saves the registry's counters. One mutex guards the groups, the ids
 * and the registry pointer. Init has to come first: session values, counters and saving throw
 * without a registry, and host values are filed under the id it sets.
 */
#include "kxUsageDataStore.h"

#include <exception>
#include <iostream>
#include <mutex>
#include <sstream>

#include <boost/json/value.hpp>
#include <boost/json/value_from.hpp>

#include "kxEnvProducts.h"
#include "kxEventLogger.h"
#include "kxException.h"
#include "kxFileTools.h"
#include "kxFileWriter.h"
#include "kxJson.h"
#include "kxStringConvert.h"
#include "kxSysInfo.h"
#include "kxUsageDataEventRegistry.h"

namespace
{
using cLock = std::lock_guard<kxMutex>;

const char* const kHostKey = "HostId";
const char* const kSessionKey = "SessionId";

// Policies travel as plain integers, so a number outside the three known ones can arrive here; it
// gets an empty name.
const char* GetPolicyName(int32_t policy)
{
  switch (policy)
  {
  case kxUsageDataStore::Overwrite:
    return "Overwrite";
  case kxUsageDataStore::Increment:
    return "Increment";
  case kxUsageDataStore::Unique:
    return "Unique";
  default:
    return "";
  }
}

boost::json::value MakeValueObject(const kxString& name, const kxUsageDataValue& value,
                                   const char* policy)
{
  return boost::json::object{
    {"Name", name}, {"Value", boost::json::value_from(value)}, {"UpdatePolicy", policy}};
}
} // namespace

// Conversions of the store's types into the JSON document.

void tag_invoke(boost::json::value_from_tag, boost::json::value& json, const kxUsageDataValue& value)
{
  // Stored as int64, a number is printed by kxJsonPrettyPrint without the ".0" that a whole double
  // gets.
  if (value.IsNumber())
    json = static_cast<int64_t>(value.GetNumber());
  else
    json = value.GetText();
}

void tag_invoke(boost::json::value_from_tag, boost::json::value& json,
                const kxUsageDataStore::cGroupKeyEntry& entry)
{
  json = boost::json::object{{"GroupBy", entry.mName},
                             {"GroupByKey", boost::json::value_from(entry.mValue)},
                             {"IsUniqueKey", entry.mIsUniqueKey}};
}

// The "Values" array: the named values, then every unique value, each in
// name order.
void tag_invoke(boost::json::value_from_tag, boost::json::value& json,
                const kxUsageDataStore::cGroup& group)
{
  boost::json::array values;
  for (const auto& [name, stored] : group.mNamedValues)
    values.push_back(MakeValueObject(name, stored.mValue, GetPolicyName(stored.mPolicy)));
  for (const auto& [name, unique] : group.mUniqueValues)
    for (const kxUsageDataValue& value : unique)
      values.push_back(MakeValueObject(name, value, GetPolicyName(kxUsageDataStore::Unique)));
  json = std::move(values);
}

kxUsageDataStore::cGroupKeyEntry::cGroupKeyEntry(const kxString& name, const kxUsageDataValue& value,
                                                 bool isUniqueKey)
  : mName(name), mValue(value), mIsUniqueKey(isUniqueKey)
{
}

bool kxUsageDataStore::cGroupKeyEntry::operator<(const cGroupKeyEntry& other) const
{
  // The unique flag takes no part in the order. Keys that differ only in it therefore address the
  // same group, which keeps the flags of the key that created it.
  if (mName != other.mName)
    return mName < other.mName;
  return mValue < other.mValue;
}

kxUsageDataStore::kxUsageDataStore() = default;

kxUsageDataStore::~kxUsageDataStore() = default;

kxUsageDataStore& kxUsageDataStore::Instance()
{
  // The language guarantees a single construction at the first call, even when several threads
  // make it at once.
  static kxUsageDataStore store;
  return store;
}

void kxUsageDataStore::Init(const kxString& hostId, const kxString& versionId,
                            const std::shared_ptr<kxUsageDataEventRegistry>& registry)
{
  kxUsageDataStore& store = Instance();
  {
    cLock lock(store.mMutex);
    store.mHostId = hostId;
    store.mVersionId = versionId;
    store.mRegistry = registry;
  }
  // Loaded after the lock is released, so the store is not blocked while the registry reads its
  // source. A null registry is accepted here, but GetRegistry throws until a later Init supplies
  // one.
  if (registry)
    registry->Load();
}

kxString kxUsageDataStore::GetHostId()
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  // The returned copy is made before the lock is released, so a concurrent Init cannot change it
  // halfway.
  return store.mHostId;
}

kxString kxUsageDataStore::GetVersionId()
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  return store.mVersionId;
}

kxUsageDataEventRegistry* kxUsageDataStore::GetEventRegistry()
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  // The store keeps ownership; the pointer must not be used after another Init has replaced the
  // registry, unless the caller shares ownership of it.
  return &store.GetRegistry();
}

void kxUsageDataStore::RecordUsageValue(const kxString& name, const kxUsageDataValue& value,
                                        int32_t policy, const cGroupKeyEntry& first,
                                        const std::vector<cGroupKeyEntry>& further)
{
  // The key keeps its entries sorted, so the order in which the caller lists them does not matter:
  // A with B and B with A reach the same group.
  cGroupKey key{first};
  key.insert(further.begin(), further.end());
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  store.Record(name, value, policy, key);
}

void kxUsageDataStore::RecordHostValue(const kxString& name, const kxUsageDataValue& value,
                                       int32_t policy)
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  store.Record(name, value, policy, store.GetHostKey());
}

void kxUsageDataStore::RecordSessionValue(const kxString& name, const kxUsageDataValue& value,
                                          int32_t policy)
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  // The session number is read at each call, so values recorded after the registry's Save has
  // advanced it go to a new group.
  const int32_t session = store.GetRegistry().GetCounter(kSessionKey);
  store.Record(name, value, policy, {cGroupKeyEntry(kSessionKey, session)});
}

void kxUsageDataStore::IncrementCounter(const kxString& name)
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  // Fetched before anything is recorded: without a registry this throws while the group is still
  // unchanged.
  kxUsageDataEventRegistry& registry = store.GetRegistry();
  store.Record(name, 1, Increment, store.GetHostKey());
  // The group counts this run and the registry the total over runs: with 40 stored, three calls
  // give 3 in the document and 43 in the registry. The store's lock spans the read and the set, so
  // parallel calls of this method lose no count.
  registry.SetCounter(name, registry.GetCounter(name) + 1);
}

size_t kxUsageDataStore::GetValueCount(const cGroupKey& key)
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  // Counts the named values only; those recorded as Unique are left out. A key without a group
  // gives 0.
  return store.mGroups[key].mNamedValues.size();
}

void kxUsageDataStore::SaveUsageData()
{
  kxUsageDataStore& store = Instance();
  // Without the user's consent the usage data of the run stays unwritten, so
  // that no upload can take it off the machine.
  if (kxEventLogger::IsEnabled())
    store.WriteJsonFile();
  // The counters are saved even when logging is disabled; only the document depends on consent.
  // The lock covers just the fetching of the pointer, not the registry's own Save.
  kxUsageDataEventRegistry* registry;
  {
    cLock lock(store.mMutex);
    registry = &store.GetRegistry();
  }
  registry->Save();
}

void kxUsageDataStore::Print()
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  // Values recorded as Unique are not listed here; they appear only in the JSON document.
  for (const auto& [key, group] : store.mGroups)
    for (const auto& [name, stored] : group.mNamedValues)
    {
      const kxUsageDataValue& value = stored.mValue;
      std::cout << "    " << name << ": "
                << (value.IsNumber() ? kxToString(value.GetNumber()) : value.GetText()) << '\n';
    }
}

boost::json::value kxUsageDataStore::ToJson()
{
  kxUsageDataStore& store = Instance();
  cLock lock(store.mMutex);
  boost::json::array data;
  for (const auto& [key, group] : store.mGroups)
  {
    boost::json::array entries;
    // Each group carries its full key as an array beside its values, so a reader can tell groups
    // apart without relying on their position.
    for (const cGroupKeyEntry& entry : key)
      entries.push_back(boost::json::value_from(entry));
    data.push_back(
      boost::json::object{{"Group", std::move(entries)}, {"Values", boost::json::value_from(group)}});
  }
  return boost::json::object{{"Version", "1.0"}, {"Data", std::move(data)}};
}

// The caller must hold the store's mutex, as for GetHostKey and GetRegistry; none of the three
// locks by itself.
void kxUsageDataStore::Record(const kxString& name, const kxUsageDataValue& value, int32_t policy,
                              const cGroupKey& key)
{
  cGroup& group = mGroups[key];
  if (policy == Unique)
  {
    // Unique values live apart from the named ones, so one name may have both, and recording an
    // equal value again adds nothing.
    group.mUniqueValues[name].insert(value);
    return;
  }
  auto found = group.mNamedValues.find(name);
  if (found == group.mNamedValues.end())
  {
    // The first value is stored as it is under any other policy, so Increment needs no starting
    // zero.
    group.mNamedValues.emplace(name, cPolicyValue{policy, value});
    return;
  }
  cPolicyValue& stored = found->second;
  if (policy == Overwrite)
    stored.mValue = value;
  else if (policy == Increment)
    stored.mValue += value;
  else
    return;
  // The document names the policy applied last: 5 and then 2 with Increment give 7 as "Increment";
  // a following 4 with Overwrite leaves 4 as "Overwrite".
  stored.mPolicy = policy;
}

kxUsageDataStore::cGroupKey kxUsageDataStore::GetHostKey() const
{
  // Built from the id held now, so values recorded before and after an Init with a different id
  // end up in separate groups.
  return {cGroupKeyEntry(kHostKey, mHostId)};
}

kxUsageDataEventRegistry& kxUsageDataStore::GetRegistry() const
{
  if (!mRegistry)
    throw kxException("kxException", "kxUsageDataStore: Init has not been called.");
  return *mRegistry;
}

void kxUsageDataStore::WriteJsonFile()
{
  // Best effort, like every usage record: a file that cannot be written is
  // skipped.
  try
  {
    const std::unique_ptr<kxSysInfo> info = kxCreateSysInfo();
    // Same folder, stem and process id as the event log, with another extension: process "abc.bin"
    // with id 12 gives "abcUsageData-000064-12.json".
    const kxString name = kxEventLogger::MakeFileStem(info->GetProcessName()) + "-" +
                          kxToString(info->GetProcessId()) + ".json";
    const kxString path = kxFileTools::ToNativePath(
      kxFileTools::AddTrailingSeparator(kxEventLogger::GetLogDirectory()) + name);
    // An earlier run's document under this name is left for the upload.
    kxEventLogger::SetAsideEarlierRunFile(path);
    std::cout << "Saving usage data to " << path << '\n';
    std::cout.flush();
    // The folder may be the shared temporary folder: the file is replaced
    // whole, never written through a link or into another user's file.
    std::ostringstream text;
    // ToJson takes the store's mutex itself, so the caller must not hold it. Building the whole
    // text first means that a failure there leaves the file untouched. The groups are not cleared,
    // so a second save in the run writes the earlier values again along with the newer ones.
    kxJsonPrettyPrint(text, ToJson());
    const std::string content = text.str();
    kxFileWriter file(path, kxFileWriter::ModeReplacePrivate);
    if (file.Write(content.data(), content.size()))
      file.Commit();
  }
  catch (const std::exception&)
  {
  }
}
