// Usage records of the jobs the queue reports on, also when several queue
// threads report at once.
#include <cmath>
#include <limits>
#include <thread>

#include <boost/json.hpp>

#include "kxCoreTestSupport.h"

namespace
{
// The values of every group whose key has the entry `groupBy`, by the
// group's key value.
std::map<kxString, std::map<kxString, boost::json::value>> Groups(const kxString& groupBy)
{
  std::map<kxString, std::map<kxString, boost::json::value>> groups;
  // A snapshot: records made after this call show up only in a new call of Groups.
  const boost::json::value json = kxUsageDataStore::ToJson();
  for (const boost::json::value& group : json.at("Data").as_array())
    for (const boost::json::value& entry : group.at("Group").as_array())
    {
      if (entry.at("GroupBy").as_string() != groupBy.c_str())
        continue;
      // Serialising gives text and number keys one form: the text host becomes "host" with its
      // quotes, the number 0 becomes plain 0. Lookups must use that form.
      const kxString key = boost::json::serialize(entry.at("GroupByKey"));
      for (const boost::json::value& value : group.at("Values").as_array())
      {
        const kxString name = value.at("Name").as_string().c_str();
        // A Unique name can occur with several values, which would overwrite each other here, so
        // the value becomes part of the map key, as in "SeriesDelimiters#X=_XX".
        if (value.at("UpdatePolicy").as_string() == "Unique")
          groups[key][name + "=" + kxString(value.at("Value").as_string().c_str())] = true;
        else
          groups[key][name] = value.at("Value");
      }
    }
  return groups;
}

int64_t HostNumber(const kxString& name)
{
  auto groups = Groups("HostId");
  auto found = groups["\"host\""].find(name);
  // A name that was never recorded reads as 0, so an expected 0 does not tell a missing value from
  // a stored zero.
  return found == groups["\"host\""].end() ? 0 : found->second.as_int64();
}

int64_t SessionNumber(const kxString& name)
{
  auto groups = Groups("SessionId");
  // The session's key value is not known here, so the first group holding the name answers; values
  // are not summed over groups.
  for (auto& [key, values] : groups)
    if (values.count(name))
      return values[name].as_int64();
  return 0;
}

kxJobInfo Job(int64_t id, int32_t status, const kxString& input = "/data/cells.czi")
{
  kxJobInfo job;
  job.mJobId = id;
  job.mStatus = status;
  job.mInputPath = input;
  job.mFileConverter = "/opt/VoximaConvert";
  // Two images, for which the tests expect two FileId records per job.
  job.mImageSizes = {{10.7f, 20.0f, 3.0f, 2.0f, 1.0f}, {5.0f, 6.0f, 7.0f, 1.0f, 1.0f}};
  job.mFileSeriesDelimiters = {{0, "_X;-X"}, {1, "_Y;-Y"}};
  job.mCompression = 2;
  return job;
}
} // namespace

TEST_F(kxCoreTest, ConcurrentFinalNotificationsRecordEachJobOnceWithoutLosingFileIds)
{
  const int jobs = 8;
  std::vector<std::thread> threads;
  for (int i = 0; i < jobs; ++i)
    threads.emplace_back([this, i] {
      const kxJobInfo job = Job(100 + i, kxJobInfo::StatusSucceeded);
      mCore->OnJobProgress(Job(100 + i, kxJobInfo::StatusProcessing));
      mCore->OnJobProgress(job);
      mCore->OnJobProgress(job); // the same final status again
    });
  // All threads must have finished before the store is read, or the counts could still grow.
  for (std::thread& thread : threads)
    thread.join();

  // Sixteen final notifications arrive for eight jobs, so a repeated one that counted again would
  // give more than 8.
  EXPECT_EQ(HostNumber("NumberOfFilesConvertSuccess"), jobs);
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedBeforeFirstSettingsButton"), jobs);
  // The name joins the converter's file name, without its folder, and the input's extension after
  // the "#".
  EXPECT_EQ(SessionNumber("VoximaConvertNumberOfFormatXConvertSuccess#czi"), jobs);
  EXPECT_EQ(SessionNumber("NSeriesConvertedWithStandardDelimiters"), jobs);
  EXPECT_EQ(SessionNumber("NumberOfFilesConvertedWithGzip"), jobs);
  const auto files = Groups("FileId");
  // Eight jobs with two images each need the ids 0 to 15. If two threads drew the same id, their
  // records would share a group and an id would be missing.
  ASSERT_EQ(files.size(), static_cast<size_t>(2 * jobs));
  for (int id = 0; id < 2 * jobs; ++id)
    ASSERT_EQ(files.count(std::to_string(id)), 1u) << id;
  // Which job got id 0 depends on the threads' timing, but all jobs have the same contents, so the
  // checks hold for whichever it was.
  const auto& first = files.at("0");
  EXPECT_EQ(first.at("ConvertSuccess").as_int64(), 1);
  EXPECT_EQ(first.at("Converter").as_string(), "VoximaConvert");
  EXPECT_EQ(first.at("OriginalFileFormat").as_string(), "czi");
}

