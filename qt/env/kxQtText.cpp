#include "kxQtText.h"

#include <QCoreApplication>

#include "kxEncoding.h"

QByteArray kxQByteArrayFromBase64(const kxString& text)
{
  const std::vector<uint8_t> bytes = kxBase64Decode(text);
  return QByteArray(reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()));
}

kxString kxBase64FromQByteArray(const QByteArray& bytes)
{
  return kxBase64Encode(reinterpret_cast<const uint8_t*>(bytes.constData()),
                        static_cast<size_t>(bytes.size()));
}

QString kxMakeQFileDialogFilter(const kxString& name, const kxStringList& extensions)
{
  QString patterns;
  if (!extensions.empty() && extensions.front() == "*")
    patterns = "*";
  else
    for (const kxString& extension : extensions)
    {
      if (!patterns.isEmpty())
        patterns += "; ";
      patterns += "*." + QString::fromStdString(extension);
    }
  return QString::fromStdString(name) + " (" + patterns + ")";
}

QStringList kxToQStringList(const kxStringList& texts)
{
  QStringList result;
  for (const kxString& text : texts)
    result << QString::fromStdString(text);
  return result;
}

void kxProcessEvents()
{
  QCoreApplication::processEvents(QEventLoop::AllEvents);
}
