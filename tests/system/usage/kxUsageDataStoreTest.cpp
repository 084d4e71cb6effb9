/*
 * Takes the static usage data store from recording to the saved document. Values are recorded
 * under the host, the session or a free set of keys, merged by their update policy and turned into
 * JSON, which is compared with parsed or printed text. The save fixtures add a fixed system
 * description and check the file: its place, its rights, the need for consent and what happens to
 * entries already under its name. Store, preferences and consent are static state, so the order of
 * setup matters and tests must not share a process.
 */
#include <fstream>
#include <iostream>
#include <memory>
#include <ostream>
#include <sstream>
#include <thread>
#include <vector>

#include <boost/json/parse.hpp>
#include <gtest/gtest.h>

#include "kxEventLogger.h"
#include "kxException.h"
#include "kxFileTestSupport.h"
#include "kxPrivateFileTestSupport.h"
#include "kxJson.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxStringConvert.h"
#include "kxTestRendezvous.h"
#include "kxTestRowName.h"
#include "kxUsageDataEventRegistryQt.h"
#include "kxUsageDataStore.h"
#include "kxTestSandbox.h"
#include "kxUsageTestEnvironment.h"

namespace
{
using cEntry = kxUsageDataStore::cGroupKeyEntry;

// Each test runs in a process of its own, so every test starts with an empty
// store, which it initialises with empty preferences.
class kxUsageDataStoreTest : public ::testing::Test
{
protected:
  void SetUp() override
  {
    // Replaced before Init, so that no counters stored earlier can reach the registry handed to
    // the store.
    kxPreferencesApplication::GetInstance()->SetSectionContainer(kxSectionContainer());
    kxUsageDataStore::Init("host", "version", std::make_shared<kxUsageDataEventRegistryQt>());
  }

  // The document's "Data" array.
  static boost::json::value Data() { return kxUsageDataStore::ToJson().at("Data"); }

  static boost::json::value Parse(const char* text) { return boost::json::parse(text); }

  // What `action` writes to standard output.
  static kxString Output(void (*action)())
  {
    // The action is a plain function pointer, so static store methods such as Print can be passed
    // as they are. The old buffer is put back before output is destroyed, because std::cout would
    // otherwise keep a pointer to it.
    std::ostringstream output;
    std::streambuf* saved = std::cout.rdbuf(output.rdbuf());
    action();
    std::cout.rdbuf(saved);
    return output.str();
  }

  static kxString Printed(const boost::json::value& value)
  {
    std::ostringstream stream;
    kxJsonPrettyPrint(stream, value);
    return stream.str();
  }
};

TEST_F(kxUsageDataStoreTest, MergesRepeatedRecordsByTheirPolicy)
{
  // Three records of 1 add up to 3. For text, Increment appends, so "ab" and "cd" below become
  // "abcd".
  for (int i = 0; i < 3; ++i)
    kxUsageDataStore::RecordHostValue("Starts", 1, kxUsageDataStore::Increment);
  kxUsageDataStore::RecordHostValue("Text", "ab", kxUsageDataStore::Increment);
  kxUsageDataStore::RecordHostValue("Text", "cd", kxUsageDataStore::Increment);
  // The last Overwrite or Increment decides the stored policy; others do nothing.
  kxUsageDataStore::RecordHostValue("Format", "tif", kxUsageDataStore::Increment);
  // Replaces both the value "tif" and its policy; the record with policy 5 that follows changes
  // neither.
  kxUsageDataStore::RecordHostValue("Format", "ims", kxUsageDataStore::Overwrite);
  kxUsageDataStore::RecordHostValue("Format", "lsm", 5);
  // For a new name even an unknown policy stores the value, with an empty policy text. The name
  // exists at the next record, so the 1 is dropped and 9 stays.
  kxUsageDataStore::RecordHostValue("Odd", 9, 7);
  kxUsageDataStore::RecordHostValue("Odd", 1, 5);
  // Unique keeps a sorted set: 3, 1, 3 leaves the two values 1 and 3, listed as separate entries
  // of the same name.
  for (int value : {3, 1, 3})
    kxUsageDataStore::RecordHostValue("Sizes", value, kxUsageDataStore::Unique);
  // Unique values are held apart from the others, so "Starts" can have the sum 3 and the unique
  // value 8 side by side.
  kxUsageDataStore::RecordHostValue("Starts", 8, kxUsageDataStore::Unique);

  // Values that are not unique come first, sorted by name, and the unique ones follow in an order
  // of their own.
  EXPECT_EQ(Parse(R"([{
    "Group": [{"GroupBy": "HostId", "GroupByKey": "host", "IsUniqueKey": false}],
    "Values": [
      {"Name": "Format", "Value": "ims", "UpdatePolicy": "Overwrite"},
      {"Name": "Odd", "Value": 9, "UpdatePolicy": ""},
      {"Name": "Starts", "Value": 3, "UpdatePolicy": "Increment"},
      {"Name": "Text", "Value": "abcd", "UpdatePolicy": "Increment"},
      {"Name": "Sizes", "Value": 1, "UpdatePolicy": "Unique"},
      {"Name": "Sizes", "Value": 3, "UpdatePolicy": "Unique"},
      {"Name": "Starts", "Value": 8, "UpdatePolicy": "Unique"}]}])"),
            Data());
}

