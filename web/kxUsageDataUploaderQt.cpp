#include "kxUsageDataUploaderQt.h"

#include <QCryptographicHash>

#include "kxFileTools.h"
#include "kxFileWriter.h"
#include "kxLogger.h"
#include "kxHttpFileUploadQt.h"
#include "kxPendingUsageFiles.h"
#include "kxPrivateFile.h"

kxUsageDataUploaderQt::kxUsageDataUploaderQt(QObject* parent)
  : kxUploadThreadQt(parent, {"UsageDataUploadTime", "UsageDataUploadInterval", "Immediately"})
{
}

kxString kxUsageDataUploaderQt::MakeHashedUploadFile(const kxString& path)
{
  // Read only when it is still the private file the walk took.
  std::string source;
  kxString reason;
  if (!kxPrivateFile::ReadAll(kxFileTools::ToFilesystemPath(path), source, reason))
  {
    kxLogger::LogWarning("Skipping usage file " + path + ": " + reason + ".");
    return "";
  }
  QByteArray content = QByteArray::fromStdString(source);
  const QByteArray digest = QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
  const int zero = content.indexOf('\0');
  if (zero >= 0)
    content.truncate(zero);

  // A copy left by an interrupted pass is ours and stale: the fresh copy
  // replaces it whole, so its first line is always the one hash line.
  const kxString uploadPath = path + ".tmp";
  const QByteArray text = "hash=" + digest + "\n" + content;
  kxFileWriter upload(uploadPath, kxFileWriter::ModeReplacePrivate);
  if (!upload.Write(text.constData(), static_cast<size_t>(text.size())) || !upload.Commit())
    return "";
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
