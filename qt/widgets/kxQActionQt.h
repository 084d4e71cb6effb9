#pragma once

#include <QAction>
#include <QIcon>
#include <QString>

// An action that records every trigger as a usage event named
// "<ancestor>::<class>::<object name>", the ancestor being the nearest one
// whose object name starts with "kx" (else the topmost), "Unnamed" for an
// empty part.
class kxQActionQt : public QAction
{
  Q_OBJECT

public:
  // The first two name the action after its text when it has no name yet.
  kxQActionQt(const QIcon& icon, const QString& text, QObject* parent);
  kxQActionQt(const QString& text, QObject* parent);
  explicit kxQActionQt(QObject* parent);

private slots:
  void Log(bool checked);
};

// Makes an action owned by `receiver` and connects its triggered() to `slot`
// (a SLOT() text). Empty tip, shortcut (native text) or icon files are not
// set; the active icon is used for the Active mode only.
kxQActionQt* kxCreateQAction(const QString& text, const char* slot, QObject* receiver,
                             const QString& statusTip, const QString& shortcut, const QString& iconFile,
                             const QString& activeIconFile, bool checkable, Qt::ConnectionType type);
kxQActionQt* kxCreateQAction(const QString& text, const char* slot, QObject* receiver, const QIcon& icon,
                             const QString& statusTip, const QString& shortcut, bool checkable,
                             Qt::ConnectionType type);