TEST_F(kxUsageDataStoreTest, RefusesToMixKindsAndKeepsWhatItHeld)
{
  kxUsageDataStore::RecordHostValue("Count", 2, kxUsageDataStore::Increment);
  kxUsageDataStore::RecordHostValue("Set", 2, kxUsageDataStore::Unique);
  // Taken before the calls that fail. The comparison at the end shows that a refused record leaves
  // nothing behind, not even an empty group for the key that could not be formed.
  const boost::json::value before = Data();

  try
  {
    // Caught by hand rather than with EXPECT_THROW, because the message is checked too.
    kxUsageDataStore::RecordHostValue("Count", "x", kxUsageDataStore::Increment);
    ADD_FAILURE() << "no exception";
  }
  catch (const kxException& e)
  {
    EXPECT_STREQ("kxUsageDataValue::operator+= incompatible types", e.what());
  }
  // A set of unique values also takes one kind only: beside the number 2 the text is refused.
  EXPECT_THROW(kxUsageDataStore::RecordHostValue("Set", "x", kxUsageDataStore::Unique), kxException);
  // Two entries of one name with values of both kinds cannot form a key.
  EXPECT_THROW(kxUsageDataStore::RecordUsageValue("v", 1, kxUsageDataStore::Overwrite, cEntry("k", 1),
                                                  {cEntry("k", "1")}),
               kxException);
  EXPECT_EQ(before, Data());
}

TEST_F(kxUsageDataStoreTest, GroupsByTheSetOfKeyEntries)
{
  // The key is a set, so it does not matter which entry is passed first: this record and the next
  // one fall into the same group and add up to 1 + 1 = 2.
  kxUsageDataStore::RecordUsageValue("v", 1, kxUsageDataStore::Increment, cEntry("b", 2),
                                     {cEntry("a", "x", true)});
  // Same entries in another order; the repeated entry's flag is ignored.
  kxUsageDataStore::RecordUsageValue("v", 1, kxUsageDataStore::Increment, cEntry("a", "x"),
                                     {cEntry("b", 2), cEntry("a", "x", false)});
  // A key that starts another key sorts first.
  kxUsageDataStore::RecordUsageValue("w", 5, kxUsageDataStore::Overwrite, cEntry("a", "x"));

  // Entries count as the same when name and value agree. The flag given with the first record
  // stays, which is why "a" is still marked unique in the second group.
  EXPECT_EQ(Parse(R"([
    {"Group": [{"GroupBy": "a", "GroupByKey": "x", "IsUniqueKey": false}],
     "Values": [{"Name": "w", "Value": 5, "UpdatePolicy": "Overwrite"}]},
    {"Group": [{"GroupBy": "a", "GroupByKey": "x", "IsUniqueKey": true},
               {"GroupBy": "b", "GroupByKey": 2, "IsUniqueKey": false}],
     "Values": [{"Name": "v", "Value": 2, "UpdatePolicy": "Increment"}]}])"),
            Data());
}

