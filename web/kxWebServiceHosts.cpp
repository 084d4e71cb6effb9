#include "kxWebServiceHosts.h"

#include <cstdlib>

namespace
{
// The one place that reads the override.
kxString HostOr(const char* compiledIn)
{
  const char* over = std::getenv("KX_WEB_SERVICE_HOST");
  return (over && *over) ? kxString(over) : kxString(compiledIn);
}
} // namespace

kxString kxGetDirectoryHost()
{
  return HostOr("www.tarnhold.com");
}

kxString kxGetHelpHost()
{
  return HostOr("help.tarnhold.com");
}

kxString kxGetDefaultServiceHost()
{
  return HostOr("services.tarnhold.com");
}

kxString kxGetServiceDirectoryUrl()
{
  return "https://" + kxGetDirectoryHost() + "/activation/acti_interface.html";
}
