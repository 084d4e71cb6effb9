#include "kxQActionQt.h"

#include <QKeySequence>
#include <QPixmap>

#include "kxEventLogger.h"

namespace
{
void NameAfterText(QAction* action, const QString& text)
{
  if (action->objectName().isEmpty())
    action->setObjectName(text);
}

kxQActionQt* Configure(kxQActionQt* action, const char* slot, QObject* receiver, const QString& statusTip,
                       const QString& shortcut, bool checkable, Qt::ConnectionType type)
{
  if (!statusTip.isEmpty())
    action->setStatusTip(statusTip);
  if (!shortcut.isEmpty())
    action->setShortcut(QKeySequence(shortcut, QKeySequence::NativeText));
  action->setCheckable(checkable);
  QObject::connect(action, SIGNAL(triggered()), receiver, slot, type);
  return action;
}
} // namespace

kxQActionQt::kxQActionQt(const QIcon& icon, const QString& text, QObject* parent)
  : QAction(icon, text, parent)
{
  NameAfterText(this, text);
  connect(this, &QAction::triggered, this, &kxQActionQt::Log);
}

kxQActionQt::kxQActionQt(const QString& text, QObject* parent) : QAction(text, parent)
{
  NameAfterText(this, text);
  connect(this, &QAction::triggered, this, &kxQActionQt::Log);
}

kxQActionQt::kxQActionQt(QObject* parent) : QAction(parent)
{
  connect(this, &QAction::triggered, this, &kxQActionQt::Log);
}

void kxQActionQt::Log(bool)
{
  QString ancestor;
  const QObject* current = this;
  while (current->parent())
  {
    ancestor = current->parent()->objectName();
    if (ancestor.startsWith("kx"))
      break;
    current = current->parent();
  }
  QString name = objectName();
  if (ancestor.isEmpty())
    ancestor = "Unnamed";
  if (name.isEmpty())
    name = "Unnamed";
  kxEventLogger::LogEvent(ancestor.toStdString() + "::" + metaObject()->className() +
                            "::" + name.toStdString(),
                          kxEventLogger::EventAction, "");
}

kxQActionQt* kxCreateQAction(const QString& text, const char* slot, QObject* receiver,
                             const QString& statusTip, const QString& shortcut, const QString& iconFile,
                             const QString& activeIconFile, bool checkable, Qt::ConnectionType type)
{
  auto* action = new kxQActionQt(text, receiver);
  if (!iconFile.isEmpty())
  {
    QIcon icon;
    const QPixmap pixmap(iconFile);
    icon.addPixmap(pixmap, QIcon::Normal);
    icon.addPixmap(pixmap, QIcon::Selected);
    if (!activeIconFile.isEmpty())
      icon.addPixmap(QPixmap(activeIconFile), QIcon::Active);
    action->setIcon(icon);
  }
  return Configure(action, slot, receiver, statusTip, shortcut, checkable, type);
}

kxQActionQt* kxCreateQAction(const QString& text, const char* slot, QObject* receiver, const QIcon& icon,
                             const QString& statusTip, const QString& shortcut, bool checkable,
                             Qt::ConnectionType type)
{
  auto* action = new kxQActionQt(text, receiver);
  if (!icon.isNull())
    action->setIcon(icon);
  return Configure(action, slot, receiver, statusTip, shortcut, checkable, type);
}
