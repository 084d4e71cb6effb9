#pragma once

#include <atomic>
#include <cstdint>

#include <QNetworkReply>
#include <QObject>

#include "kxString.h"

class QNetworkAccessManager;

// Sends one file to the web service as a multipart form POST and tells
// whether the service accepted it. Created and used on the uploading thread;
// only Cancel may be called from another thread.
class kxHttpFileUploadQt : public QObject
{
  Q_OBJECT

public:
  enum cKind : int32_t
  {
    KindUsageLog = 0,
    KindUsageSummary = 1,
    KindCrashReport = 2
  };

  // Where the service takes uploads, as its directory answered.
  struct cInterface
  {
    kxString host;
    kxString usagePath;
    kxString crashPath;
    bool found = false;
  };

  kxHttpFileUploadQt(const kxString& path, int32_t kind);
  ~kxHttpFileUploadQt() override;

  // 0 when the file was uploaded and accepted, 1 otherwise (see GetErrorText).
  int32_t Upload();
  // Ends the wait of a running Upload within one poll; any thread.
  void Cancel();
  kxString GetErrorText() const;
  bool LookupUploadInterface();
  // Takes the directory's answer (or its failure) from an earlier upload of
  // the same pass instead of asking again.
  void UseInterface(const cInterface& known);
  // Whether Upload has the directory's answer, asked or given.
  bool HasInterface() const;
  cInterface GetInterface() const;

private slots:
  void RequestFinished();
  void DataReadProgress(qint64 done, qint64 total);
  void Error(QNetworkReply::NetworkError code);

private:
  kxString mDirectoryUrl;
  kxString mUploadHost;
  kxString mPath;
  int32_t mKind;
  kxString mUsageUploadPath = "/wda/interfaces/public/usagedata/usda_fileupload.cfm";
  kxString mCrashUploadPath = "/wda/interfaces/public/crashpad/crre_crashpad.cfm";
  // Cancel only raises the flag; the uploading thread writes the cancel text
  // itself, so the error text has a single writer.
  std::atomic<bool> mCancelled{false};
  kxString mErrorText;
  bool mHasInterface = false;
  bool mInterfaceFound = false;
  bool mFinished = false;
  QNetworkReply* mReply = nullptr;
  QNetworkAccessManager* mManager = nullptr;
};
