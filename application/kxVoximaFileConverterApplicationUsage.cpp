// Usage data of the conversions the queue reports on. Runs on queue threads;
// the store serialises the records, and usage data never stops a conversion.
#include "kxVoximaFileConverterApplication.h"

#include <atomic>
#include <cmath>
#include <limits>

#include "kxBestEffortUsage.h"
#include "kxCompressionAlgorithm.h"
#include "kxDefaultFileSeriesDelimiters.h"
#include "kxException.h"
#include "kxFileTools.h"
#include "kxTimeInfo.h"
#include "kxUsageDataEventRegistry.h"
#include "kxUsageDataStore.h"

namespace
{
// Ids of the per-image records; shared by all queue threads.
std::atomic<uint64_t> kxFileCounter{0};

// A set drops order and repetition, so "_;-" and "-;_" compare as equal.
std::set<kxString> kxDelimiterSet(const kxString& list)
{
  std::set<kxString> set;
  for (const kxString& delimiter : kxSplit(list, ";"))
    set.insert(delimiter);
  return set;
}

// A size as a record value: the fraction cut off, out-of-range values
// clamped, a non-number as 0.
int32_t kxSizeValue(float size)
{
  // Comparisons with a non-number are false, so it would pass both limits below and reach the
  // cast, where the result is undefined.
  if (std::isnan(size))
    return 0;
  // As a float the largest int32_t rounds up to 2147483648, one more than the type holds. With
  // ">=" that value is clamped too and never reaches the cast.
  if (size >= static_cast<float>(std::numeric_limits<int32_t>::max()))
    return std::numeric_limits<int32_t>::max();
  if (size <= static_cast<float>(std::numeric_limits<int32_t>::min()))
    return std::numeric_limits<int32_t>::min();
  // The cast cuts towards zero: 12.9 becomes 12 and -0.5 becomes 0.
  return static_cast<int32_t>(size);
}

kxString kxConverterName(const kxJobInfo& job)
{
  return kxFileTools::GetBaseName(job.mFileConverter);
}
} // namespace

bool kxVoximaFileConverterApplication::IsFinalStatusRecorded(const kxJobInfo& job)
{
  std::lock_guard<std::mutex> lock(mRecordedJobsMutex);
  // The question also marks the job: the first call for an id inserts it and returns false, each
  // later one returns true. Test and insertion are one step under the lock, so two queue threads
  // cannot both be first.
  return !mRecordedJobs.insert(job.mJobId).second;
}

void kxVoximaFileConverterApplication::OnJobProgress(const kxJobInfo& job)
{
  const bool final = job.mStatus == kxJobInfo::StatusSucceeded || job.mStatus == kxJobInfo::StatusFailed;
  // The order matters. Asking IsFinalStatusRecorded for a job still in progress would mark its id,
  // and its final report would then be dropped.
  if (!final || IsFinalStatusRecorded(job))
    return;
  RecordResultUsage(job);
  // Only successes count towards the first-time figures; the other records are made for failures
  // too.
  if (job.mStatus == kxJobInfo::StatusSucceeded)
    RecordFirstTimeUsage();
  RecordFileUsage(job);
  RecordSeriesDelimiterUsage(job);
  RecordCompressionUsage(job);
}

void kxVoximaFileConverterApplication::RecordResultUsage(const kxJobInfo& job)
{
  const kxString extension = kxFileTools::GetExtension(job.mInputPath);
  if (job.mStatus == kxJobInfo::StatusSucceeded)
  {
    kxRecordHost("NumberOfFilesConvertSuccess", 1, kxUsageDataStore::Increment);
    // The host counter takes all formats together, while this session counter is split by
    // converter name and input extension.
    kxRecordSession(kxConverterName(job) + "NumberOfFormatXConvertSuccess#" + extension, 1,
                    kxUsageDataStore::Increment);
  }
  else if (job.mStatus == kxJobInfo::StatusFailed)
  {
    kxRecordHost("NumberOfFilesConvertFail", 1, kxUsageDataStore::Increment);
    kxRecordSession(kxConverterName(job) + "NumberOfFormatXConvertFail#" + extension, 1,
                    kxUsageDataStore::Increment);
  }
}

void kxVoximaFileConverterApplication::RecordFirstTimeUsage()
{
  kxUsageDataEventRegistry* registry = nullptr;
  try
  {
    registry = kxUsageDataStore::GetEventRegistry();
  }
  catch (const kxException&)
  {
    // Without the registry the events cannot be looked up, so these figures are skipped and
    // OnJobProgress goes on with the other records.
    return;
  }
  auto counter = [registry](const char* name) { return registry->GetCounter(name); };
  auto count = [](const char* name) { kxRecordHost(name, 1, kxUsageDataStore::Increment); };
  // The tests are independent, so one conversion can raise several counters. Each "before first"
  // counter grows with every successful conversion until its event's own counter leaves 0; nothing
  // here changes the event counters.
  if (counter("PreferenceAccessed") == 0)
    count("NumberOfFilesConvertedBeforeFirstSettingsButton");
  if (counter("FirstDelimiterChange") == 0)
    count("NumberOfFilesConvertedBeforeFirstDelimiterChange");
  // Exactly one download is asked for: at a count of 2 this condition no longer holds.
  if (counter("BioformatsDownloaded") == 1 && counter("BioformatsDetected") == 0)
    count("NumberOfFilesConvertedAfterBioformatsDownloadedBeforeDetectionBioformats");
  if (counter("BioformatsDownloaded") == 1 && counter("FirstBioformatsConvert") == 0)
    count("NumberOfFilesConvertedAfterBioformatsDownloadBeforeFirstBioformatsConvert");
  if (counter("BioformatsDetected") == 1 && counter("FirstBioformatsChoice") == 0)
    count("NumberOfFilesConvertedAfterDetectBioformatsBeforeFirstBioformatsChoice");
  if (counter("BioformatsDetected") == 1 && counter("FirstBioformatsConvert") == 0)
    count("NumberOfFilesConvertedAfterDetectBioformatsBeforeFirstConvertBioformats");
}

