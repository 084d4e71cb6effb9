#include "kxContextHelpQt.h"

#include <QAction>
#include <QDesktopServices>
#include <QIcon>
#include <QMenu>
#include <QUrl>
#include <QWidget>

#include "kxContextHelpInterface.h"
#include "kxEnv.h"
#include "kxEventLogger.h"
#include "kxStringTools.h"

namespace
{
kxContextHelpQt::cTopicLookup& TopicLookup()
{
  static kxContextHelpQt::cTopicLookup lookup;
  return lookup;
}
} // namespace

void kxContextHelpQt::SetTopicLookup(cTopicLookup lookup)
{
  TopicLookup() = std::move(lookup);
}

kxContextHelpQt::kxContextHelpQt(QWidget* widget, kxContextHelpInterface* topicSource,
                                 bool actionsMenu)
  : mWidget(widget), mTopicSource(topicSource)
{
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
    connect(mWidget, SIGNAL(customContextMenuRequested(QPoint)), this,
            SLOT(OnPopUpContextMenu(QPoint)));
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
  }
  else if (target.mKind == LocalDocument)
    opened = kxEnv::OpenHtmlFile(target.mTarget);
  else
    return false;
  if (!opened)
    kxEventLogger::LogEvent("ContextHelp_MissingTopic", kxEventLogger::EventCustom, target.mTarget);
  return opened;
}
