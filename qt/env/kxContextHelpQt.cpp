#include "kxContextHelpQt.h"

#include <QAction>
#include <QApplication>
#include <QDesktopServices>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include "kxContextHelpInterface.h"
#include "kxEnv.h"
#include "kxEnvImplBase.h"
#include "kxEventLogger.h"
#include "kxStringTools.h"

namespace
{
kxContextHelpQt::cTopicLookup& TopicLookup()
{
  static kxContextHelpQt::cTopicLookup lookup;
  return lookup;
}

// F1 anywhere in the program: the help of the nearest widget, from the one
// with the focus up to its window, that offers "Show Help", when that help
// has a page. Seen before any widget, so no control keeps the key.
class cHelpKey : public QObject
{
public:
  using QObject::QObject;

  bool eventFilter(QObject* watched, QEvent* event) override
  {
    if (event->type() != QEvent::KeyPress || !watched->isWidgetType())
      return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_F1 || key->modifiers() != Qt::NoModifier)
      return false;
    if (kxContextHelpQt* help = kxContextHelpQt::Find(static_cast<QWidget*>(watched)))
      if (help->HasPage())
        help->OnContextHelp();
    return true;
  }
};

void InstallHelpKey()
{
  static QPointer<cHelpKey> installed;
  if (installed || !qApp)
    return;
  installed = new cHelpKey(qApp);
  qApp->installEventFilter(installed);
}
} // namespace

void kxContextHelpQt::SetTopicLookup(cTopicLookup lookup)
{
  TopicLookup() = std::move(lookup);
}

kxContextHelpQt::kxContextHelpQt(QWidget* widget, kxContextHelpInterface* topicSource, bool actionsMenu)
  : mWidget(widget), mTopicSource(topicSource)
{
  InstallHelpKey();
  auto* action = new QAction(QIcon(QString()), tr("Show Help"), this);
  connect(action, SIGNAL(triggered()), this, SLOT(OnContextHelp()));
  if (actionsMenu)
  {
    mWidget->setContextMenuPolicy(Qt::ActionsContextMenu);
    mWidget->addAction(action);
  }
  else
  {
    mWidget->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(mWidget, SIGNAL(customContextMenuRequested(QPoint)), this, SLOT(OnPopUpContextMenu(QPoint)));
    mMenu = new QMenu(mWidget);
    mMenu->addAction(action);
  }
}

kxString kxContextHelpQt::GetTopic() const
{
  kxString topic = mWidget->metaObject()->className();
  const kxString suffix = mTopicSource ? mTopicSource->GetContextHelpTopic() : kxString();
  if (!suffix.empty())
    topic += "_" + suffix;
  return topic;
}

kxContextHelpQt* kxContextHelpQt::Find(QWidget* widget)
{
  for (QWidget* at = widget; at; at = at->isWindow() ? nullptr : at->parentWidget())
    for (QAction* action : at->actions())
      if (auto* help = qobject_cast<kxContextHelpQt*>(action->parent()))
        return help;
  return nullptr;
}

bool kxContextHelpQt::HasPage() const
{
  const kxString topic = kxToLower(GetTopic());
  return (TopicLookup() && !TopicLookup()(topic).empty()) ||
         !kxEnvImplBase::FindHtmlFile(GetLocalPage(topic)).empty();
}

kxString kxContextHelpQt::GetLocalPage(const kxString& topic)
{
  return "html/manual/" + kxToLower(topic) + ".html";
}

void kxContextHelpQt::OnContextHelp()
{
  ShowHelpTopic(GetTopic());
}

void kxContextHelpQt::OnPopUpContextMenu(const QPoint& position)
{
  if (mMenu)
    mMenu->popup(mWidget->mapToGlobal(position));
}

void kxContextHelpQt::ShowHelpTopic(const kxString& topic)
{
  const kxString lowered = kxToLower(topic);
  cHelpTarget target;
  if (TopicLookup())
    target.mTarget = TopicLookup()(lowered);
  target.mKind = target.mTarget.empty() ? NothingFound : WebAddress;
  if (target.mKind == NothingFound)
    target = cHelpTarget{GetLocalPage(lowered), LocalDocument};
  OpenHelpTarget(target);
}

bool kxContextHelpQt::OpenHelpTarget(const cHelpTarget& target)
{
  bool opened = false;
  if (target.mKind == WebAddress)
  {
    // The table comes from the network: nothing but a web page may be
    // launched from it.
    const QUrl url(QString::fromStdString(target.mTarget), QUrl::TolerantMode);
    const QString scheme = url.scheme().toLower();
    opened = (scheme == "http" || scheme == "https") && QDesktopServices::openUrl(url);
    if (!opened)
      kxEnv::DisplayInformation("No program could show the help page. Open it in a web "
                                "browser:\n\n" +
                                  target.mTarget,
                                "Information");
  }
  else if (target.mKind == LocalDocument)
    opened = kxEnv::OpenHtmlFile(target.mTarget);
  else
    return false;
  if (!opened)
    kxEventLogger::LogEvent("ContextHelp_MissingTopic", kxEventLogger::EventCustom, target.mTarget);
  return opened;
}
