#pragma once

#include <array>
#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <vector>

#include "kxImageDescriptor.h"
#include "kxJobInfo.h"
#include "kxObserver.h"
#include "kxOutputName.h"
#include "kxRecursiveMutex.h"
#include "kxSectionContainer.h"
#include "kxString.h"
#include "kxStringTools.h"
#include "kxSubjectTemplate.h"
#include "kxVector3.h"
#include "kxVoxelSize.h"
#include "kxVoximaConvertFileReader.h"

class kxOutputTemporaries;
class kxSubjectFileConvertInfo;

// The toolkit-neutral heart of the converter: the list of input files with
// what the analysis learnt about each, their output names, the jobs handed to
// the conversion queue and the usage data of finished conversions. The
// desktop front end derives its application object from it and overrides the
// hooks; the core itself never touches a window.
//
// Threads: everything runs on the GUI thread except OnUpdate for the queue's
// subjects, which the queue calls on its worker threads; from there the core
// calls only ShowModal, HideModal and the usage records.
//
// Preferences: the live preferences are the container owned by the process-wide
// preferences singleton; the core holds a pointer to it as the value of its
// preferences subject and reads every preference at the moment of use, never
// caching one. Preferences are read and written on the GUI thread without a
// lock.
//
// Names: input and output paths are compared byte for byte (file names are
// case-sensitive here). An input already listed is not listed again, and no
// two listed entries, nor an entry and a file on disk, share an output file.
class kxVoximaFileConverterApplication : public kxObserver
{
public:
  // What is known about reading an input or producing its output.
  class cFileInfo
  {
  public:
    virtual ~cFileInfo();

    // The values are the job status codes and are stored as they stand.
    enum cState : int32_t
    {
      StateReady = 0,
      StateProcessing = 1,
      StateSucceeded = 2,
      StateFailed = 3
    };

    kxString mMessage;
    int32_t mState = StateReady;
  };

  // One entry of the input list. Copies share the reader.
  class cInputFile
  {
  public:
    cInputFile();
    // A copy of the job with the reader made again from its descriptors.
    explicit cInputFile(const kxJobInfo& job);

    kxString GetInputPath() const;
    kxString GetOutputPath() const;
    // Null when the input cannot be read.
    std::shared_ptr<kxVoximaConvertFileReader> GetReader() const;
    // Makes the reader and takes the data set's files from it; a failure
    // marks the input failed with the reason.
    void CreateReader(const std::vector<kxImageDescriptor>& descriptors);
    // The status text, its message, format, converter and the file list.
    kxString GetInfoText(const cFileInfo& status, const kxStringList& files) const;
    // The aggregate of the voxel sizes the file declares; computed once.
    const kxVoxelSize& GetFileVoxelSize();
    // Per image, what the file declares; empty without reader.
    std::vector<kxVector3> GetFileVoxelSizes();
    // Per image, with the user's sizes applied; empty without reader. A file
    // of single planes none of which has a Z size gets Z 1, the program's
    // own, not the user's: it has no Z spacing to declare and converts.
    std::vector<kxVector3> GetVoxelSizes();
    // Per image X, Y, Z, C, T; empty without reader.
    std::vector<kxJobInfo::cImageSize> GetImageSizes();
    // Replaces the descriptors and makes the reader again.
    void SetImageDescriptors(const std::vector<kxImageDescriptor>& descriptors);
    // Input and output states are ready and a reader exists.
    bool IsReady() const;

    const kxJobInfo& GetJob() const;
    kxJobInfo& GetJob();
    const cFileInfo& GetInputInfo() const;
    const cFileInfo& GetOutputInfo() const;
    int32_t GetInputState() const;
    int32_t GetOutputState() const;
    const kxString& GetInputMessage() const;
    const kxString& GetOutputMessage() const;
    // The row failed: `outputPath` takes the output's place, and input and
    // output both give `reason`.
    void SetFailed(const kxString& outputPath, const kxString& reason);
    void SetInputPath(const kxString& path);
    void SetOutputPath(const kxString& path);
    const kxStringList& GetFileNames() const;
    const kxStringList& GetOutputFiles() const;
    void SetOutputFiles(const kxStringList& files);
    // The user's sizes per image (kxJobInfo::mVoxelSizes).
    const std::vector<kxVector3>& GetUserVoxelSizes() const;
    // The user's size on `axis` (0 X, 1 Y, 2 Z) of image `image`.
    void SetUserVoxelSize(uint64_t image, int axis, double value);

  private:
    kxJobInfo mJob;
    std::optional<kxVoxelSize> mFileVoxelSize;
    std::shared_ptr<kxVoximaConvertFileReader> mReader;
    cFileInfo mInputInfo;
    cFileInfo mOutputInfo;
  };

