#pragma once

#include <functional>
#include <vector>

#include "kxQDialogQt.h"
#include "kxString.h"
#include "ui_kxTreePropertySheetQt.h"

class QTreeWidgetItem;

// The modal dialog that hosts preference pages: a tree of page titles on the
// left, the shown page under a bold title on the right, OK and Cancel below
// and an optional reset button on the pages "Advanced" and "System". It owns
// its pages and knows nothing of preferences; a page may raise the
// changes-pending flag for the opener. GUI thread only.
class kxTreePropertySheetQt : public kxQDialogQt, public Ui::kxTreePropertySheetQtClass
{
  Q_OBJECT

public:
  using cResetCallback = std::function<void()>;

  // `name` is the context-help topic suffix; an empty callback never shows
  // the reset button.
  kxTreePropertySheetQt(QWidget* parent, const kxString& name, cResetCallback resetCallback);
  ~kxTreePropertySheetQt() override;

  // A null or unknown parent page makes a top-level page; `select` shows it.
  void AddPage(QWidget* page, const kxString& title, bool select, QWidget* parentPage);
  // The first page, in the order added, whose tree text equals `title`.
  void SelectPageByTitle(const kxString& title);
  bool GetChangesPending() const;
  void SetChangesPending(bool pending);
  kxString GetContextHelpTopic() override;

signals:
  void SelectedPage(kxString title);

private slots:
  void on_mPrefTreeWidget_currentItemChanged(QTreeWidgetItem* current, QTreeWidgetItem* previous);
  void on_mResetRegistryPushButton_released();
  void SelectPage(kxString topTitle, kxString childTitle);

private:
  std::vector<QWidget*> mPages;
  std::vector<QTreeWidgetItem*> mItems;
  cResetCallback mResetCallback;
  kxString mName;
  bool mChangesPending = false;
};
