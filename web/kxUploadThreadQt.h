#pragma once

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include <QThread>

#include "kxHttpFileUploadQt.h"
#include "kxTimeInfo.h"

class kxSysInfo;

// The frame of the two upload threads: one pass per program start, run only
// with consent and when the interval since the last complete pass has passed;
// Stop cancels the running upload, waits for the pass and applies a pass time
// that could not reach the GUI thread any more.
class kxUploadThreadQt : public QThread
{
  Q_OBJECT

public:
  ~kxUploadThreadQt() override;

  // GUI thread. Returns when the pass is over and the thread has ended.
  void Stop();
  void SetFinished(bool finished);
  bool IsUploadDue() const;

  static int ParseInterval(const kxString& text);
  static kxString IntervalToString(int interval);

signals:
  void UploadTimeChanged();

private slots:
  void OnUploadTimeChanged();

protected:
  struct cKeys
  {
    const char* time;
    const char* interval;
    const char* defaultInterval;
  };

  kxUploadThreadQt(QObject* parent, const cKeys& keys);

  void run() override;
  // The walk of one pass; returns false when an upload failed.
  virtual bool UploadFiles(kxSysInfo& info) = 0;
  bool IsStopping() const { return mStop.load(); }
  // Makes `upload` the current one (Stop cancels it) and runs it. The
  // service directory is asked once per pass, by the first upload.
  int32_t RunUpload(const std::shared_ptr<kxHttpFileUploadQt>& upload);

private:
  cKeys mKeys;
  bool mEnabled = false;
  kxTimeInfo mLastUploadTime;
  int mInterval = 1;
  std::shared_ptr<kxHttpFileUploadQt> mCurrentUpload;
  // The directory's answer in this pass; pass thread only.
  std::optional<kxHttpFileUploadQt::cInterface> mInterface;
  std::mutex mMutex;
  std::condition_variable mCondition;
  std::atomic<bool> mStop{false};
  bool mFinished = false;
  // A pass time not yet written into the preferences.
  std::atomic<bool> mTimePending{false};
};