TEST_F(kxUsageDataStoreTest, CountsNamedValuesAndLeavesAnEmptyGroupForAnUnknownKey)
{
  kxUsageDataStore::RecordHostValue("a", 1, kxUsageDataStore::Overwrite);
  kxUsageDataStore::RecordHostValue("b", 1, kxUsageDataStore::Unique);
  // "b" is a unique value and does not count, so the result is 1 and not 2.
  EXPECT_EQ(1u, kxUsageDataStore::GetValueCount({cEntry("HostId", "host")}));
  // This is not a pure query: asking for an unknown key adds its group, which then appears in the
  // document at index 1 with no values.
  EXPECT_EQ(0u, kxUsageDataStore::GetValueCount({cEntry("Nothing", 0)}));
  EXPECT_EQ(Parse(R"({"Group": [{"GroupBy": "Nothing", "GroupByKey": 0, "IsUniqueKey": false}],
                      "Values": []})"),
            Data().at(1));
}

TEST_F(kxUsageDataStoreTest, KeepsSessionValuesUnderTheSessionNumber)
{
  kxUsageDataStore::RecordSessionValue("a", 1, kxUsageDataStore::Overwrite);
  // Changes the group for records made from now on. The earlier value stays under session 0, so
  // the two Overwrite records of "a" do not replace each other.
  kxUsageDataStore::GetEventRegistry()->SetCounter("SessionId", 4);
  kxUsageDataStore::RecordSessionValue("a", 2, kxUsageDataStore::Overwrite);
  // Raises two numbers at once, the registry's counter and the host value of the same name; after
  // two calls both are 2.
  kxUsageDataStore::IncrementCounter("Clicks");
  kxUsageDataStore::IncrementCounter("Clicks");

  EXPECT_EQ(2, kxUsageDataStore::GetEventRegistry()->GetCounter("Clicks"));
  EXPECT_EQ(Parse(R"([
    {"Group": [{"GroupBy": "HostId", "GroupByKey": "host", "IsUniqueKey": false}],
     "Values": [{"Name": "Clicks", "Value": 2, "UpdatePolicy": "Increment"}]},
    {"Group": [{"GroupBy": "SessionId", "GroupByKey": 0, "IsUniqueKey": false}],
     "Values": [{"Name": "a", "Value": 1, "UpdatePolicy": "Overwrite"}]},
    {"Group": [{"GroupBy": "SessionId", "GroupByKey": 4, "IsUniqueKey": false}],
     "Values": [{"Name": "a", "Value": 2, "UpdatePolicy": "Overwrite"}]}])"),
            Data());
}

TEST_F(kxUsageDataStoreTest, LosesNoUpdateOfConcurrentThreads)
{
  constexpr int kThreads = 4;
  constexpr int kRounds = 2000;
  // One party more than there are threads, because the main thread arrives as well; recording and
  // building the document then start together.
  kxTestRendezvous start(kThreads + 1);
  std::vector<std::thread> threads;
  // The rendezvous is captured by reference and outlives the threads, which are joined below. The
  // thread number must be copied, as the loop goes on changing it.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&start, t] {
      start.Arrive();
      for (int i = 0; i < kRounds; ++i)
      {
        kxUsageDataStore::IncrementCounter("Conversions");
        kxUsageDataStore::RecordSessionValue("Files", 1, kxUsageDataStore::Increment);
        // The remainder spreads the rounds over seven groups, and the value is the thread's
        // number. With 2000 rounds every thread reaches all seven, so each group ends up with the
        // four values 0 to 3.
        kxUsageDataStore::RecordUsageValue("Thread", t, kxUsageDataStore::Unique, cEntry("File", i % 7));
      }
    });
  start.Arrive();
  // The document is built while the others record.
  for (int i = 0; i < 50; ++i)
    EXPECT_EQ("1.0", kxUsageDataStore::ToJson().at("Version"));
  // The totals are final only after all threads have been joined, so no count is checked before
  // this.
  for (std::thread& thread : threads)
    thread.join();

  // 4 threads times 2000 rounds make 8000; a single lost update would leave less.
  EXPECT_EQ(kThreads * kRounds, kxUsageDataStore::GetEventRegistry()->GetCounter("Conversions"));
  // Seven file groups, then the host and the session group.
  const boost::json::value data = Data();
  // An assertion rather than an expectation, because the fixed indexes below need all nine groups.
  // Groups sort by key name: File takes 0 to 6, HostId 7 and SessionId 8.
  ASSERT_EQ(7u + 2u, data.as_array().size());
  EXPECT_EQ(static_cast<size_t>(kThreads), data.at(3).at("Values").as_array().size());
  EXPECT_EQ(kThreads * kRounds, data.at(7).at("Values").at(0).at("Value"));
  EXPECT_EQ(kThreads * kRounds, data.at(8).at("Values").at(0).at("Value"));
}