void kxVoximaFileConverterApplication::RecordFileUsage(const kxJobInfo& job)
{
  kxTimeInfo today;
  today.SetNow();
  // Integer division leaves only the week: the days 2459996 to 2460002 all give 351428.
  const int32_t week = today.GetJulianDay() / 7;
  const kxString converter = kxConverterName(job);
  const kxString extension = kxFileTools::GetExtension(job.mInputPath);
  // There is one group of records per image, so a job without image sizes records nothing here.
  for (const kxJobInfo::cImageSize& size : job.mImageSizes)
  {
    // fetch_add returns the old value and raises the counter in one step, so images handled on
    // different queue threads get different ids, starting at 0 in each run of the program.
    const int32_t id = static_cast<int32_t>(kxFileCounter.fetch_add(1));
    // The shared group ties the single values below together as the record of one image.
    const kxUsageDataStore::cGroupKeyEntry group("FileId", id, true);
    auto record = [&group](const char* name, const kxUsageDataValue& value) {
      // Each value has its own try, so one that cannot be stored does not keep the following ones
      // from being recorded.
      try
      {
        kxUsageDataStore::RecordUsageValue(name, value, kxUsageDataStore::Overwrite, group);
      }
      catch (const kxException&)
      {
      }
    };
    record("ConvertSuccess", job.mStatus == kxJobInfo::StatusSucceeded ? 1 : 0);
    record("SizeX", kxSizeValue(size.mX));
    record("SizeY", kxSizeValue(size.mY));
    record("SizeZ", kxSizeValue(size.mZ));
    record("SizeC", kxSizeValue(size.mC));
    record("SizeT", kxSizeValue(size.mT));
    record("Converter", converter);
    record("Date", week);
    record("OriginalFileFormat", extension);
  }
}

void kxVoximaFileConverterApplication::RecordSeriesDelimiterUsage(const kxJobInfo& job)
{
  const kxDefaultFileSeriesDelimiters defaults;
  const kxDefaultFileSeriesDelimiters::cMap& standard = defaults.GetDelimiters();
  bool isStandard = true;
  for (const auto& [dimension, list] : job.mFileSeriesDelimiters)
  {
    const auto found = standard.find(dimension);
    // The dimension's letter ends its preference key.
    const kxString key = kxDefaultFileSeriesDelimiters::GetPreferenceKey(dimension);
    const kxString letter = key.empty() ? kxString() : key.substr(key.size() - 1);
    // A dimension without defaults is compared with an empty set, so any delimiter the job has
    // there is nonstandard.
    const std::set<kxString> standardSet =
      found == standard.end() ? std::set<kxString>() : kxDelimiterSet(found->second);
    const std::set<kxString> jobSet = kxDelimiterSet(list);
    if (jobSet == standardSet)
      continue;
    // One differing dimension is enough to make the whole job nonstandard.
    isStandard = false;
    // Only added delimiters are recorded by name. With "_" and "-" as standard, a job with "_" and
    // "+" records "+", while a job with "_" alone records none but still counts as nonstandard.
    for (const kxString& delimiter : jobSet)
      if (standardSet.count(delimiter) == 0)
        kxRecordHost("SeriesDelimiters#" + letter, delimiter, kxUsageDataStore::Unique);
  }
  // Counted once per job, however many dimensions differ. A job without any delimiter entries
  // counts as standard.
  kxRecordSession(isStandard ? "NSeriesConvertedWithStandardDelimiters"
                             : "NSeriesConvertedWithNonstandardDelimiters",
                  1, kxUsageDataStore::Increment);
}

void kxVoximaFileConverterApplication::RecordCompressionUsage(const kxJobInfo& job)
{
  // The code is the one SubmitJobs put into the job. An algorithm that matches none of the three
  // tests is not counted.
  const kxCompressionAlgorithm algorithm(job.mCompression);
  if (kxIsCompressionLZ4(algorithm))
    kxRecordSession("NumberOfFilesConvertedWithCompressionLZ4", 1, kxUsageDataStore::Increment);
  else if (kxIsCompressionGzip(algorithm))
    kxRecordSession("NumberOfFilesConvertedWithGzip", 1, kxUsageDataStore::Increment);
  else if (kxIsCompressionNone(algorithm))
    kxRecordSession("NumberOfFilesConvertedWithCompressionOff", 1, kxUsageDataStore::Increment);
}