  // Registers the program's version record, takes the live preferences and
  // merges the built-in default tree into them.
  kxVoximaFileConverterApplication();
  // Detaches from every subject first, so no queue notification reaches a
  // half-destroyed core. The live preferences stay with their owner: queue
  // threads may still read them while the program shuts down.
  ~kxVoximaFileConverterApplication() override;

  kxVoximaFileConverterApplication(const kxVoximaFileConverterApplication&) = delete;
  kxVoximaFileConverterApplication& operator=(const kxVoximaFileConverterApplication&) = delete;

  // Hooks. OnUpdate dispatches the notifications of the queue's running
  // subject (ShowModal or HideModal) and of its progress subject (usage
  // records).
  void OnUpdate(kxSubject* subject) override;
  // After every change of the input list; empty here.
  virtual void UpdateUserInterface();
  // Shows the list after an addition, a row at a time in steps of the
  // current progress level. A Cancel there stops once the first `kept` rows
  // (those listed before) are shown; returns how many rows are, and the
  // entries after them are left out. Here: the whole list at once, through
  // UpdateUserInterface.
  virtual uint64_t ListFiles(uint64_t kept);
  // Last step of applying the preferences; empty here.
  virtual void OnPreferencesChanged();
  // The output folder is unusable at Start; empty here.
  virtual void DisplayErrorMessage(const kxString& message, const kxString& title);
  // A line for the status bar on what the last addition of files left out,
  // and how many rows a Cancel while they were drawn kept of how many; ""
  // when it left out nothing. Empty here.
  virtual void ShowNotice(const kxString& text);
  // The live preferences; null once the core is being destroyed.
  virtual kxSectionContainer* GetPreferences() const;
  // Merges `preferences` into the live ones: missing sections are added,
  // existing keys overwritten, missing keys added. Notifies nobody.
  virtual void SetPreferences(const kxSectionContainer& preferences);
  // A conversion started or none runs any more. Called on a queue thread:
  // an override may only post work to the GUI thread.
  virtual void ShowModal();
  virtual void HideModal();

