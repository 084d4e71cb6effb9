// The other process of the lock tests. Commands:
//   hold TARGET MODE       takes the lock and prints "acquired", or prints
//                          "refused " and the error text; holds it until a
//                          line or the end of standard input, then releases
//                          it and prints "released".
//   contend TARGET MARKER ROUNDS
//                          prints "ready", waits for a line, runs
//                          kxContendForWriteLock and prints "ACQUIRED OVERLAPS".

#include <iostream>
#include <memory>
#include <string>

#include "kxException.h"
#include "kxFileLockHandle.h"
#include "kxFileLockRegister.h"
#include "kxLockTestSupport.h"

namespace
{
int Hold(const std::string& target, int mode)
{
  std::unique_ptr<kxFileLockHandle> lock;
  try
  {
    lock = std::make_unique<kxFileLockHandle>(target, mode);
  }
  catch (const kxException& e)
  {
    std::cout << "refused " << e.GetDescription() << std::endl;
    return 1;
  }
  std::cout << "acquired" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  lock.reset();
  std::cout << "released" << std::endl;
  return 0;
}

int Contend(const std::string& target, const std::string& marker, int rounds)
{
  std::cout << "ready" << std::endl;
  std::string line;
  std::getline(std::cin, line);
  kxContentionResult result = kxContendForWriteLock(target, marker, rounds);
  std::cout << result.mAcquired << " " << result.mOverlaps << std::endl;
  return 0;
}
} // namespace

int main(int argc, char** argv)
{
  kxInstallLockTestEnvironment();
  const std::string command = argc > 1 ? argv[1] : "";
  int result = 2;
  if (command == "hold" && argc == 4)
    result = Hold(argv[2], std::stoi(argv[3]));
  else if (command == "contend" && argc == 5)
    result = Contend(argv[2], argv[3], std::stoi(argv[4]));
  else
    std::cerr << "usage: kxLockHelper hold TARGET MODE | contend TARGET MARKER ROUNDS" << std::endl;
  kxFileLockRegister::Shutdown();
  return result;
}
