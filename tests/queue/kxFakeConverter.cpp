#include "kxFakeConverter.h"

#include <sys/stat.h>

#include <fstream>

std::string kxFakeConverter::Write(const std::string& folder, const std::string& name, const std::string& body)
{
  const std::string path = folder + name;
  std::ofstream script(path);
  script << "#!/bin/sh\n"
            "calls='"
         << folder
         << "calls'\n"
            "printf '%s\\n' \"$*\" >> \"$calls\"\n"
            "out=''; inp=''; image=0; layout=''; comp=2\n"
            "while [ $# -gt 0 ]; do\n"
            "  case \"$1\" in\n"
            "    -o) out=\"$2\"; shift 2 ;;\n"
            "    -i) inp=\"$2\"; shift 2 ;;\n"
            "    --image) image=\"$2\"; shift 2 ;;\n"
            "    --layout) layout=\"$2\"; shift 2 ;;\n"
            "    --compression) comp=\"$2\"; shift 2 ;;\n"
            "    *) shift ;;\n"
            "  esac\n"
            "done\n"
            "tmp=\"$out.part-$$\"\n"
         << body << "\n";
  script.close();
  ::chmod(path.c_str(), 0755);
  return path;
}

std::string kxFakeConverter::Place()
{
  // One rename that never replaces, as the converter's: no moment shows both
  // names. A signal waits until the 100 that goes with the rename is out.
  return "held=\n"
         "trap 'held=1' HUP INT TERM\n"
         "mv -n \"$tmp\" \"$out\"\n"
         "if [ -e \"$tmp\" ]; then rm -f \"$tmp\"; echo \"error output exists: $out\"; exit 1; fi\n"
         "echo 'progress read=100 write=100'\n"
         "trap - HUP INT TERM\n"
         "if [ -n \"$held\" ]; then exit 143; fi\n";
}

std::string kxFakeConverter::Succeed()
{
  return "echo 'progress read=0 write=0'\n"
         "echo converted > \"$tmp\"\n"
         "echo 'progress read=50 write=40'\n" +
         Place() +
         "echo done\n";
}

std::string kxFakeConverter::Hang()
{
  return "echo 'progress read=0 write=0'\n"
         "echo partial > \"$tmp\"\n"
         "echo 'progress read=10 write=5'\n"
         "while :; do sleep 0.05 </dev/null >/dev/null 2>&1; done\n";
}

std::string kxFakeConverter::Slow(double seconds)
{
  const int steps = 10;
  return "echo 'progress read=0 write=0'\n"
         "echo partial > \"$tmp\"\n"
         "i=1\n"
         "while [ $i -lt " +
         std::to_string(steps) +
         " ]; do\n"
         "  sleep " +
         std::to_string(seconds / steps) +
         " </dev/null >/dev/null 2>&1\n"
         "  echo \"progress read=$((i * 10)) write=$((i * 10))\"\n"
         "  i=$((i + 1))\n"
         "done\n" +
         Place() + "echo done\n";
}
