/*
 * Supplies the environment's services with their Qt and desktop implementations. Code that goes
 * through kxEnv's factory, such as InitPreferences when it looks up the documents folder, gets its
 * objects here without naming a Qt class. Each create call that is supported returns a new object
 * for the caller to delete. The edit box, select box and debug info take the main widget as it is
 * at the moment of the call, so one made early may have no parent.
 */
#include "kxVoximaFileConverterEnvFactoryQt.h"

#include "kxApplicationQt.h"
#include "kxBusyDisplayImplQt.h"
#include "kxDebugInfoQt.h"
#include "kxDlgEditBoxQt.h"
#include "kxDlgSelectBoxQt.h"
#include "kxHostInfoQt.h"
#include "kxInfoDisplayImplQt.h"
#include "kxProgressDisplaySubject.h"
#include "kxStandardPathsQt.h"
#include "kxVoximaFileConverterSysInfoPC.h"

kxVoximaFileConverterEnvFactoryQt* kxVoximaFileConverterEnvFactoryQt::GetInstance()
{
  // First called on the GUI thread during start-up; kept for the process.
  static kxVoximaFileConverterEnvFactoryQt* instance = new kxVoximaFileConverterEnvFactoryQt;
  return instance;
}

kxProgressDisplay* kxVoximaFileConverterEnvFactoryQt::CreateProgressDisplaySubject()
{
  return new kxProgressDisplaySubject;
}

kxBusyDisplay* kxVoximaFileConverterEnvFactoryQt::CreateBusyDisplay()
{
  return new kxBusyDisplayImplQt;
}

kxInfoDisplayImpl* kxVoximaFileConverterEnvFactoryQt::CreateInfoDisplay()
{
  return new kxInfoDisplayImplQt;
}

kxSysInfo* kxVoximaFileConverterEnvFactoryQt::CreateSysInfo()
{
  return new kxVoximaFileConverterSysInfoPC;
}

kxStandardPaths* kxVoximaFileConverterEnvFactoryQt::CreateStandardPaths()
{
  return new kxStandardPathsQt;
}

kxHostInfo* kxVoximaFileConverterEnvFactoryQt::CreateHostInfo()
{
  return new kxHostInfoQt;
}

kxDebugInfo* kxVoximaFileConverterEnvFactoryQt::CreateDebugInfo()
{
  return new kxDebugInfoQt(kxApplicationQt::GetMainWidget());
}

// This and the other void* services are not provided by this program: they return null, and a
// caller has to check for that.
void* kxVoximaFileConverterEnvFactoryQt::CreateReserved1()
{
  return nullptr;
}

void* kxVoximaFileConverterEnvFactoryQt::CreateReserved2()
{
  return nullptr;
}

void* kxVoximaFileConverterEnvFactoryQt::CreateFileReaderFactory()
{
  return nullptr;
}

void* kxVoximaFileConverterEnvFactoryQt::CreateFileWriterFactory()
{
  return nullptr;
}

void* kxVoximaFileConverterEnvFactoryQt::CreateReserved3()
{
  return nullptr;
}

void* kxVoximaFileConverterEnvFactoryQt::CreateFileWriterMovieFactory()
{
  return nullptr;
}

kxDlgEditBox* kxVoximaFileConverterEnvFactoryQt::CreateDlgEditBox(const kxString& title, int32_t rows)
{
  // The row count must not be negative: the cast would turn -1 into 4294967295.
  return new kxDlgEditBoxQt(title, static_cast<uint32_t>(rows), kxApplicationQt::GetMainWidget());
}

kxDlgSelectBox* kxVoximaFileConverterEnvFactoryQt::CreateDlgSelectBox(const kxString& title)
{
  return new kxDlgSelectBoxQt(title, kxApplicationQt::GetMainWidget());
}
