#include "kxFakeConversion.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include "kxConverterProtocol.h"
#include "kxOutputPathParts.h"
#include "kxTemporaryOutputPath.h"

namespace
{
using P = kxConverterProtocol;

struct cCall
{
  std::string mOutput;
  std::string mLayout;
  std::string mCompression = "2";
  std::string mTemporary;
};

void PrintLine(const std::string& line)
{
  std::fputs((line + "\n").c_str(), stdout);
  std::fflush(stdout);
}

void AppendFile(const std::string& path, const std::string& text)
{
  std::ofstream(path, std::ios::app | std::ios::binary) << text;
}

std::string Expand(std::string text, const cCall& call)
{
  const std::string output = call.mOutput;
  const std::string stem = output.size() > 4 && output.compare(output.size() - 4, 4, ".vxf") == 0
                             ? output.substr(0, output.size() - 4)
                             : output;
  const std::pair<std::string, std::string> fields[] = {{"{out}", output},
                                                        {"{stem}", stem},
                                                        {"{pid}", std::to_string(getpid())},
                                                        {"{nextpid}", std::to_string(getpid() + 1)},
                                                        {"{comp}", call.mCompression}};
  for (const auto& [field, value] : fields) {
    for (std::size_t at = text.find(field); at != std::string::npos; at = text.find(field, at + value.size())) {
      text.replace(at, field.size(), value);
    }
  }
  return text;
}

std::size_t CountEnding(const std::string& folder, const std::string& suffix)
{
  std::size_t count = 0;
  if (DIR* entries = opendir(folder.c_str())) {
    while (const dirent* entry = readdir(entries)) {
      const std::string name = entry->d_name;
      count += name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
    }
    closedir(entries);
  }
  return count;
}

// The converter's ending: no moment shows both names, and a signal waits
// until the 100 that goes with the rename is out.
int Place(const cCall& call)
{
  sigset_t held;
  sigset_t previous;
  sigemptyset(&held);
  for (const int signal : {SIGHUP, SIGINT, SIGTERM}) {
    sigaddset(&held, signal);
  }
  sigprocmask(SIG_BLOCK, &held, &previous);
  if (renameat2(AT_FDCWD, call.mTemporary.c_str(), AT_FDCWD, call.mOutput.c_str(), RENAME_NOREPLACE) != 0) {
    const bool exists = errno == EEXIST;
    unlink(call.mTemporary.c_str());
    PrintLine(P::FormatErrorLine(exists ? P::FormatOutputExistsText(call.mOutput) : "cannot rename the output"));
    return P::kExitFailure;
  }
  PrintLine(P::FormatProgressLine(100, 100));
  sigprocmask(SIG_SETMASK, &previous, nullptr);
  return -1;
}

// Does one step; returns the exit status that ends the run, or -1.
int DoStep(const std::string& step, std::string rest, const cCall& call)
{
  rest = Expand(rest, call);
  std::istringstream words(rest);
  const std::string first = rest.substr(0, rest.find(' '));
  const std::string second = rest.find(' ') == std::string::npos ? "" : rest.substr(rest.find(' ') + 1);
  if (step == "progress") {
    int read = 0, write = 0;
    words >> read >> write;
    PrintLine(P::FormatProgressLine(read, write));
  } else if (step == "warning") {
    PrintLine(P::FormatWarningLine(rest));
  } else if (step == "error") {
    PrintLine(P::FormatErrorLine(rest));
  } else if (step == "line") {
    PrintLine(rest);
  } else if (step == "repeat") {
    std::string lines;
    for (long i = std::stol(first); i > 0; --i) {
      lines += second + "\n";
    }
    std::fputs(lines.c_str(), stdout);
    std::fflush(stdout);
  } else if (step == "longline") {
    PrintLine(std::string(std::stoul(rest), 'x'));
  } else if (step == "write") {
    AppendFile(call.mTemporary, rest + "\n");
  } else if (step == "remove") {
    unlink(call.mTemporary.c_str());
  } else if (step == "place") {
    return Place(call);
  } else if (step == "done") {
    PrintLine(P::FormatDoneLine());
  } else if (step == "file") {
    std::ofstream(first, std::ios::binary) << second << "\n";
  } else if (step == "copylayout") {
    std::ifstream layout(call.mLayout, std::ios::binary);
    std::ostringstream text;
    text << layout.rdbuf();
    AppendFile(rest, text.str());
  } else if (step == "layoutname") {
    AppendFile(rest, call.mLayout + "\n");
  } else if (step == "waitfor") {
    std::string folder, suffix;
    std::size_t count = 0;
    words >> folder >> suffix >> count;
    for (int round = 0; CountEnding(folder, suffix) < count; ++round) {
      if (round == 400) {
        PrintLine(P::FormatErrorLine("waited in vain for " + std::to_string(count) + " files ending in " + suffix));
        return P::kExitFailure;
      }
      usleep(20 * 1000);
    }
  } else if (step == "sleep") {
    usleep(static_cast<useconds_t>(std::stoul(rest)) * 1000u);
  } else if (step == "hang") {
    for (;;) {
      pause();
    }
  } else if (step == "crash") {
    std::signal(SIGSEGV, SIG_DFL);
    std::raise(SIGSEGV);
  } else if (step == "kill") {
    std::raise(SIGKILL);
  } else if (step == "exit") {
    return std::stoi(rest);
  } else {
    PrintLine(P::FormatErrorLine("unknown step: " + step));
    return 99;
  }
  return -1;
}
} // namespace

int kxRunFakeConversion(int argc, char** argv)
{
  const std::string program = argv[0];
  std::string arguments;
  cCall call;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    arguments += (i > 1 ? " " : "") + argument;
    const std::string value = i + 1 < argc ? argv[i + 1] : "";
    if (argument == P::kOutput) {
      call.mOutput = value;
    } else if (argument == P::kLayout) {
      call.mLayout = value;
    } else if (argument == P::kCompression) {
      call.mCompression = value;
    }
  }
  AppendFile(kxOutputPathParts::Split(program).mFolder + "/calls", arguments + "\n");
  call.mTemporary = kxGetTemporaryOutputPath(call.mOutput, getpid());

  const std::string outputName = kxOutputPathParts::Split(call.mOutput).mName;
  std::ifstream steps(program + ".steps");
  bool active = true;
  for (std::string line; std::getline(steps, line);) {
    const std::size_t blank = line.find(' ');
    const std::string step = line.substr(0, blank);
    const std::string rest = blank == std::string::npos ? "" : line.substr(blank + 1);
    if (step == "if") {
      active = outputName == rest;
    } else if (step == "else") {
      active = !active;
    } else if (step == "end") {
      active = true;
    } else if (active) {
      const int status = DoStep(step, rest, call);
      if (status >= 0) {
        return status;
      }
    }
  }
  return P::kExitSuccess;
}
