#include "kxCrashReportUploaderQt.h"

#include <unistd.h>

#include "kxCrashReporter.h"
#include "kxFileTools.h"
#include "kxHttpFileUploadQt.h"
#include "kxLogger.h"
#include "kxPrivateFile.h"
#include "kxSysInfo.h"
#include "kxZipArchive.h"

kxCrashReportUploaderQt::kxCrashReportUploaderQt(QObject* parent)
  : kxUploadThreadQt(parent, {"CrashReportUploadTime", "CrashReportUploadInterval", "Daily"})
{
}

bool kxCrashReportUploaderQt::UploadFiles(kxSysInfo& info)
{
  const kxString folder = kxCrashReporter::GetReportsDir();
  kxLogger::LogInfo("Uploading all reports in directory " + folder);
  const kxString temporary = info.GetTempPath();
  bool allOk = true;
  for (const kxString& name : kxFileTools::GetFiles(folder))
  {
    if (IsStopping())
      break;
    if (kxFileTools::GetExtension(name) != "dmp")
      continue;
    const kxString report = kxFileTools::AddTrailingSeparator(folder) + name;
    if (!kxFileTools::Exists(report))
      continue;
    const kxString zip = temporary + kxFileTools::GetBaseName(report) + ".zip";
    if (kxFileTools::Exists(zip))
      kxFileTools::Remove(zip);
    // The copy of the report lies in the shared temporary folder: it is made
    // the user's alone first, and the archive keeps the mode of the file it
    // replaces.
    const int created = kxPrivateFile::CreateNew(kxFileTools::ToFilesystemPath(zip));
    if (created < 0)
      continue;
    ::close(created);
    if (!kxCreateZipArchive(zip, {report}))
      continue;
    auto upload = std::make_shared<kxHttpFileUploadQt>(zip, kxHttpFileUploadQt::KindCrashReport);
    if (RunUpload(upload) != 0)
    {
      kxLogger::LogError("Uploading crash report " + zip + " failed. Error: " + upload->GetErrorText());
      allOk = false;
      continue;
    }
    kxLogger::LogInfo("Uploaded crash report " + zip + " successfully.");
    kxFileTools::Remove(zip);
    kxCrashReporter::RemoveReport(report);
  }
  return allOk;
}