  // The input list. An index outside the list gives "" (or 0, an empty list)
  // and setters ignore it.
  uint64_t GetNumberOfFiles() const;
  void SetCurrentIndex(uint64_t index);
  uint64_t GetCurrentIndex() const;
  kxString GetInputPath(uint64_t index) const;
  // What the table shows: the output file, or "Unknown input file type!" or
  // "File failed!".
  kxString GetOutputPath(uint64_t index) const;
  // One full path per image.
  kxStringList GetOutputFiles(uint64_t index) const;
  kxString GetFileConverter(uint64_t index) const;
  uint64_t GetNumberOfImages(uint64_t index) const;
  uint64_t GetTotalNumberOfImages() const;
  std::vector<kxJobInfo::cImageSize> GetImageSizes(uint64_t index);
  // Per image, with the user's sizes applied (cInputFile::GetVoxelSizes).
  std::vector<kxVector3> GetVoxelSizes(uint64_t index);
  // Per image, the user's sizes; 0 on an axis where the image keeps its own.
  std::vector<kxVector3> GetUserVoxelSizes(uint64_t index) const;
  // The user's size for every image; 0 on an axis keeps each image's own.
  void SetVoxelSize(uint64_t index, double x, double y, double z);
  // The user's size on `axis` (0 X, 1 Y, 2 Z); with `whereMissing` only the
  // images that have no size on it take it, the others keep theirs.
  void SetVoxelSizeOnAxis(uint64_t index, int axis, double value, bool whereMissing);
  // What the user typed for the inputs `indices` (the voxel-size dialog),
  // per axis: nothing where the shown size was left, else the value (0 drops
  // the user's own). A value typed where some image of them has no size goes
  // only to the images without one; one that replaces a shown size goes to
  // every image.
  void SetTypedVoxelSize(const std::vector<uint64_t>& indices,
                         const std::array<std::optional<double>, 3>& typed);
  // One line per image with an output: its number, its sizes ("?" where it
  // has none), the axes whose size the user set and, of a file with several
  // images, its name ("Image 2: 0.229, 0.229, 1.00 (Z yours) – x_y_lambda").
  kxStringList GetImageVoxelSizeTexts(uint64_t index);
  // "" unless the images differ on an axis, some having no size on it
  // counting too: those axes, and the images whose size on them the user set
  // ("Z differs by image (yours on images 1, 2)").
  kxString GetVoxelSizeDifferenceText(uint64_t index);
  // Every axis has a value on every image (images may differ).
  bool IsVoxelSizeValid(uint64_t index);
  // The input was read and named: nothing but its voxel size can keep it
  // from converting. False outside the list.
  bool IsConvertible(uint64_t index) const;
  // The list is not empty and every voxel size is valid: Start is allowed.
  bool AreAllVoxelSizesValid();
  // The reader is a file series whose layout the user can adjust.
  bool IsSeriesAdjustable(uint64_t index);
  bool IsCurrentSeriesAdjustable();
  // Runs the reader's series adjustment (the file-series dialog); when the
  // user accepts, the job takes the reader's layouts and effective voxel
  // size, the preferences are applied again and the window refreshed.
  // Nothing happens outside the list or for an input that is no series.
  void ApplyFileSeriesSettings(uint64_t index);
  void ApplyCurrentFileSeriesSettings();
  // The input's status text ends with a line per warning of the input.
  kxString GetInputInfoText(uint64_t index) const;
  // The same with the input's warnings already at hand (GetInputWarnings),
  // which are worked out from its series layouts.
  kxString GetInputInfoText(uint64_t index, const kxStringList& warnings) const;
  // What the input's output will lack (kxGetInputWarnings); none outside the
  // list.
  kxStringList GetInputWarnings(uint64_t index) const;
  // The images (from 0) that will fail for want of pixels
  // (kxGetIncompleteImages); none outside the list.
  std::vector<size_t> GetIncompleteImages(uint64_t index) const;
  // Whether an image of the input converts in a way to look at before Start:
  // tiles far apart or lost, or pages lost after an early end of its file
  // (kxHasImagesToCheck); false outside the list.
  bool HasImagesToCheck(uint64_t index) const;
  kxString GetOutputInfoText(uint64_t index) const;
  void RemoveFile(uint64_t index);
  void RemoveCurrentFile();
  // Ascending indices, removed from the last.
  void RemoveFiles(const std::vector<uint64_t>& indices);
  void RemoveAllFiles();
  // An input the front end cannot hand to the analysis (a path of its
  // command line where nothing is), with the texts of its red row.
  struct cFailedInput
  {
    kxString mPath;
    kxString mOutputText;
    kxString mReason;
  };
  // Appends a red row for each, one listed already staying as it is.
  void ListFailedInputs(const std::vector<cFailedInput>& inputs);
  // The entry itself (tests and the front end's dialogs); null outside.
  const cInputFile* GetInputFile(uint64_t index) const;

  // The plug-in converter and texts of the front end.
  kxString GetPluginConverterPath() const;
  bool IsPluginConverterUsable() const;
  bool IsPluginChosenForAnyFormat() const;
  kxString GetPluginDownloadUrl() const;
  // False while the plug-in converter is usable, else
  // FileConverter/ShowBioformatsButton.
  bool ShowPluginButton() const;
  // A percent-encoded "file://" URL of the licence agreement.
  kxString GetEulaUrl() const;
  static kxString GetNativeFormatName();
  // "Description (*.a *.b)" from extensions separated by ";".
  static kxString MakeFileDialogFilter(const kxString& description, const kxString& extensions);
  // The input file dialog's filters: the images of `extensions` (the
  // converter's list), then every file.
  static kxString MakeInputFileDialogFilter(const kxStringList& extensions);
  static kxString GetStateText(int32_t state);
  // The key under which an input path is remembered: the path itself, as
  // file names are case-sensitive. Output names are remembered as the queue
  // compares them (kxOutputName).
  static kxString MakePathKey(const kxString& path);
  // An input as it is listed: absolute (a relative one joins the working
  // folder) and without "." and ".." pieces or doubled separators, so that
  // every output name made from its folder lies in that folder. The part
  // up to the last ".." is the real path of what it names (the kernel goes
  // up from a link's target); the pieces after it stay as given, a linked
  // file keeping its own name. Relative still when the working folder
  // cannot be read.
  static kxString MakeInputPath(const kxString& given);

  // Analysis of new inputs: one converter run for all of them, a second run
  // of the plug-in converter for those it should read (or that failed).
  // Folders are expanded at every depth, each once: a folder's files in
  // natural order, then its sub-folders'. The program's own outputs in them
  // (finished or being written) are left out, and so is a folder that holds
  // nothing. ShowNotice tells what was left out.
  // Runs on the calling thread inside a cancellable progress step; nothing
  // is thrown to the caller. Each path is listed as MakeInputPath makes it.
  void AddFiles(const kxStringList& given);

