#pragma once

#include <sys/types.h>

#include <functional>
#include <vector>

#include "kxConverterProtocol.h"
#include "kxProcessRunner.h"
#include "kxString.h"

// The program's one way to run a converter program: every command line comes
// from kxConverterProtocol, every child runs through kxProcessRunner, and the
// lines of a conversion are read with the protocol's parser. Each call runs
// one child on the calling thread and returns once it is reaped.
//
// `settings` carries what the caller decides about a run (time-outs, cancel
// flag, working folder, output callbacks); the client sets the program and
// the arguments. A runner exception (a throwing callback) passes on.
class kxConverterClient
{
public:
  using cRequest = kxProcessRunner::cRequest;
  using cResult = kxProcessRunner::cResult;

  // `host` holds the pairs the describe-side command lines carry.
  explicit kxConverterClient(kxString program, kxConverterProtocol::cHostOptions host = {});

  const kxString& GetProgram() const { return mProgram; }

  // Descriptor answers of the inputs, given on the command line.
  cResult Describe(const std::vector<kxString>& inputs, const kxString& formatId,
                   cRequest settings) const;
  // Descriptor answers of the inputs listed in `listFile`, one per line.
  cResult DescribeList(const kxString& listFile, const kxString& formatId, cRequest settings) const;
  cResult ReadMetadata(const kxString& input, cRequest settings) const;
  cResult ReadFileFormats(cRequest settings) const;
  cResult ReadFormats(cRequest settings) const;
  // The version text, every line ended by "\n", run as kxRunAndReadOutput
  // runs it (in the temporary folder); "" when the run failed.
  kxString ReadVersion(cRequest settings) const;

  struct cConversionEnd
  {
    cResult mResult;
    // A "done" line arrived.
    bool mDone = false;
    // The text of the last "error" line; "" when none arrived.
    kxString mErrorText;
    // The texts of the "warning" lines, in order.
    kxStringList mWarnings;
    // The path of the "output" line: where the file was put; "" when none
    // arrived.
    kxString mOutputPath;
    // The child's process id, 0 when it did not start.
    pid_t mProcessId = 0;
  };

  // Shares 0-100 of the child's progress lines, as they arrive.
  using cProgressCallback = std::function<void(int read, int write)>;

  // One conversion child. settings.mOnStarted, when set, still gets the
  // process id; settings.mOnOutputLine is replaced by the protocol reader.
  cConversionEnd Convert(const kxConverterProtocol::cConversion& conversion, cRequest settings,
                         const cProgressCallback& onProgress) const;

private:
  cResult Run(const kxStringList& arguments, cRequest settings) const;

  kxString mProgram;
  kxConverterProtocol::cHostOptions mHost;
};
