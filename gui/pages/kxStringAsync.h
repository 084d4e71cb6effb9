#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <thread>

#include "kxString.h"

// A text that one background run of a probe replaces. The probe gets a
// cancel flag; the holder sets it and waits for the probe's thread when it
// goes, so no thread outlives the holder. The text is read and replaced
// through atomic shared-pointer operations; Start, Get and the destructor
// belong to the owner's thread.
class kxStringAsync
{
public:
  using cCancel = std::shared_ptr<std::atomic<bool>>;
  using cProbe = std::function<kxString(const cCancel& cancel)>;

  kxStringAsync(const kxString& initialText, cProbe probe);
  ~kxStringAsync();
  kxStringAsync(const kxStringAsync&) = delete;
  kxStringAsync& operator=(const kxStringAsync&) = delete;

  // Runs the probe once on a thread of its own; later calls do nothing.
  void Start();
  // With `wait`, runs the probe here when it was never started, or waits for
  // the started run.
  kxString Get(bool wait);

private:
  void Run();

  std::shared_ptr<const kxString> mText;
  cProbe mProbe;
  cCancel mCancel;
  std::thread mThread;
  bool mStarted = false;
};
