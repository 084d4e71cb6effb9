#include "kxConverterProbes.h"

#include <memory>

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxInstalledVersion.h"
#include "kxProcessRunner.h"
#include "kxSysInfo.h"

kxString kxFindInstalledConverter(const kxStringAsync::cCancel&)
{
  return kxInstalledVersion::GetLatest(kxInstalledVersion::ProductVoximaConvertBioformats,
                                       kxInstalledVersion::ResultExecutablePath);
}

kxString kxQueryConverterVersion(const kxString& executable, const kxStringAsync::cCancel& cancel,
                                 std::chrono::milliseconds timeout)
{
  return kxRunAndReadOutput(executable, {"--version"}, cancel, timeout);
}

kxString kxRunAndReadOutput(const kxString& executable, const kxStringList& arguments,
                            const kxStringAsync::cCancel& cancel,
                            std::chrono::milliseconds timeout)
{
  kxProcessRunner::cRequest request;
  request.mProgram = executable;
  request.mArguments = arguments;
  request.mTimeout = timeout;
  request.mTerminateGrace = std::chrono::milliseconds(200);
  request.mCancel = cancel;
  const std::unique_ptr<kxSysInfo> sysInfo(kxEnv::GetFactory()->CreateSysInfo());
  request.mWorkingFolder = sysInfo->GetTempPath();
  return kxProcessRunner::ReadOutput(request);
}
