#include "kxFakeConversion.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kxConverterProtocol.h"
#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"

namespace
{
using P = kxConverterProtocol;

// No step ends the run.
const int kGoOn = -1;

struct cCall
{
  std::string mOutput;
  std::string mLayout;
  std::string mCompression = "2";
  // OUTPUT's folder, opened at the start like the converter opens it, and
  // the names in it of the temporary and of OUTPUT.
  int mFolder = -1;
  std::string mTemporaryName;
  std::string mOutputName;
};

void PrintLines(const std::string& lines)
{
  std::fputs(lines.c_str(), stdout);
  std::fflush(stdout);
}

void AppendFile(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

std::string Expand(std::string text, const cCall& call)
{
  const std::string& output = call.mOutput;
  const std::string stem = output.size() > 4 && output.compare(output.size() - 4, 4, ".vxf") == 0
                             ? output.substr(0, output.size() - 4)
                             : output;
  const std::pair<std::string, std::string> fields[] = {
    {"{out}", output},
    {"{stem}", stem},
    {"{outdir}", kxOutputPathParts::Split(output).mFolder},
    {"{pid}", std::to_string(::getpid())},
    {"{nextpid}", std::to_string(::getpid() + 1)},
    {"{comp}", call.mCompression}};
  for (const auto& [field, value] : fields)
    for (size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size()))
      text.replace(at, field.size(), value);
  return text;
}

// The first word of `text` and the rest after its blank.
std::pair<std::string, std::string> SplitFirst(const std::string& text)
{
  const size_t blank = text.find(' ');
  return {text.substr(0, blank), blank == std::string::npos ? "" : text.substr(blank + 1)};
}

size_t CountEnding(const std::string& folder, const std::string& suffix)
{
  size_t count = 0;
  if (DIR* entries = ::opendir(folder.c_str()))
  {
    while (const dirent* entry = ::readdir(entries))
    {
      const std::string name = entry->d_name;
      count += name.size() >= suffix.size() &&
               name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    ::closedir(entries);
  }
  return count;
}

// The converter's ending: no moment shows both names, and a signal waits
// until the 100 that goes with the rename is out.
int Place(const cCall& call)
{
  sigset_t held, previous;
  sigemptyset(&held);
  for (const int signal : {SIGHUP, SIGINT, SIGTERM})
    sigaddset(&held, signal);
  ::sigprocmask(SIG_BLOCK, &held, &previous);
  if (::renameat2(call.mFolder, call.mTemporaryName.c_str(), call.mFolder, call.mOutputName.c_str(),
                  RENAME_NOREPLACE) != 0)
  {
    const bool exists = errno == EEXIST;
    ::unlinkat(call.mFolder, call.mTemporaryName.c_str(), 0);
    PrintLines(
      P::FormatErrorLine(exists ? P::FormatOutputExistsText(call.mOutput) : "cannot rename the output") +
      "\n");
    return P::kExitFailure;
  }
  PrintLines(P::FormatOutputLine(kxOutputPathParts::GetCurrentPath(call.mFolder, call.mOutputName)) +
             "\n" + P::FormatProgressLine(100, 100) + "\n");
  ::sigprocmask(SIG_SETMASK, &previous, nullptr);
  return kGoOn;
}

int WaitFor(const std::string& arguments)
{
  std::istringstream words(arguments);
  std::string folder, suffix;
  size_t count = 0;
  words >> folder >> suffix >> count;
  for (int round = 0; CountEnding(folder, suffix) < count; ++round)
  {
    if (round == 400)
    {
      PrintLines(
        P::FormatErrorLine("waited in vain for " + std::to_string(count) + " files ending in " + suffix) +
        "\n");
      return P::kExitFailure;
    }
    ::usleep(20 * 1000);
  }
  return kGoOn;
}

// Each step with its (expanded) text; returns the exit status that ends the
// run, or kGoOn.
using cStep = std::function<int(const std::string& text, const cCall& call)>;

const std::map<std::string, cStep>& GetSteps()
{
  const auto print = [](std::function<std::string(const std::string&)> format) {
    return [format](const std::string& text, const cCall&) {
      PrintLines(format(text) + "\n");
      return kGoOn;
    };
  };
  static const std::map<std::string, cStep> steps = {
    {"progress", print([](const std::string& text) {
       std::istringstream words(text);
       int read = 0, write = 0;
       words >> read >> write;
       return P::FormatProgressLine(read, write);
     })},
    {"warning", print(P::FormatWarningLine)},
    {"error", print(P::FormatErrorLine)},
    {"line", print([](const std::string& text) { return text; })},
    {"repeat", print([](const std::string& text) {
       const auto [count, line] = SplitFirst(text);
       std::string lines;
       for (long i = std::stol(count); i > 1; --i)
         lines += line + "\n";
       return lines + line;
     })},
    {"longline", print([](const std::string& text) { return std::string(std::stoul(text), 'x'); })},
    {"done", print([](const std::string&) { return P::FormatDoneLine(); })},
    {"write",
     [](const std::string& text, const cCall& call) {
       const int file = ::openat(call.mFolder, call.mTemporaryName.c_str(),
                                 O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
       if (file >= 0)
       {
         const std::string line = text + "\n";
         const ssize_t written = ::write(file, line.data(), line.size());
         ::close(file);
         if (written != static_cast<ssize_t>(line.size()))
           std::perror("write");
       }
       return kGoOn;
     }},
    {"remove",
     [](const std::string&, const cCall& call) {
       ::unlinkat(call.mFolder, call.mTemporaryName.c_str(), 0);
       return kGoOn;
     }},
    {"place", [](const std::string&, const cCall& call) { return Place(call); }},
    {"file",
     [](const std::string& text, const cCall&) {
       const auto [path, content] = SplitFirst(text);
       std::ofstream(path, std::ios::binary) << content << "\n";
       return kGoOn;
     }},
    {"rename",
     [](const std::string& text, const cCall&) {
       const auto [from, to] = SplitFirst(text);
       if (::rename(from.c_str(), to.c_str()) != 0)
         std::perror("rename");
       return kGoOn;
     }},
    {"removeall",
     [](const std::string& path, const cCall&) {
       std::error_code error;
       std::filesystem::remove_all(path, error);
       if (error)
         std::fprintf(stderr, "removeall: %s\n", error.message().c_str());
       return kGoOn;
     }},
    {"copylayout",
     [](const std::string& path, const cCall& call) {
       std::ostringstream text;
       text << std::ifstream(call.mLayout, std::ios::binary).rdbuf();
       AppendFile(path, text.str());
       return kGoOn;
     }},
    {"layoutname",
     [](const std::string& path, const cCall& call) {
       AppendFile(path, call.mLayout + "\n");
       return kGoOn;
     }},
    {"waitfor", [](const std::string& text, const cCall&) { return WaitFor(text); }},
    {"sleep",
     [](const std::string& text, const cCall&) {
       ::usleep(static_cast<useconds_t>(std::stoul(text)) * 1000u);
       return kGoOn;
     }},
    {"hang",
     [](const std::string&, const cCall&) {
       for (;;)
         ::pause();
       return kGoOn;
     }},
    {"crash",
     [](const std::string&, const cCall&) {
       std::signal(SIGSEGV, SIG_DFL);
       std::raise(SIGSEGV);
       return kGoOn;
     }},
    {"kill",
     [](const std::string&, const cCall&) {
       std::raise(SIGKILL);
       return kGoOn;
     }},
    {"exit", [](const std::string& text, const cCall&) { return std::stoi(text); }},
  };
  return steps;
}
} // namespace

int kxRunFakeConversion(int argc, char** argv)
{
  const std::string program = argv[0];
  std::string arguments;
  cCall call;
  for (int i = 1; i < argc; ++i)
  {
    const std::string argument = argv[i];
    arguments += (i > 1 ? " " : "") + argument;
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (argument == P::kOutput)
      call.mOutput = value;
    else if (argument == P::kLayout)
      call.mLayout = value;
    else if (argument == P::kCompression)
      call.mCompression = value;
  }
  AppendFile(kxOutputPathParts::Split(program).mFolder + "/calls", arguments + "\n");
  call.mTemporaryName =
    kxOutputPathParts::Split(kxGetTemporaryOutputPath(call.mOutput, ::getpid())).mName;
  const kxOutputPathParts output = kxOutputPathParts::Split(call.mOutput);
  call.mOutputName = output.mName;
  call.mFolder = ::open(output.mFolder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);

  const std::string& outputName = call.mOutputName;
  std::ifstream steps(program + ".steps");
  bool active = true;
  for (std::string line; std::getline(steps, line);)
  {
    const auto [step, text] = SplitFirst(line);
    if (step == "if")
      active = outputName == text;
    else if (step == "else")
      active = !active;
    else if (step == "end")
      active = true;
    else if (active)
    {
      const auto found = GetSteps().find(step);
      if (found == GetSteps().end())
      {
        PrintLines(P::FormatErrorLine("unknown step: " + step) + "\n");
        return 99;
      }
      const int status = found->second(Expand(text, call), call);
      if (status != kGoOn)
        return status;
    }
  }
  return P::kExitSuccess;
}
