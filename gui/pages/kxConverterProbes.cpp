#include "kxConverterProbes.h"

#include <memory>

#include "kxConverterClient.h"
#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxInstalledVersion.h"
#include "kxSysInfo.h"

kxString kxFindInstalledConverter(const kxStringAsync::cCancel&)
{
  return kxInstalledVersion::GetLatest(kxInstalledVersion::ProductVoximaConvertBioformats,
                                       kxInstalledVersion::ResultExecutablePath);
}

kxString kxQueryConverterVersion(const kxString& executable, const kxStringAsync::cCancel& cancel,
                                 std::chrono::milliseconds timeout)
{
  kxConverterClient::cRequest request;
  request.mTimeout = timeout;
  request.mTerminateGrace = std::chrono::milliseconds(200);
  request.mCancel = cancel;
  const std::unique_ptr<kxSysInfo> sysInfo(kxEnv::GetFactory()->CreateSysInfo());
  request.mWorkingFolder = sysInfo->GetTempPath();
  return kxConverterClient(executable).ReadVersion(request);
}
