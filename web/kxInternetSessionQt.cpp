#include "kxInternetSessionQt.h"

#include <sstream>

#include <QDebug>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QUrl>

#include "kxPreferencesApplication.h"
#include "kxProxySettings.h"
#include "kxWebServiceHosts.h"

namespace
{
thread_local const std::atomic<bool>* tAbortFlag = nullptr;

const char* const kTimeoutSection = "Settings";
const char* const kTimeoutKey = "InternetTimeout";

// Milliseconds of the "InternetTimeout" preference, writing the default of
// 60 seconds when it is empty. Text that is no number keeps the default.
uint32_t ReadTimeout()
{
  kxPreferencesApplication* application = kxPreferencesApplication::GetInstance();
  if (!application)
    return 60000;
  kxSectionContainer* preferences = application->GetSectionContainer();
  kxString text;
  if (preferences->HasParameter(kTimeoutSection, kTimeoutKey))
    text = preferences->GetParameter(kTimeoutSection, kTimeoutKey);
  if (text.empty())
  {
    text = "60.000";
    preferences->SetParameter(kTimeoutSection, kTimeoutKey, text);
  }
  float seconds = 60.0f;
  std::istringstream stream(text);
  if (!(stream >> seconds) || seconds < 0.0f)
    seconds = stream.fail() ? 60.0f : 0.0f;
  return static_cast<uint32_t>(seconds * 1000.0f + 0.5f);
}
} // namespace

kxInternetSessionQt::kxInternetSessionQt() : mManager(new QNetworkAccessManager(this))
{
  mTimeout = ReadTimeout();
  ApplyProxy(mManager);
}

kxInternetSessionQt::~kxInternetSessionQt() = default;

bool kxInternetSessionQt::RegisterFactory()
{
  kxInternetSession::SetFactory(&kxInternetSessionQt::Create);
  return true;
}

kxInternetSession* kxInternetSessionQt::Create()
{
  return new kxInternetSessionQt();
}

void kxInternetSessionQt::ApplyProxy(QNetworkAccessManager* manager)
{
  const kxString host = kxGetHttpProxyServerName();
  const kxString port = kxGetHttpProxyServerPort();
  if (!host.empty() && !port.empty())
    UseManualProxy(manager, QString::fromStdString(host), QString::fromStdString(port));
  else
    UseSystemProxy(manager);
}

void kxInternetSessionQt::UseSystemProxy(QNetworkAccessManager* manager)
{
  QNetworkProxyFactory::setUseSystemConfiguration(true);
  const QNetworkProxyQuery query(QUrl(QString::fromStdString(kxGetServiceDirectoryUrl())),
                                 QNetworkProxyQuery::UrlRequest);
  const QList<QNetworkProxy> proxies = QNetworkProxyFactory::systemProxyForQuery(query);
  qDebug() << proxies;
  if (proxies.size() == 1 && proxies.front().type() == QNetworkProxy::HttpProxy)
    manager->setProxy(proxies.front());
  else
    manager->setProxy(QNetworkProxy(QNetworkProxy::NoProxy, QString(), 0));
}

void kxInternetSessionQt::UseManualProxy(QNetworkAccessManager* manager, const QString& host,
                                         const QString& port)
{
  manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, host, kxStringToUInt16(port.toStdString())));
}

void kxInternetSessionQt::SetThreadAbortFlag(const std::atomic<bool>* flag)
{
  tAbortFlag = flag;
}

const std::atomic<bool>* kxInternetSessionQt::GetThreadAbortFlag()
{
  return tAbortFlag;
}

void kxInternetSessionQt::Request(const kxString& url)
{
  QTimer timer(this);
  const QNetworkRequest request(QUrl(QString::fromUtf8(url.c_str()), QUrl::TolerantMode));
  mReply = mManager->get(request);

  QEventLoop loop;
  connect(mReply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  connect(mReply, &QNetworkReply::errorOccurred, &loop, &QEventLoop::quit);
  connect(&timer, &QTimer::timeout, this, &kxInternetSessionQt::TimerTimeout);

  QTimer abortPoll;
  const std::atomic<bool>* abortFlag = tAbortFlag;
  if (abortFlag)
  {
    connect(&abortPoll, &QTimer::timeout, this, [this, abortFlag] {
      if (abortFlag->load() && mReply)
        mReply->abort();
    });
    abortPoll.start(50);
    if (abortFlag->load())
      mReply->abort();
  }

  timer.start(static_cast<int>(mTimeout));
  // The abort above may already have finished the reply.
  if (!mReply->isFinished())
    loop.exec();
  timer.stop();
  abortPoll.stop();
}

void kxInternetSessionQt::TimerTimeout()
{
  if (mReply)
    mReply->abort();
}

kxString kxInternetSessionQt::Get(const kxString& url)
{
  mError = false;
  mErrorText.clear();
  Request(url);
  const QNetworkReply::NetworkError code = mReply->error();
  mError = code != QNetworkReply::NoError;
  if (mError)
  {
    mErrorText =
      tr("Network error %1: %2.").arg(static_cast<int>(code)).arg(mReply->errorString()).toStdString();
    return "";
  }
  return QString::fromUtf8(mReply->readAll()).toUtf8().toStdString();
}

kxString kxInternetSessionQt::GetErrorText()
{
  return mErrorText;
}

bool kxInternetSessionQt::HasError()
{
  return mError;
}