TEST_F(kxUsageDataStoreTest, WritesAnEmptyStoreAsSixLines)
{
  // The empty array still takes an empty line between its brackets, which makes up the sixth line.
  EXPECT_EQ("{\n"
            "    \"Version\" : \"1.0\",\n"
            "    \"Data\" : [\n"
            "\n"
            "    ]\n"
            "}\n",
            Printed(kxUsageDataStore::ToJson()));
}

TEST_F(kxUsageDataStoreTest, PrintsTheNamedValuesOfEveryGroup)
{
  kxUsageDataStore::RecordHostValue("Starts", 2, kxUsageDataStore::Increment);
  kxUsageDataStore::RecordHostValue("Set", 5, kxUsageDataStore::Unique);
  kxUsageDataStore::RecordSessionValue("Format", "tif", kxUsageDataStore::Overwrite);
  // The unique value "Set" is left out, and so are the group keys. What remains is one line per
  // value, the host's before the session's.
  EXPECT_EQ("    Starts: 2\n    Format: tif\n", Output(&kxUsageDataStore::Print));
}

// Adds the system description on which the path of the saved document depends, so that JsonPath
// can foretell the name.
class kxUsageDataStoreSaveTest : public kxUsageDataStoreTest
{
protected:
  void SetUp() override
  {
    // Comes first, so that the store is initialised with the test environment already in place.
    // The base class's SetUp has to be called explicitly, since the override replaces it.
    kxInstallUsageTestEnvironment();
    kxUsageDataStoreTest::SetUp();
  }

  // The event log's stem and process id with another extension. These tests install no hook, and
  // the document is expected in the temporary folder.
  static kxString JsonPath()
  {
    return kxUsageTestSysInfo::GetTempFolder() + "VoximaFileConverterUsageData-000064-" +
           kxToString(kxUsageTestSysInfo::kProcessId) + ".json";
  }

  // Saves and returns what went to standard output.
  static kxString Save() { return Output(&kxUsageDataStore::SaveUsageData); }

  static kxString StoredCounter(const kxString& name)
  {
    // An absent counter is reported as "missing", so that it cannot be taken for one stored with
    // an empty text.
    const kxSectionContainer* preferences =
      kxPreferencesApplication::GetInstance()->GetSectionContainer();
    return preferences->HasParameter("UsageData", name) ? preferences->GetParameter("UsageData", name)
                                                        : kxString("missing");
  }
};

TEST_F(kxUsageDataStoreSaveTest, WritesTheDocumentNextToTheEventLogWhenEnabled)
{
  kxEventLogger::SetEnabled(true);
  kxUsageDataStore::IncrementCounter("Starts");
  // The document must take the place of the old text entirely: anything left over from it would
  // break the exact comparison below.
  std::ofstream(JsonPath()) << "an older run's document, longer than the new one ............"
                               "...................................................................";

  EXPECT_EQ("Saving usage data to " + JsonPath() + "\n", Save());
  // The document is built a second time after saving, so the match also shows that saving leaves
  // the recorded values as they were.
  EXPECT_EQ(Printed(kxUsageDataStore::ToJson()), kxReadTestFile(JsonPath()));
  EXPECT_EQ("1", StoredCounter("Starts"));
  // The test never sets this counter; saving itself moves it from 0 to 1.
  EXPECT_EQ("1", StoredCounter("SessionId"));
}

TEST_F(kxUsageDataStoreSaveTest, KeepsTheDocumentOnTheMachineWithoutConsent)
{
  kxEventLogger::SetEnabled(false);
  kxUsageDataStore::IncrementCounter("Starts");

  // Without consent the message is left out along with the file, so saving prints nothing at all.
  EXPECT_EQ("", Save());
  EXPECT_FALSE(std::ifstream(JsonPath()).is_open());
  // The counters live on in the preferences all the same.
  EXPECT_EQ("1", StoredCounter("Starts"));
  EXPECT_EQ("1", StoredCounter("SessionId"));
}
TEST_F(kxUsageDataStoreSaveTest, WritesTheDocumentForTheUserAloneWhateverTheUmask)
{
  // With nothing masked out, a file created through a plain std::ofstream would get 0666, so the
  // save has to set the narrower mode itself.
  const kxScopedUmask umask(0);
  kxEventLogger::SetEnabled(true);
  Save();
  EXPECT_EQ(kxGetFileMode(JsonPath()), 0600);
}

