#include "kxHostInfoQt.h"

#include <QHostInfo>

kxString kxHostInfoQt::GetLocalHostName()
{
  return QHostInfo::localHostName().toStdString();
}