  // Output names and folders.
  static kxString GetOutputExtension();
  bool IsSpecialOutputFolder() const;
  bool IsSameFolderOutput() const;
  kxString GetSpecialOutputFolder() const;
  void SetSpecialOutputFolder(const kxString& folder);
  void UseSameFolderOutput();
  void UseSpecialOutputFolder();
  // Output path without extension for an input, next to it or in the
  // special folder.
  kxString GetOutputBasePath(const kxString& inputPath) const;
  // One base per image of the reader.
  kxStringList MakeOutputFileNames(const kxString& base, kxVoximaConvertFileReader* reader,
                                   const kxString& inputPath) const;
  // "a".."z", "aa".. or "1", "2".. for image index 0, 1..
  kxString GetFileNameSuffix(uint64_t index) const;
  // The image's name fit for a file name; "" without one.
  static kxString MakeImageNameSuffix(const kxSectionContainer& parameters);
  // Rebuilds the output files from `path`; a file name that is taken (see
  // FindFreeOutputName) is moved to a free one. The output path is then the
  // first image's file.
  void SetOutputPath(uint64_t index, const kxString& path);
  void RefreshOutputPaths();
  void RetargetOutputsToInputFolders();
  // False in same-folder mode (nothing changed).
  bool RetargetOutputsToSpecialFolder();
  void NormalizeOutputExtensions();

  // Submission and the queue.
  // Tests or creates every output folder of the ready entries, then queues
  // them; a folder that fails is reported as "Directory Error" and nothing
  // is queued. Ends with UpdateUserInterface.
  void StartAll();
  void CheckOutputDirectoryAndSubmit();
  // Queues every ready entry in list order, then empties the list.
  void SubmitJobs();
  // Takes back what the queue has not converted and lists it again.
  void CancelAll();
  // The running conversion stops; queued jobs stay.
  void CancelRunning();
  // Attaches the core to the queue's running and progress subjects.
  void ObserveConversionQueue();

  // Preferences.
  // "" when the section or the key is missing.
  kxString GetPreference(const kxString& section, const kxString& key) const;
  // Creates the section when missing. Notifies nobody.
  void SetPreference(const kxString& section, const kxString& key, const kxString& value);
  // Whoever changes preferences and wants them applied notifies this
  // subject: its Notify applies them before any observer is called, so that
  // every observer finds the output names they make.
  kxSubjectTemplate<kxSectionContainer*>& GetPreferencesSubject();
  // The steps a notification of the preferences subject runs first.
  void ApplyPreferences();
  // Sets every key of the default tree back to its default; keys the tree
  // does not know stay.
  void ResetPreferences();
  // Rewrites Version/Major, Minor and Patch to the running version when any
  // of them differs. Nothing else is migrated.
  void CheckPreferencesVersion();
  // The thread count to the queue.
  void ApplyNumberOfThreads();
  // The plug-in folder to the queue, the preferences and the plug-in folder
  // to the converter driver.
  void ApplyPluginsPath();
  // Graphics/NumberOfThreads with leading minus signs dropped; at least 1.
  uint64_t GetNumberOfThreads() const;
  // The code of FileSaving/Voxima5CompressionMethod; the default code when
  // the name is missing or unknown, or names a code the converter cannot
  // write (logged as a warning).
  int32_t GetCompressionMethod() const;
  // The six lists FileLoading/FileSeriesDelimitersX ... F by dimension index
  // 0..5; a missing key gives an empty list, not the built-in one.
  std::map<int32_t, kxString> GetFileSeriesDelimiters() const;
  // Logger/LoggingFilePath: the log file of every conversion job; the
  // shared name of earlier versions stands for kxOwnLogFile's, made then.
  kxString GetLoggingFilePath() const;
  // Settings/InputFolderName: the folder of the last analysed input.
  kxString GetInputFolder() const;

  // Usage data of a job the queue reports on; any thread. A job's final
  // status (succeeded or failed) is recorded once however often it is
  // reported.
  void OnJobProgress(const kxJobInfo& job);
  void RecordResultUsage(const kxJobInfo& job);
  void RecordFirstTimeUsage();
  void RecordFileUsage(const kxJobInfo& job);
  void RecordSeriesDelimiterUsage(const kxJobInfo& job);
  void RecordCompressionUsage(const kxJobInfo& job);

private:
  class cKeyScope;
  class cPass;

  // "true" or "1" is true; anything else, a missing key too, is false.
  bool GetBooleanPreference(const kxString& section, const kxString& key) const;

