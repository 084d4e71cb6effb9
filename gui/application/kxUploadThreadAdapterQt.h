#pragma once

#include <mutex>

#include "kxStoppableThreadQt.h"

class kxUploadThreadQt;

// Lets the application start and stop an upload thread of the web client as
// one of its own background threads. The upload runs on the uploader's own
// thread; this one only starts it and waits for it.
class kxUploadThreadAdapterQt : public kxStoppableThreadQt
{
  Q_OBJECT

public:
  // Takes the uploader as a Qt child.
  kxUploadThreadAdapterQt(kxUploadThreadQt* uploader, QObject* parent);

  void Stop() override;

protected:
  void run() override;

private:
  kxUploadThreadQt* mUploader;
  std::mutex mMutex;
  bool mStopped = false;
};
