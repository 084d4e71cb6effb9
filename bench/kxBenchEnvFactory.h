/*
 * Supplies the environment with a real system-information object and answers every other creation
 * request with a null pointer, so benchmarked code must not depend on those other services.
 */
#pragma once

#include "kxEnvFactory.h"
#include "kxVoximaFileConverterSysInfoPC.h"

// The environment factory of the benchmarks: only the system information
// is needed (it names the converter's list file).
class kxBenchEnvFactory : public kxEnvFactory
{
public:
  kxProgressDisplay* CreateProgressDisplaySubject() override { return nullptr; }
  kxBusyDisplay* CreateBusyDisplay() override { return nullptr; }
  kxInfoDisplayImpl* CreateInfoDisplay() override { return nullptr; }
  // Each call makes a new object, whose constructor reads the system files again. The factory
  // keeps no pointer to it, so its lifetime is up to the caller.
  kxSysInfo* CreateSysInfo() override { return new kxVoximaFileConverterSysInfoPC(); }
  kxStandardPaths* CreateStandardPaths() override { return nullptr; }
  kxHostInfo* CreateHostInfo() override { return nullptr; }
  kxDebugInfo* CreateDebugInfo() override { return nullptr; }
  void* CreateReserved1() override { return nullptr; }
  void* CreateReserved2() override { return nullptr; }
  void* CreateFileReaderFactory() override { return nullptr; }
  void* CreateFileWriterFactory() override { return nullptr; }
  void* CreateReserved3() override { return nullptr; }
  void* CreateFileWriterMovieFactory() override { return nullptr; }
  kxDlgEditBox* CreateDlgEditBox(const kxString&, int32_t) override { return nullptr; }
  kxDlgSelectBox* CreateDlgSelectBox(const kxString&) override { return nullptr; }
};
