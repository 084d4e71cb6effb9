// The process runner of kxInstalledVersion, kept apart because the process
// library compiles slowly.

#include "kxInstalledVersion.h"

#include <memory>

#include <boost/process.hpp>

#include "kxEnvProducts.h"
#include "kxSysInfo.h"

namespace bp = boost::process;

kxString kxInstalledVersion::RunProcess(const kxString& program, const kxStringList& arguments,
                                        const cEnvironment& environment)
{
  try
  {
    const std::unique_ptr<kxSysInfo> sysInfo = kxCreateSysInfo();
    const kxString folder = sysInfo->GetTempPath();
    bp::environment childEnvironment = boost::this_process::environment();
    for (const auto& [name, value] : environment)
      childEnvironment[name] = value;
    bp::ipstream output;
    // Standard error goes nowhere: nothing reads it, and a full pipe would
    // block the child.
    bp::child child(bp::exe = program, bp::args = arguments, bp::env = childEnvironment,
                    bp::start_dir = folder, bp::std_in < bp::null, bp::std_out > output,
                    bp::std_err > bp::null);
    kxString result;
    kxString line;
    while (std::getline(output, line))
      result += line + "\n";
    child.wait();
    return child.exit_code() == 0 ? result : kxString();
  }
  catch (...)
  {
    return kxString();
  }
}
