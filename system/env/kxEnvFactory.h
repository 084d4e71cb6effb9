#pragma once

#include <cstdint>

#include "kxString.h"

class kxBusyDisplay;
class kxDebugInfo;
class kxDlgEditBox;
class kxDlgSelectBox;
class kxHostInfo;
class kxInfoDisplayImpl;
class kxProgressDisplay;
class kxStandardPaths;
class kxSysInfo;

// Makes the toolkit's displays, dialogs and system services for the
// toolkit-neutral code. Every product is new and belongs to the caller,
// except the progress display, which the environment keeps for the run.
class kxEnvFactory
{
public:
  virtual kxProgressDisplay* CreateProgressDisplaySubject() = 0;
  virtual kxBusyDisplay* CreateBusyDisplay() = 0;
  virtual kxInfoDisplayImpl* CreateInfoDisplay() = 0;
  virtual kxSysInfo* CreateSysInfo() = 0;
  virtual kxStandardPaths* CreateStandardPaths() = 0;
  virtual kxHostInfo* CreateHostInfo() = 0;
  // Null when the toolkit has no debug panel.
  virtual kxDebugInfo* CreateDebugInfo() = 0;
  // Reserved places of the interface: implementations return null and
  // nothing calls them.
  virtual void* CreateReserved1() = 0;
  virtual void* CreateReserved2() = 0;
  // Opaque factories of the reader and writer libraries; null when the
  // program supplies none.
  virtual void* CreateFileReaderFactory() = 0;
  virtual void* CreateFileWriterFactory() = 0;
  virtual void* CreateReserved3() = 0;
  virtual void* CreateFileWriterMovieFactory() = 0;
  virtual kxDlgEditBox* CreateDlgEditBox(const kxString& title, int32_t rows) = 0;
  virtual kxDlgSelectBox* CreateDlgSelectBox(const kxString& title) = 0;

  virtual ~kxEnvFactory();
};
