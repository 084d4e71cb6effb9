#include "kxHttpFileUploadQt.h"

#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QHttpMultiPart>
#include <QNetworkAccessManager>
#include <QNetworkRequest>
#include <QUrl>

#include "kxHttpRequestKeyValues.h"
#include "kxInternetSessionQt.h"
#include "kxWebServiceHosts.h"

namespace
{
QHttpPart MakeTextPart(const QByteArray& name, const QByteArray& body)
{
  QHttpPart part;
  part.setHeader(QNetworkRequest::ContentDispositionHeader,
                 QByteArray("form-data; name=\"") + name + "\"");
  part.setBody(body);
  return part;
}
} // namespace

kxHttpFileUploadQt::kxHttpFileUploadQt(const kxString& path, int32_t kind)
  : mDirectoryUrl(kxGetServiceDirectoryUrl()), mUploadHost(kxGetDefaultServiceHost()), mPath(path),
    mKind(kind), mManager(new QNetworkAccessManager(this))
{
}

kxHttpFileUploadQt::~kxHttpFileUploadQt() = default;

bool kxHttpFileUploadQt::LookupUploadInterface()
{
  // The lookup is a GET of its own: a Cancel must end it as it ends the
  // POST, or stopping waits for the whole request time-out.
  const std::atomic<bool>* const previousFlag = kxInternetSessionQt::GetThreadAbortFlag();
  kxInternetSessionQt::SetThreadAbortFlag(&mCancelled);
  const kxKeyValueMap map = kxHttpRequestKeyValues(mDirectoryUrl);
  kxInternetSessionQt::SetThreadAbortFlag(previousFlag);
  return kxTakeKeyValues(map, {{"online_licensing_root", &mUploadHost},
                               {"http_file_upload", &mUsageUploadPath},
                               {"http_crashreport_upload", &mCrashUploadPath}});
}

int32_t kxHttpFileUploadQt::Upload()
{
  mErrorText.clear();
  mFinished = false;

  auto* file = new QFile(QString::fromStdString(mPath));
  if (!file->open(QIODevice::ReadOnly))
  {
    mErrorText = tr("Unable to open the file %1: %2.")
                   .arg(QString::fromStdString(mPath), file->errorString())
                   .toStdString();
    delete file;
    return 1;
  }
  if (!mHasInterface)
  {
    mInterfaceFound = LookupUploadInterface();
    // A cancelled lookup is no answer of the directory.
    mHasInterface = !mCancelled.load();
  }
  if (!mInterfaceFound)
  {
    mErrorText = tr("Unable to get http file upload interface.").toStdString();
    delete file;
    return 1;
  }

  const char* folder = mKind == KindUsageLog       ? "usagedata"
                       : mKind == KindUsageSummary ? "usagedataV2"
                                                   : "crashreport";
  const kxString& endpoint = mKind == KindCrashReport ? mCrashUploadPath : mUsageUploadPath;
  const QUrl url(QString::fromStdString("https://" + mUploadHost + endpoint));

  auto* multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
  multiPart->append(MakeTextPart("folder", QByteArray(folder)));
  multiPart->append(MakeTextPart("upload", "Uploader"));
  QHttpPart filePart;
  filePart.setHeader(QNetworkRequest::ContentTypeHeader, "image/jpeg");
  // The name only: the local folder layout is nobody's business.
  const QByteArray fileName = QFileInfo(QString::fromStdString(mPath)).fileName().toUtf8();
  filePart.setHeader(QNetworkRequest::ContentDispositionHeader,
                     "form-data; name=\"UploadFile\"; filename=\"" + fileName + "\"");
  filePart.setBodyDevice(file);
  file->setParent(multiPart);
  multiPart->append(filePart);

  // The same way out as the GETs of this run.
  kxInternetSessionQt::ApplyProxy(mManager);
  mReply = mManager->post(QNetworkRequest(url), multiPart);
  multiPart->setParent(mReply);
  connect(mReply, &QNetworkReply::finished, this, &kxHttpFileUploadQt::RequestFinished);
  connect(mReply, &QNetworkReply::uploadProgress, this, &kxHttpFileUploadQt::DataReadProgress);
  connect(mReply, &QNetworkReply::errorOccurred, this, &kxHttpFileUploadQt::Error);

  while (!mFinished && !mCancelled.load())
  {
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (mFinished || mCancelled.load())
      break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
  }
  if (!mFinished && mCancelled.load())
    mErrorText = tr("HTTP error: %1").arg("Canceled upload").toStdString();
  return mErrorText.empty() ? 0 : 1;
}

void kxHttpFileUploadQt::UseInterface(const cInterface& known)
{
  mUploadHost = known.host;
  mUsageUploadPath = known.usagePath;
  mCrashUploadPath = known.crashPath;
  mInterfaceFound = known.found;
  mHasInterface = true;
}

bool kxHttpFileUploadQt::HasInterface() const
{
  return mHasInterface;
}

kxHttpFileUploadQt::cInterface kxHttpFileUploadQt::GetInterface() const
{
  return {mUploadHost, mUsageUploadPath, mCrashUploadPath, mInterfaceFound};
}

void kxHttpFileUploadQt::Cancel()
{
  mCancelled.store(true);
}

kxString kxHttpFileUploadQt::GetErrorText() const
{
  return mErrorText;
}

void kxHttpFileUploadQt::RequestFinished()
{
  const QString answer = QString::fromUtf8(mReply->readAll());
  if (answer.contains("Error"))
    mErrorText = answer.trimmed().toStdString();
  mFinished = true;
}

void kxHttpFileUploadQt::DataReadProgress(qint64, qint64)
{
}

void kxHttpFileUploadQt::Error(QNetworkReply::NetworkError)
{
  mErrorText = tr("HTTP error: %1").arg(mReply->errorString()).toStdString();
}