// One row of the set-aside test for documents: a readable name and how many numbered names are in
// use beforehand.
struct cSetAsideDocumentCase
{
  const char* mName;
  // Names taken by what earlier runs left set aside.
  int mTaken;
  // Lets googletest show the row's name in its messages.
  friend void PrintTo(const cSetAsideDocumentCase& row, std::ostream* os) { *os << row.mName; }
};

class kxUsageDataStoreSetAsideTest : public kxUsageDataStoreSaveTest,
                                     public testing::WithParamInterface<cSetAsideDocumentCase>
{
};

// Where every run gets the same process id, the document under this run's
// name may be an earlier run's: it is kept for the upload under the first
// free name, however many runs went before without an upload, not replaced.
TEST_P(kxUsageDataStoreSetAsideTest, AnEarlierRunsDocumentUnderThisRunsNameIsSetAside)
{
  // The document's path without its extension, to which the number of a set-aside copy is added.
  const kxString head = kxUsageTestSysInfo::GetTempFolder() + "VoximaFileConverterUsageData-000064-" +
                        kxToString(kxUsageTestSysInfo::kProcessId);
  std::ofstream(JsonPath()) << "{\"run\":\"earlier\"}";
  kxTakeSetAsideNames(head, ".json", GetParam().mTaken);
  // The name is the same for both runs, so the file itself has to show that it belongs to an
  // earlier one.
  kxStampAsEarlierRun(JsonPath());
  kxEventLogger::SetEnabled(true);
  Save();
  // With no name taken the old document is expected under "-1.json", with 100 taken under
  // "-101.json".
  EXPECT_EQ(kxReadTestFile(head + "-" + std::to_string(GetParam().mTaken + 1) + ".json"),
            "{\"run\":\"earlier\"}");
  // The plain name is free again once the old document has moved, and this run's document takes
  // it.
  EXPECT_EQ(Printed(kxUsageDataStore::ToJson()), kxReadTestFile(JsonPath()));
}

INSTANTIATE_TEST_SUITE_P(Runs, kxUsageDataStoreSetAsideTest,
                         testing::Values(cSetAsideDocumentCase{"NoNameTaken", 0},
                                         cSetAsideDocumentCase{"AHundredNamesTaken", 100}),
                         kxTestRowName());

class kxUsageDataStorePlantedTest : public kxUsageDataStoreSaveTest,
                                    public testing::WithParamInterface<kxPlantedCase>
{
};

// The document lies in the shared temporary folder under a name that
// anybody can foresee.
TEST_P(kxUsageDataStorePlantedTest, NeverWritesIntoAnEntryPlantedUnderTheDocumentName)
{
  const kxString victim = kxTestSandbox::MakeFolder("victim") + "victim.txt";
  // Puts the entry under the document's name and returns the path of the file to watch, or an
  // empty text when the case cannot be set up. The mode 0640 is chosen to differ from the
  // document's 0600.
  const std::string kept = kxPlant(GetParam().mPlanted, JsonPath(), victim, "victim\n", 0640);
  if (kept.empty())
    GTEST_SKIP() << "giving a file to another user needs root";
  kxEventLogger::SetEnabled(true);
  Save();
  EXPECT_EQ(kxReadTestFile(kept), "victim\n");
  EXPECT_EQ(kxGetFileMode(kept), 0640);
  // Holds in both directions: a planted link must still be there after the save, neither followed
  // nor replaced by the document, and in the other cases the name must not have become a link.
  EXPECT_EQ(std::filesystem::is_symlink(JsonPath()), GetParam().mPlanted == kxPlanted::LinkToVictim);
}

INSTANTIATE_TEST_SUITE_P(Entries, kxUsageDataStorePlantedTest, testing::ValuesIn(kPlantedCases),
                         kxTestRowName());
} // namespace