  void AnalyzeFiles(const kxStringList& paths, std::vector<cInputFile>& target, cKeyScope& targetScope);
  void AnalyzeFilesWithConverter(const kxStringList& paths, std::vector<cInputFile>& target,
                                 cKeyScope& targetScope, std::vector<cInputFile>& deferred,
                                 const kxString& converterPath, const std::vector<cInputFile>* previous,
                                 bool pluginUsable);
  // A folder's files and sub-folders as the pass listed them, expanded in a
  // nested analysis.
  void AnalyzeFolder(const kxString& path, std::list<kxString> files, std::list<kxString> folders,
                     cPass& pass);
  // A folder of the files of `owner` (an OIF's NAME.oif.files), given
  // without it: one failed row that names the file to add instead, none
  // when that file is listed.
  void AddFolderOfFile(const kxString& path, const kxString& owner, cPass& pass);
  // Anything else the pass was given, listed as the file whose image the
  // converter's answer names.
  void AnalyzeFile(const kxString& given, cPass& pass);
  void NameOutputs(cInputFile& entry, cKeyScope& scope);
  void Route(cInputFile& entry, cPass& pass);
  // Appends unless the input is listed already; output names taken in the
  // scope are moved to free ones; the entry's keys join the scope.
  void AppendEntry(std::vector<cInputFile>& target, cKeyScope& scope, cInputFile entry);
  // The path the entry's output names are made from again: its output path,
  // or for an input of several images, whose output path is its first
  // image's file, the input's name in that file's folder.
  kxString GetOutputBase(const cInputFile& entry) const;
  // `name` in the special folder, which is made absolute as an input is
  // (MakeInputPath): a folder typed from the working folder must not leave
  // the outputs relative, to be written wherever a converter works. No
  // folder named is the working folder.
  kxString PlaceInSpecialFolder(const kxString& name) const;
  // The folder of `path`, cut at its last "/": "/" for a file right below
  // the root and "" (the working folder) for a bare name, where
  // GetParentPath gives "" for both.
  static kxString GetFolderOf(const kxString& path);
  // `name` in the folder of `path` (GetFolderOf), bare for a bare path.
  static kxString PlaceBeside(const kxString& path, const kxString& name);
  // SetOutputPath, reading the converter temporaries through `temporaries`,
  // which a batch of entries shares.
  void ApplyOutputPath(uint64_t index, const kxString& path, kxOutputTemporaries& temporaries);
  // An output file's name with its key: making the key reads the disk, so
  // it is made once, before the queue's lock, and handed on.
  struct cOutputFile
  {
    kxString mName;
    kxOutputName mKey;
  };
  // Whether an output name may not be handed out: a scope holds it, a file
  // or folder on disk has it, a queued or running job writes it, or a
  // converter writes it now (its temporary, perhaps another process's).
  // Throws kxException when the disk cannot tell.
  bool IsOutputTaken(const cOutputFile& output, cKeyScope& scope) const;
  // The first of base.vxf, base_1.vxf, ... that is not taken. Throws
  // kxException when the disk cannot tell.
  cOutputFile FindFreeOutputName(const kxString& base, cKeyScope& scope) const;
  void ForgetKeys(const cInputFile& entry);
  // Erases the entry and keeps the current index inside the list; the
  // window is not updated.
  void EraseEntry(uint64_t index);
  bool IsFinalStatusRecorded(const kxJobInfo& job);

  // What the folders of one AddFiles call held that was not analysed.
  struct cLeftOut
  {
    uint64_t mOutputs = 0;
    // Temporaries whose converter is gone.
    uint64_t mLeftOvers = 0;
    uint64_t mEmptyFolders = 0;
  };

  std::vector<cInputFile> mInputFiles;
  kxRecursiveMutex mListMutex;
  uint64_t mCurrentIndex = 0;
  // Keys of the listed inputs with their data sets' files, and the names of
  // their output files; each appears once per entry that holds it.
  std::multiset<kxString> mInputPathKeys;
  std::multiset<kxOutputName> mOutputPathKeys;
  // Applies the preferences, then notifies the observers.
  class cPreferencesSubject : public kxSubjectTemplate<kxSectionContainer*>
  {
  public:
    explicit cPreferencesSubject(kxVoximaFileConverterApplication& core) : mCore(core) {}
    void Notify(kxObserver* source) override;

  private:
    kxVoximaFileConverterApplication& mCore;
  };

  cPreferencesSubject mPreferencesSubject{*this};
  kxSubject* mRunningSubject = nullptr;
  kxSubject* mProgressSubject = nullptr;
  std::mutex mRecordedJobsMutex;
  std::set<int64_t> mRecordedJobs;
  cLeftOut mLeftOut;
  // Canonical paths of the folders one AddFiles call has expanded.
  std::set<kxString> mExpandedFolders;
};
