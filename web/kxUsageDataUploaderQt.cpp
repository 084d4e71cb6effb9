#include "kxUsageDataUploaderQt.h"

#include <QCryptographicHash>
#include <QFile>

#include "kxFileTools.h"
#include "kxHttpFileUploadQt.h"
#include "kxPendingUsageFiles.h"

kxUsageDataUploaderQt::kxUsageDataUploaderQt(QObject* parent)
    : kxUploadThreadQt(parent, {"UsageDataUploadTime", "UsageDataUploadInterval", "Immediately"})
{
}

kxString kxUsageDataUploaderQt::MakeHashedUploadFile(const kxString& path)
{
  QFile source(QString::fromStdString(path));
  if (!source.open(QIODevice::ReadOnly))
    return "";
  QByteArray content = source.readAll();
  const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
  const int zero = content.indexOf('\0');
  if (zero >= 0)
    content.truncate(zero);

  // A copy left by an interrupted pass is ours and stale: the fresh copy is
  // created exclusively, so its first line is always the one hash line.
  const kxString uploadPath = path + ".tmp";
  QFile upload(QString::fromStdString(uploadPath));
  if (upload.exists() && !upload.remove())
    return "";
  if (!upload.open(QIODevice::WriteOnly | QIODevice::NewOnly))
    return "";
  const QByteArray text = "hash=" + digest + "\n" + content;
  const bool written = upload.write(text) == text.size();
  upload.close();
  if (!written)
  {
    upload.remove();
    return "";
  }
  return uploadPath;
}

bool kxUsageDataUploaderQt::UploadFiles(kxSysInfo& info)
{
  bool allOk = true;
  for (const kxPendingUsageFile& file : kxFindPendingUsageFiles(info))
  {
    if (IsStopping())
      break;
    const kxString uploadPath = MakeHashedUploadFile(file.path);
    if (uploadPath.empty())
      continue;
    auto upload = std::make_shared<kxHttpFileUploadQt>(uploadPath, file.kind);
    const int32_t result = RunUpload(upload);
    kxFileTools::Remove(uploadPath);
    if (result != 0)
      allOk = false;
    else
      kxFileTools::Remove(file.path);
  }
  return allOk;
}
