#pragma once

#include <memory>

#include "kxContextHelpIDLookupTable.h"

// Loads the help-topic table once on a background thread and publishes it;
// readers never wait unless they ask to. The loader can be stopped at exit:
// its request is aborted and the thread joined.
class kxContextHelpIDLookupTableAsync
{
public:
  class cImpl;

  static std::shared_ptr<cImpl> Instance();
  static void StartLoading();
  // Aborts a running load and joins the loader; returns within about 100 ms.
  static void StopLoading();
  static std::shared_ptr<const kxContextHelpIDLookupTable> Get(bool wait);
  static std::shared_ptr<const kxContextHelpIDLookupTable> CreateEmptyTable();
  static std::shared_ptr<const kxContextHelpIDLookupTable> CreateLoadedTable();
};
