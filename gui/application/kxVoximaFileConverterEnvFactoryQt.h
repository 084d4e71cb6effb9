#pragma once

#include "kxEnvFactory.h"

// Decides which desktop class stands behind each service of the environment.
// One instance per process, never deleted; what it creates belongs to the
// caller. Windows it creates get the main window as parent once it exists.
class kxVoximaFileConverterEnvFactoryQt : public kxEnvFactory
{
public:
  static kxVoximaFileConverterEnvFactoryQt* GetInstance();

  kxProgressDisplay* CreateProgressDisplaySubject() override;
  kxBusyDisplay* CreateBusyDisplay() override;
  kxInfoDisplayImpl* CreateInfoDisplay() override;
  kxSysInfo* CreateSysInfo() override;
  kxStandardPaths* CreateStandardPaths() override;
  kxHostInfo* CreateHostInfo() override;
  kxDebugInfo* CreateDebugInfo() override;
  void* CreateReserved1() override;
  void* CreateReserved2() override;
  void* CreateFileReaderFactory() override;
  void* CreateFileWriterFactory() override;
  void* CreateReserved3() override;
  void* CreateFileWriterMovieFactory() override;
  kxDlgEditBox* CreateDlgEditBox(const kxString& title, int32_t rows) override;
  kxDlgSelectBox* CreateDlgSelectBox(const kxString& title) override;
};
