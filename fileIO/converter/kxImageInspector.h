#pragma once

#include <chrono>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <set>
#include <vector>

#include "kxImageDescriptor.h"
#include "kxSectionContainer.h"
#include "kxString.h"

// Driver of the external converter. The program never opens an input image
// itself: it runs the converter (through kxConverterClient, an argument
// vector, never a shell) and reads the descriptor answers it prints, one XML document
// per input. Static operations only; everything runs on the calling thread
// and blocks it until the child has ended.
//
// A child that stays silent for the silence time-out (preference
// FileConverter/SilenceTimeout in milliseconds, default 120000) is ended and
// reaped. The input it was describing, the first it had not answered, fails:
// looking it up throws kxTimeoutException with the reason. Its other
// unanswered inputs get a one-file run each, with a time-out of its own. A
// child that floods its standard output is ended too; its unanswered inputs
// count as not described (an empty list, no second run). A child that exits
// or crashes leaves its unanswered inputs to a one-file run each. An input
// answered without images, with the converter's reasons on standard error,
// is damaged: looking it up throws kxFileIOException with the reasons.
class kxImageInspector
{
public:
  kxImageInspector() = delete;

  // Returns true when the work is to stop; may be empty. It is asked on the
  // runner's thread while output arrives and, while the converter is silent,
  // at least every 50 ms.
  using cCancel = std::function<bool()>;
  // Told how many inputs the converter has answered so far, whenever the
  // count grows; may be empty.
  using cAnswered = std::function<void(uint64_t answered)>;
  // Input path (compared byte by byte) to the descriptors of its answer.
  using cDescriptorMap = std::map<kxString, std::vector<kxImageDescriptor>>;
  // Input path to the reason it failed.
  using cFailureMap = std::map<kxString, kxString>;

  class cImpl;

  // The answers of one analysis pass. Constructing it runs the converter
  // over all inputs and reads every answer.
  class cCacheImpl
  {
  public:
    cCacheImpl(const std::vector<kxString>& inputs, const cCancel& cancel, const kxString& converterPath,
               const cAnswered& answered);

    // True, with the list, when the answers covered `path`. After one lookup
    // the path always has an entry: an uncovered path is remembered with an
    // empty list, and a later lookup gives true with that list. Throws
    // kxTimeoutException for the input a silent converter was describing,
    // kxFileIOException for a damaged one.
    bool Find(const kxString& path, std::vector<kxImageDescriptor>& descriptors);
    // The files the answer for `path` names as its images' files; none
    // without an answer. Unlike Find, it leaves no entry behind.
    std::set<kxString> GetDependentFiles(const kxString& path) const;
    // The file whose image the answer for `path` describes when that is
    // another file, which with `path` is among the image's files (an ICS
    // data file is answered with its header's image); `path` otherwise.
    kxString GetImageFile(const kxString& path) const;

  private:
    cDescriptorMap mDescriptors;
    cFailureMap mFailures;
    // The converter's reasons, per input.
    cFailureMap mDamaged;
  };

  using cCache = std::shared_ptr<cCacheImpl>;

  // One converter run (or a few, see the list-file rules in the source) for
  // all inputs; "" is the default converter. The callbacks are not kept.
  static cCache CreateCache(const std::vector<kxString>& inputs, const cCancel& cancel,
                            const kxString& converterPath, const cAnswered& answered = {});
  static cCache CreateCache(const std::list<kxString>& inputs, const cCancel& cancel,
                            const kxString& converterPath);
  // The cache's answer for the path, else a one-file run of the default
  // converter. Both throw kxTimeoutException when the input failed,
  // kxFileIOException when it is damaged.
  static std::vector<kxImageDescriptor> GetImageDescriptors(const cCache& cache, const kxString& path);
  static bool GetCachedImageDescriptors(const cCache& cache, const kxString& path,
                                        std::vector<kxImageDescriptor>& descriptors);
  // One run of the default converter for this input; the first answer,
  // whatever path it names. Throws kxTimeoutException when the converter
  // fell silent before it answered, kxFileIOException with the converter's
  // reasons when it answered without images.
  static std::vector<kxImageDescriptor> AnalyseFile(const kxString& path, cCancel cancel,
                                                    const kxString& formatId);
  // "VoximaConvert" in the folder of the running program.
  static kxString GetDefaultConverterPath();
  // The default converter's whole format list, lines joined without
  // separator; "" when it does not exist or cannot be started.
  static kxString GetFileFormatsXml(cCancel cancel);
  static void SetFileReaderPluginsPath(const kxString& folder);
  static kxString GetFileReaderPluginsPath();
  static void SetPreferences(const kxSectionContainer& preferences);
  static const kxSectionContainer& GetPreferences();
  // The detailed properties of each image of one input, at the index of
  // each image; empty when the converter is missing or cannot start.
  static std::vector<kxSectionContainer> GetMetaData(const kxString& path, cCancel cancel,
                                                     const kxString& converterPath);
  // The format ids that the default converter and every installation list.
  static std::set<kxString> GetFormats(cCancel cancel);

  // FileConverter/SilenceTimeout of the preferences copy, else 120 s.
  static std::chrono::milliseconds GetSilenceTimeout();
};
