/*
 * Parses the arguments with Boost.Program_options and sorts the input paths by whether stat
 * succeeds on them. Parse is the one place that fills the fields. Callers should ask IsAnswered
 * first, since both input lists are empty when it is true.
 */
#include "kxCommandLine.h"

#include <cerrno>
#include <ostream>

#include <sys/stat.h>

#include <boost/program_options.hpp>

#include "kxProgramVersion.h"

kxCommandLine kxCommandLine::Parse(int argc, char** argv, std::ostream& out, std::ostream& error)
{
  namespace po = boost::program_options;
  kxCommandLine parsed;
  std::vector<std::string> inputs;
  po::options_description options("Allowed options");
  options.add_options()("help,h", "Print available options")(
    "input,i", po::value<std::vector<std::string>>(&inputs),
    "Input image(s)")("version,v", "Voxima File Converter version");
  po::positional_options_description positional;
  // The -1 lets any number of bare arguments count as inputs, just like those after -i.
  positional.add("input", -1);
  try
  {
    po::variables_map values;
    po::store(po::command_line_parser(argc, argv).options(options).positional(positional).run(), values);
    // Only notify copies the parsed paths into the inputs vector; store alone leaves it empty.
    po::notify(values);
    if (values.count("help"))
    {
      out << "Voxima File Converter Command Line Tool Usage:" << std::endl << options << std::endl;
      parsed.mAnswered = true;
    }
    if (values.count("version"))
    {
      out << kxGetProgramVersion().ToString() << std::endl;
      parsed.mAnswered = true;
    }
  }
  catch (const po::unknown_option& unknown)
  {
    // unknown_option derives from po::error, so its handler has to stand before the general one.
    error << "Unknown option: " << unknown.get_option_name() << std::endl;
    out << "Usage:" << std::endl << options << std::endl;
    parsed.mAnswered = true;
    parsed.mExitCode = 1;
  }
  catch (const po::error& failure)
  {
    error << "Error: " << failure.what() << std::endl;
    parsed.mAnswered = true;
    parsed.mExitCode = 1;
  }
  if (parsed.mAnswered)
    return parsed;
  for (const std::string& input : inputs)
  {
    struct stat status;
    // stat needs no read permission on the file itself, so an unreadable file still counts as an
    // input here.
    if (::stat(input.c_str(), &status) == 0)
      parsed.mInputs.push_back(input);
    else
      parsed.mUnopenedInputs.push_back({input, errno});
  }
  return parsed;
}

const kxStringList& kxCommandLine::GetInputs() const
{
  return mInputs;
}

const std::vector<kxCommandLine::cUnopenedInput>& kxCommandLine::GetUnopenedInputs() const
{
  return mUnopenedInputs;
}

bool kxCommandLine::IsAnswered() const
{
  return mAnswered;
}

int kxCommandLine::GetExitCode() const
{
  return mExitCode;
}
