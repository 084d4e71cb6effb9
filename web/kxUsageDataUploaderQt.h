#pragma once

#include "kxUploadThreadQt.h"

// Uploads the usage files of finished runs, each as a copy headed by its MD5
// line, and removes what the service accepted.
class kxUsageDataUploaderQt : public kxUploadThreadQt
{
  Q_OBJECT

public:
  explicit kxUsageDataUploaderQt(QObject* parent);

  // path + ".tmp": "hash=" + the content's MD5 in lower-case hex + LF, then
  // the content; "" when the file is no private file of this user
  // (kxPrivateFile), cannot be read or the copy (mode 0600) not made.
  static kxString MakeHashedUploadFile(const kxString& path);

protected:
  bool UploadFiles(kxSysInfo& info) override;
};