TEST_F(kxCoreTest, AFailedJobCountsItsFailureSizesDelimitersAndCompressionButNoMilestone)
{
  kxJobInfo job = Job(7, kxJobInfo::StatusFailed, "/data/noextension");
  // Sizes that do not fit an int32_t as they are: too large, not a number, too small and
  // fractional.
  job.mImageSizes = {{1e12f, std::nanf(""), -1e12f, 2.9f, 1.0f}};
  job.mFileSeriesDelimiters = {{0, "-X;_X;_XX"}, {2, "_S;-Z"}};
  job.mCompression = 31;
  mCore->OnJobProgress(job);

  EXPECT_EQ(HostNumber("NumberOfFilesConvertFail"), 1);
  // The input has no extension, so nothing follows the "#".
  EXPECT_EQ(SessionNumber("VoximaConvertNumberOfFormatXConvertFail#"), 1);
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedBeforeFirstSettingsButton"), 0);
  EXPECT_EQ(Groups("HostId")["\"host\""].count("SeriesDelimiters#X=_XX"), 1u);
  EXPECT_EQ(SessionNumber("NSeriesConvertedWithNonstandardDelimiters"), 1);
  EXPECT_EQ(SessionNumber("NumberOfFilesConvertedWithCompressionLZ4"), 1);
  const auto files = Groups("FileId");
  // One image, hence one record; begin() avoids relying on its id.
  ASSERT_EQ(files.size(), 1u);
  const auto& record = files.begin()->second;
  EXPECT_EQ(record.at("ConvertSuccess").as_int64(), 0);
  // Out-of-range sizes are expected at the nearest limit, so 1e12 gives 2147483647; NaN gives 0,
  // and 2.9 loses its fraction and gives 2.
  EXPECT_EQ(record.at("SizeX").as_int64(), std::numeric_limits<int32_t>::max());
  EXPECT_EQ(record.at("SizeY").as_int64(), 0);
  EXPECT_EQ(record.at("SizeZ").as_int64(), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(record.at("SizeC").as_int64(), 2);
}

TEST_F(kxCoreTest, MilestonesFollowThePersistentCounters)
{
  // Counters not set here read as 0 from the fixture's new in-memory registry.
  mRegistry->SetCounter("PreferenceAccessed", 1);
  mRegistry->SetCounter("BioformatsDownloaded", 1);
  mRegistry->SetCounter("BioformatsDetected", 2);
  // Called directly, without a job, so each milestone can be checked after a single call.
  mCore->RecordFirstTimeUsage();
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedBeforeFirstSettingsButton"), 0);
  // No counter for a delimiter change was set, so this milestone is still open and counts.
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedBeforeFirstDelimiterChange"), 1);
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedAfterBioformatsDownloadedBeforeDetectionBioformats"), 0);
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedAfterBioformatsDownloadBeforeFirstBioformatsConvert"), 1);
  EXPECT_EQ(HostNumber("NumberOfFilesConvertedAfterDetectBioformatsBeforeFirstBioformatsChoice"), 0);
}
