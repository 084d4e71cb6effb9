#pragma once

#include <functional>

#include <QObject>
#include <QPoint>

#include "kxString.h"

class QMenu;
class QWidget;
class kxContextHelpInterface;

// The "Show Help" entry of one window's context menu. The topic is the
// window's class name, with "_" and the window's topic suffix when it has
// one, lower-cased. It opens the web address that the online help-topic
// table gives for the topic, else the local page "html/manual/<topic>.html".
// A page that cannot be opened is recorded as the usage event
// "ContextHelp_MissingTopic", and the user is told where it is. F1 shows the
// help of the widget with the focus, or of the nearest one above it in its
// window, when that help has a page (the first instance watches the key for
// the whole program). GUI thread only.
class kxContextHelpQt : public QObject
{
  Q_OBJECT

public:
  // What a topic resolves to.
  enum cKind
  {
    NothingFound = 0,
    LocalDocument = 1,
    WebAddress = 2
  };
  struct cHelpTarget
  {
    kxString mTarget;
    int mKind = NothingFound;
  };
  // The web address of a lower-cased topic in the online table, "" when the
  // table lacks it or has not been loaded yet. Must not block.
  using cTopicLookup = std::function<kxString(const kxString& topic)>;

  // Installed by the web client once it can serve lookups; until then every
  // topic opens its local page.
  static void SetTopicLookup(cTopicLookup lookup);

  // With `actionsMenu` the entry goes into the widget's own actions menu
  // (right click); otherwise into a pop-up menu of its own.
  kxContextHelpQt(QWidget* widget, kxContextHelpInterface* topicSource, bool actionsMenu);

  // The window's class name, with "_" and its topic suffix when it has one.
  kxString GetTopic() const;
  // Whether the topic has a web address or a local page to show.
  bool HasPage() const;
  // The help "Show Help" of `widget` or of the nearest widget above it in
  // its window opens; null when there is none.
  static kxContextHelpQt* Find(QWidget* widget);
  // The page beside the program that a topic opens when the online table
  // lacks it: "html/manual/" + the lower-cased topic + ".html".
  static kxString GetLocalPage(const kxString& topic);

  void ShowHelpTopic(const kxString& topic);
  // True when the target was opened. Only http and https addresses are
  // handed to the desktop; any other address counts as failed.
  bool OpenHelpTarget(const cHelpTarget& target);

public slots:
  void OnContextHelp();

private slots:
  void OnPopUpContextMenu(const QPoint& position);

private:
  QWidget* mWidget;
  kxContextHelpInterface* mTopicSource;
  QMenu* mMenu = nullptr;
};
