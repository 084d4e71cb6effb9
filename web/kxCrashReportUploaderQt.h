#pragma once

#include "kxUploadThreadQt.h"

// Uploads the crash reports that the crash reporter left, each zipped alone,
// and removes what the service accepted.
class kxCrashReportUploaderQt : public kxUploadThreadQt
{
  Q_OBJECT

public:
  explicit kxCrashReportUploaderQt(QObject* parent);

protected:
  bool UploadFiles(kxSysInfo& info) override;
};
