#include "kxUploadThreadAdapterQt.h"

#include "kxUploadThreadQt.h"

kxUploadThreadAdapterQt::kxUploadThreadAdapterQt(kxUploadThreadQt* uploader, QObject* parent)
  : kxStoppableThreadQt(parent), mUploader(uploader)
{
  mUploader->setParent(this);
}

void kxUploadThreadAdapterQt::Stop()
{
  // Once this flag is set the uploader is either running, and its Stop waits
  // for it, or never starts.
  {
    std::lock_guard<std::mutex> lock(mMutex);
    mStopped = true;
  }
  mUploader->Stop();
}

void kxUploadThreadAdapterQt::run()
{
  {
    std::lock_guard<std::mutex> lock(mMutex);
    if (mStopped)
      return;
    mUploader->start(priority());
  }
  mUploader->wait();
}
