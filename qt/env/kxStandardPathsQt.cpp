#include "kxStandardPathsQt.h"

#include <QStandardPaths>

#include "kxFileTools.h"

kxString kxStandardPathsQt::GetPath(uint32_t kind)
{
  static const QStandardPaths::StandardLocation locations[] = {
    QStandardPaths::DesktopLocation,  QStandardPaths::DocumentsLocation,
    QStandardPaths::FontsLocation,    QStandardPaths::ApplicationsLocation,
    QStandardPaths::MusicLocation,    QStandardPaths::MoviesLocation,
    QStandardPaths::PicturesLocation, QStandardPaths::TempLocation,
    QStandardPaths::HomeLocation,     QStandardPaths::AppLocalDataLocation,
    QStandardPaths::CacheLocation};
  const QStandardPaths::StandardLocation location = kind <= Cache ? locations[kind] : locations[0];
  return kxFileTools::ToNativePath(
    kxFileTools::AddTrailingSeparator(QStandardPaths::writableLocation(location).toStdString()));
}
