#include "kxTreePropertySheetQt.h"

#include <algorithm>

#include <QTreeWidgetItem>

#include "kxEnv.h"

kxTreePropertySheetQt::kxTreePropertySheetQt(QWidget* parent, const kxString& name,
                                             cResetCallback resetCallback)
  : kxQDialogQt(parent, Qt::WindowTitleHint), mResetCallback(std::move(resetCallback)), mName(name)
{
  setupUi(this);
  setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
  mPrefTreeWidget->setColumnCount(1);
  mPrefStackedWidget->setCurrentIndex(0);
  mPrefTreeWidget->setCurrentItem(mPrefTreeWidget->topLevelItem(0));
  mResetRegistryPushButton->hide();
}

kxTreePropertySheetQt::~kxTreePropertySheetQt()
{
  for (QWidget* page : mPages)
    delete page;
}

void kxTreePropertySheetQt::AddPage(QWidget* page, const kxString& title, bool select,
                                    QWidget* parentPage)
{
  kxString topTitle = title;
  kxString childTitle;
  QTreeWidgetItem* item = nullptr;
  const auto parentAt = parentPage ? std::find(mPages.begin(), mPages.end(), parentPage) : mPages.end();
  if (parentAt != mPages.end())
  {
    QTreeWidgetItem* parentItem = mItems[parentAt - mPages.begin()];
    item = new QTreeWidgetItem(parentItem);
    parentItem->setExpanded(true);
    topTitle = parentItem->text(0).toStdString();
    childTitle = title;
  }
  else
  {
    item = new QTreeWidgetItem(mPrefTreeWidget);
  }
  item->setText(0, tr(title.c_str()));
  mPrefStackedWidget->addWidget(page);
  mPages.push_back(page);
  mItems.push_back(item);
  if (select)
    SelectPage(topTitle, childTitle);
}

void kxTreePropertySheetQt::SelectPage(kxString topTitle, kxString childTitle)
{
  const QList<QTreeWidgetItem*> found =
    mPrefTreeWidget->findItems(QString::fromStdString(topTitle), Qt::MatchExactly, 0);
  if (found.isEmpty())
  {
    QTreeWidgetItem* first = mPrefTreeWidget->topLevelItem(0);
    if (first)
      mPrefTreeWidget->setCurrentItem(first->childCount() > 0 ? first->child(0) : first);
    return;
  }
  QTreeWidgetItem* top = found.first();
  for (int i = 0; i < top->childCount(); ++i)
    if (top->child(i)->text(0).toStdString() == childTitle)
    {
      mPrefTreeWidget->setCurrentItem(top->child(i));
      return;
    }
  mPrefTreeWidget->setCurrentItem(top);
}

void kxTreePropertySheetQt::SelectPageByTitle(const kxString& title)
{
  const QString text = QString::fromStdString(title);
  for (QTreeWidgetItem* item : mItems)
    if (item->text(0) == text)
    {
      mPrefTreeWidget->setCurrentItem(item);
      return;
    }
}

bool kxTreePropertySheetQt::GetChangesPending() const
{
  return mChangesPending;
}

void kxTreePropertySheetQt::SetChangesPending(bool pending)
{
  mChangesPending = pending;
}

kxString kxTreePropertySheetQt::GetContextHelpTopic()
{
  return mName;
}

void kxTreePropertySheetQt::on_mPrefTreeWidget_currentItemChanged(QTreeWidgetItem* current,
                                                                  QTreeWidgetItem* previous)
{
  QTreeWidgetItem* item = current ? current : previous;
  const auto at = std::find(mItems.begin(), mItems.end(), item);
  bool showReset = false;
  if (item && at != mItems.end())
  {
    mPrefStackedWidget->setCurrentIndex(static_cast<int>(at - mItems.begin()));
    const QString title = item->text(0);
    mPrefTitleLabel->setText(title);
    emit SelectedPage(title.toStdString());
    showReset = mResetCallback && (title == "Advanced" || title == "System");
  }
  mResetRegistryPushButton->setVisible(showReset);
}

void kxTreePropertySheetQt::on_mResetRegistryPushButton_released()
{
  if (!mResetCallback)
    return;
  const kxString question =
    "You are about to reset the preferences to factory defaults.\nFor changes to take effect, "
    "you will need to restart Voxima.";
  if (!kxEnv::DisplayQuestion(question + "\n\nDo you really want to reset?", "Question"))
    return;
  mResetCallback();
  close();
}
