#pragma once

#include "kxString.h"

// One unit of work for the thread layer, with an error record that the
// runner fills when Run fails (see kxThread::RunCapturing). A run never
// clears the record.
class kxRunnable
{
public:
  kxRunnable() = default;
  kxRunnable(const kxRunnable&) = delete;
  kxRunnable& operator=(const kxRunnable&) = delete;
  virtual ~kxRunnable();

  virtual void Run() = 0;
  // Called after Run returned normally when the runner asks for it.
  virtual void AfterRun();

  bool HasError() const;
  const kxString& GetErrorName() const;
  const kxString& GetErrorDescription() const;
  void SetError(const kxString& name, const kxString& description);

private:
  kxString mErrorName;
  kxString mErrorDescription;
};
