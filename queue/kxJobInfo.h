#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "kxCompressionAlgorithm.h"
#include "kxImageDescriptor.h"
#include "kxJobProgress.h"
#include "kxString.h"
#include "kxStringTools.h"
#include "kxVector3.h"

// One conversion job: what the queue needs to turn one input file into
// native files, and the fields in which the queue reports progress and result.
// A plain value; the queue copies it in and hands copies out.
class kxJobInfo
{
public:
  // Sizes of one image along X, Y, Z, C and T; 1 where the file gives none.
  struct cImageSize
  {
    float mX = 1.0f;
    float mY = 1.0f;
    float mZ = 1.0f;
    float mC = 1.0f;
    float mT = 1.0f;
  };

  // Read and write progress of one output image, its state (the job status
  // codes) and why it was not written, kept by the queue. An image stays
  // ready when no child of it started (refused, or the job was cancelled
  // before it); succeeded means its output is in place, where
  // mOutputFiles names it.
  struct cImageProgress
  {
    int32_t mRead = 0;
    int32_t mWrite = 0;
    int32_t mStatus = 0;
    // "" unless the image failed or was refused or cancelled before its
    // child; of an image written, what became of its output since ("its
    // folder was removed or moved to another disk"), else "".
    kxString mErrorText;
  };

  enum cStatus : int32_t
  {
    StatusReady = 0,
    StatusProcessing = 1,
    StatusSucceeded = 2,
    StatusFailed = 3
  };

  // One "FileSeriesLayout" text per image; empty when the input is no series.
  kxStringList mFileSeriesLayouts;
  // The user's size of each image in µm; 0 on an axis, or no entry for the
  // image, keeps the image's own value.
  std::vector<kxVector3> mVoxelSizes;
  std::vector<cImageSize> mImageSizes;
  // Index of the output image being converted (queue).
  int32_t mCurrentImage = 0;
  kxString mInputPath;
  kxString mOutputPath;
  kxString mFileFormat;
  kxStringList mFileNames;
  // One full path per output image; the queue names each output where it
  // is, also when its folder was moved meanwhile.
  kxStringList mOutputFiles;
  int64_t mJobId = 0;
  int32_t mStatus = StatusReady;
  // One line saying why the job failed; "" otherwise (queue).
  kxString mErrorText;
  // The job failed because it was cancelled (queue); the images finished
  // before stay written.
  bool mCancelled = false;
  // The folder of mOutputPath was removed or moved to another disk while
  // the job ran (queue): what the job wrote there is nowhere it can name.
  bool mOutputFolderGone = false;
  // An image of the job ran out of room on its file system while other
  // conversions of the queue wrote there (queue): it waits now until they
  // have ended, or it waited and ran once more, alone there.
  bool mWaitingForSpace = false;
  bool mWaitedForSpace = false;
  // What the converter warned of while writing the outputs of a job that
  // succeeded, each text once (queue): those outputs are not whole, such as
  // a stack that ends early; or a child that failed after its output was
  // written whole.
  kxStringList mWarnings;
  kxString mLogFilePath;
  kxJobProgress mReadProgress;
  kxJobProgress mWriteProgress;
  int32_t mCompression = kDefaultCompressionCode;
  // Compression threads given to each converter run (queue).
  int32_t mThreads = 0;
  // Per output image (queue).
  std::vector<cImageProgress> mImageProgress;
  // Delimiter lists per dimension code 0 X, 1 Y, 2 Z, 3 C, 4 T, 5 F.
  std::map<int32_t, kxString> mFileSeriesDelimiters;
  // The converter executable that described the input.
  kxString mFileConverter;
  // The converter's description of every image of the input.
  std::vector<kxImageDescriptor> mImageDescriptors;
};
