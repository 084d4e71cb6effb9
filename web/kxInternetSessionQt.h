#pragma once

#include <atomic>
#include <cstdint>

#include <QObject>
#include <QString>

#include "kxInternetSession.h"

class QNetworkAccessManager;
class QNetworkReply;

// The Qt session: one GET at a time, blocking its thread in a local event
// loop until the answer is complete, the time-out has passed or the thread's
// abort flag is raised.
class kxInternetSessionQt : public QObject, public kxInternetSession
{
  Q_OBJECT

public:
  kxInternetSessionQt();
  ~kxInternetSessionQt() override;

  kxString Get(const kxString& url) override;
  kxString GetErrorText() override;
  bool HasError() override;

  static bool RegisterFactory();
  static kxInternetSession* Create();

  // Gives `manager` the proxy of the configuration: the manual proxy of the
  // settings store when host and port are set, else the system's. Uploads use
  // it too, so that they take the same way out as every GET.
  static void ApplyProxy(QNetworkAccessManager* manager);

  // Requests made on the calling thread from now on end as soon as `flag`
  // becomes true (polled every 50 ms); null removes the flag.
  static void SetThreadAbortFlag(const std::atomic<bool>* flag);
  static const std::atomic<bool>* GetThreadAbortFlag();

private slots:
  void TimerTimeout();

private:
  void Request(const kxString& url);
  static void UseSystemProxy(QNetworkAccessManager* manager);
  static void UseManualProxy(QNetworkAccessManager* manager, const QString& host, const QString& port);

  QNetworkAccessManager* mManager = nullptr;
  QNetworkReply* mReply = nullptr;
  uint32_t mTimeout = 60000;
  kxString mErrorText;
  bool mError = false;
};
