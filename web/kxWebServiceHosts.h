#pragma once

#include "kxString.h"

// The maker's web hosts. They are program constants; only the environment
// variable KX_WEB_SERVICE_HOST (a host name with an optional ":port") replaces
// all of them at once, which is how tests point the program at a loopback
// service.
kxString kxGetDirectoryHost();
kxString kxGetHelpHost();
// Upload and notice host used until the service directory names one.
kxString kxGetDefaultServiceHost();
// "https://" + directory host + "/activation/acti_interface.html".
kxString kxGetServiceDirectoryUrl();
