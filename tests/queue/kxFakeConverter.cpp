/*
 * Sets up scripted converters: Write links the fake child under the wanted name and stores its
 * steps beside it, and the other functions build step texts to pass to it.
 */
#include "kxFakeConverter.h"

#include <unistd.h>

#include <fstream>

std::string kxFakeConverter::Write(const std::string& folder, const std::string& name,
                                   const std::string& steps)
{
  // No separator is added, so the folder must end in "/".
  const std::string path = folder + name;
  ::unlink(path.c_str());
  ::symlink(KX_FAKE_CHILD, path.c_str());
  std::ofstream(path + ".steps") << steps;
  return path;
}

std::string kxFakeConverter::Succeed()
{
  return "progress 0 0\n"
         "write converted\n"
         "progress 50 40\n"
         "place\n"
         "done\n";
}

std::string kxFakeConverter::Hang()
{
  return "progress 0 0\n"
         "write partial\n"
         "progress 10 5\n"
         "hang\n";
}

std::string kxFakeConverter::Slow(double seconds)
{
  const int steps = 10;
  std::string text = "progress 0 0\nwrite partial\n";
  // For 0.2 seconds this gives nine sleeps of 20 ms, with progress from 10 to 90.
  for (int i = 1; i < steps; ++i)
    text += "sleep " + std::to_string(static_cast<int>(seconds * 1000 / steps)) + "\nprogress " +
            std::to_string(i * 10) + " " + std::to_string(i * 10) + "\n";
  return text + "place\ndone\n";
}
