#include "kxConverterProbes.h"

#include "kxConverterClient.h"
#include "kxInstalledVersion.h"

kxString kxFindInstalledConverter(const kxStringAsync::cCancel&)
{
  return kxInstalledVersion::GetLatest(kxInstalledVersion::ProductVoximaConvertBioformats,
                                       kxInstalledVersion::ResultExecutablePath);
}

kxString kxQueryConverterVersion(const kxString& executable, const kxStringAsync::cCancel& cancel,
                                 std::chrono::milliseconds timeout)
{
  kxConverterClient::cRequest limits;
  limits.mTimeout = timeout;
  limits.mTerminateGrace = std::chrono::milliseconds(200);
  limits.mCancel = cancel;
  return kxConverterClient(executable).ReadVersion(limits);
}
