/*
 * Runs a converter executable as a child process to answer questions about files and formats or to
 * convert a file. Apart from ReadVersion, the public calls let kxConverterProtocol build an
 * argument list and pass it with the caller's settings to Run, which fills in the program and
 * starts kxProcessRunner. Convert also wraps the callbacks in the settings, so the child's output
 * lines are gathered into a cConversionEnd while it runs.
 */
#include "kxConverterClient.h"

#include <utility>

#include "kxLogger.h"
#include "kxRunAndReadOutput.h"

using P = kxConverterProtocol;

kxConverterClient::kxConverterClient(kxString program, kxConverterProtocol::cHostOptions host)
  : mProgram(std::move(program)), mHost(std::move(host))
{
}

kxConverterClient::cResult kxConverterClient::Describe(const std::vector<kxString>& inputs,
                                                       const kxString& formatId, cRequest settings) const
{
  return Run(P::MakeDescribeArguments(mHost, formatId, inputs), std::move(settings));
}

kxConverterClient::cResult kxConverterClient::DescribeList(const kxString& listFile,
                                                           const kxString& formatId,
                                                           cRequest settings) const
{
  return Run(P::MakeDescribeListArguments(mHost, formatId, listFile), std::move(settings));
}

kxConverterClient::cResult kxConverterClient::ReadMetadata(const kxString& input, cRequest settings) const
{
  return Run(P::MakeMetadataArguments(mHost, input), std::move(settings));
}

kxConverterClient::cResult kxConverterClient::ReadFileFormats(cRequest settings) const
{
  return Run(P::MakeFileFormatsArguments(mHost), std::move(settings));
}

kxConverterClient::cResult kxConverterClient::ReadFormats(cRequest settings) const
{
  return Run(P::MakeFormatsArguments(mHost), std::move(settings));
}

kxString kxConverterClient::ReadVersion(cRequest settings) const
{
  // Bypasses Run: the caller gets text instead of a cResult, and the command line is not logged
  // here.
  return kxRunAndReadOutput(mProgram, P::MakeVersionArguments(), {}, std::move(settings));
}

kxConverterClient::cConversionEnd kxConverterClient::Convert(
  const kxConverterProtocol::cConversion& conversion, cRequest settings,
  const cProgressCallback& onProgress) const
{
  cConversionEnd end;
  // The capture moves the caller's callback out before the member is overwritten, so it can still
  // be called. Both callbacks hold `end` by reference, which works because Run returns only after
  // the child has finished.
  settings.mOnStarted = [&end, onStarted = std::move(settings.mOnStarted)](pid_t child) {
    end.mProcessId = child;
    if (onStarted)
      onStarted(child);
  };
  settings.mOnOutputLine = [&end, &onProgress](const kxString& text) {
    const P::cLine line = P::ParseLine(text);
    switch (line.mKind)
    {
    case P::cLineKind::Progress:
      if (onProgress)
        onProgress(line.mRead, line.mWrite);
      break;
    case P::cLineKind::Error:
      // A later error or output line replaces the earlier one, while warnings add up.
      end.mErrorText = line.mText;
      break;
    case P::cLineKind::Output:
      end.mOutputPath = line.mText;
      break;
    case P::cLineKind::Done:
      end.mDone = true;
      break;
    case P::cLineKind::Warning:
      end.mWarnings.push_back(line.mText);
      break;
    case P::cLineKind::Other:
      break;
    }
  };
  end.mResult = Run(P::MakeConversionArguments(conversion), std::move(settings));
  return end;
}

kxConverterClient::cResult kxConverterClient::Run(const kxStringList& arguments, cRequest settings) const
{
  settings.mProgram = mProgram;
  settings.mArguments = arguments;
  kxString line = "kxConverterClient::Run " + mProgram;
  // Joined with blanks and without quotes, for the log only: an argument "a b.tif" looks like two
  // here, but the runner gets the list itself.
  for (const kxString& argument : arguments)
    line += " " + argument;
  kxLogger::LogDebug(line);
  return kxProcessRunner::Run(settings);
}
