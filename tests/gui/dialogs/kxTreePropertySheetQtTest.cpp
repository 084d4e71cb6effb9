/*
 * Exercises the tree sheet through its own widgets: pages are added, one is selected at adding or
 * later by title, and the tree item, the stacked page and the title label are checked against it.
 * Other tests drive the reset button, which depends on the page shown and on a callback, and the
 * flag for pending changes. The fixture installs the dialog environment before a test builds its
 * sheet, and the reset test takes its answers from that environment's mock.
 */
#include <QPointer>
#include <QTreeWidgetItem>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDialogTestSupport.h"
#include "kxTreePropertySheetQt.h"

namespace
{
class kxTreePropertySheetQtTest : public testing::Test
{
protected:
  kxTreePropertySheetQtTest() : mEnvironment(kxInstallDialogTestEnvironment()) {}

  // Adds the four preference pages, selecting the one titled `selected`.
  void AddPreferencePages(kxTreePropertySheetQt& sheet, const kxString& selected)
  {
    // The comparison with `selected` is case-sensitive, so a title in the wrong case adds all four
    // pages with none selected.
    for (const char* title : {"Settings", "File Conversion", "Bio-Formats", "Data Collection"})
    {
      // The sheet deletes its pages, so these are borrowed pointers, dangling once the test's
      // local sheet is gone.
      mPages.push_back(new QWidget());
      sheet.AddPage(mPages.back(), title, selected == title, nullptr);
    }
  }

  QString CurrentText(const kxTreePropertySheetQt& sheet) const
  {
    // With no current item the text is empty, so a lost selection fails as a mismatch instead of
    // crashing on null.
    return sheet.mPrefTreeWidget->currentItem() ? sheet.mPrefTreeWidget->currentItem()->text(0)
                                                : QString();
  }

  kxDialogTestEnvironment mEnvironment;
  std::vector<QWidget*> mPages;
};

TEST_F(kxTreePropertySheetQtTest, TheRequestedPageIsShownUnderItsTitle)
{
  kxTreePropertySheetQt sheet(nullptr, "Preferences", {});
  AddPreferencePages(sheet, "Bio-Formats");
  EXPECT_EQ(sheet.mPrefTreeWidget->topLevelItemCount(), 4);
  EXPECT_EQ(CurrentText(sheet), "Bio-Formats");
  EXPECT_EQ(sheet.mPrefStackedWidget->currentWidget(), mPages[2]);
  EXPECT_EQ(sheet.mPrefTitleLabel->text(), "Bio-Formats");
  EXPECT_EQ(sheet.GetContextHelpTopic(), "Preferences");
  EXPECT_FALSE(sheet.windowFlags().testFlag(Qt::WindowContextHelpButtonHint));
}

TEST_F(kxTreePropertySheetQtTest, ALowerCaseTitleSelectsNothingOnAdding)
{
  kxTreePropertySheetQt sheet(nullptr, "Preferences", {});
  AddPreferencePages(sheet, "bio-formats");
  EXPECT_EQ(sheet.mPrefTreeWidget->currentItem(), nullptr);
  // "TextLabel" is the text Qt Designer gives a new label; finding it here shows that no page
  // title was set.
  EXPECT_EQ(sheet.mPrefTitleLabel->text(), "TextLabel");
}

TEST_F(kxTreePropertySheetQtTest, ChildPagesHangUnderTheirParentAndAreSelectedThemselves)
{
  kxTreePropertySheetQt sheet(nullptr, "Sheet", {});
  auto* parent = new QWidget();
  auto* child = new QWidget();
  auto* orphan = new QWidget();
  // It is not added to the sheet, so as a parent it is unknown, and "Other" lands at the top level
  // beside "General".
  QWidget stranger;
  sheet.AddPage(parent, "General", false, nullptr);
  sheet.AddPage(child, "Details", true, parent);
  sheet.AddPage(orphan, "Other", false, &stranger);
  QTreeWidgetItem* general = sheet.mPrefTreeWidget->topLevelItem(0);
  ASSERT_EQ(general->childCount(), 1);
  EXPECT_TRUE(general->isExpanded());
  EXPECT_EQ(sheet.mPrefTreeWidget->currentItem(), general->child(0));
  EXPECT_EQ(sheet.mPrefStackedWidget->currentWidget(), child);
  EXPECT_EQ(sheet.mPrefTreeWidget->topLevelItemCount(), 2);
}

TEST_F(kxTreePropertySheetQtTest, SelectingByUnknownTitlesFallsBackInOrder)
{
  kxTreePropertySheetQt sheet(nullptr, "Sheet", {});
  auto* parent = new QWidget();
  sheet.AddPage(parent, "General", false, nullptr);
  sheet.AddPage(new QWidget(), "Details", false, parent);
  sheet.AddPage(new QWidget(), "Other", false, nullptr);

  // The slot is called by name, so a mismatch in name or argument types would compile and do
  // nothing. The text checks after each call would notice it.
  QMetaObject::invokeMethod(&sheet, "SelectPage", Q_ARG(kxString, "Nowhere"), Q_ARG(kxString, ""));
  EXPECT_EQ(CurrentText(sheet), "Details");
  QMetaObject::invokeMethod(&sheet, "SelectPage", Q_ARG(kxString, "General"), Q_ARG(kxString, "Missing"));
  EXPECT_EQ(CurrentText(sheet), "General");
  sheet.SelectPageByTitle("Other");
  EXPECT_EQ(CurrentText(sheet), "Other");
}

TEST_F(kxTreePropertySheetQtTest, TheResetButtonShowsOnlyOnAdvancedAndSystemWithACallback)
{
  kxTreePropertySheetQt without(nullptr, "Sheet", {});
  without.AddPage(new QWidget(), "Advanced", true, nullptr);
  // The sheet is not shown here, and isVisible() would be false for its children regardless;
  // isHidden() tells whether the button itself was hidden.
  EXPECT_TRUE(without.mResetRegistryPushButton->isHidden());

  kxTreePropertySheetQt with(nullptr, "Sheet", [] {});
  for (const char* title : {"Advanced", "General", "System"})
    with.AddPage(new QWidget(), title, false, nullptr);
  // "General" stands between the other two, so the button has to disappear and come back.
  for (const auto& [title, shown] :
       std::vector<std::pair<kxString, bool>>{{"Advanced", true}, {"General", false}, {"System", true}})
  {
    with.SelectPageByTitle(title);
    EXPECT_EQ(!with.mResetRegistryPushButton->isHidden(), shown) << title;
  }
}

TEST_F(kxTreePropertySheetQtTest, ResetAsksFirstAndYesEndsTheSheetRejected)
{
  int resets = 0;
  kxTreePropertySheetQt sheet(nullptr, "Sheet", [&resets] { ++resets; });
  sheet.AddPage(new QWidget(), "System", true, nullptr);
  const kxString question =
    "You are about to reset the preferences to factory defaults.\nFor changes to take effect, "
    "you will need to restart Voxima.\n\nDo you really want to reset?";
  // The two answers are used in order, No and then Yes, and a third question would fail the test.
  EXPECT_CALL(mEnvironment.mEnv, DisplayQuestion(question, kxString("Question")))
    .WillOnce(testing::Return(false))
    .WillOnce(testing::Return(true));
  bool stillOpen = false;
  // This has to be set up before exec(), which blocks in its own event loop until the sheet ends.
  kxAnswerNextModal([&](QWidget*) {
    emit sheet.mResetRegistryPushButton->released();
    stillOpen = sheet.isVisible() && resets == 0;
    emit sheet.mResetRegistryPushButton->released();
  });
  EXPECT_EQ(sheet.exec(), QDialog::Rejected);
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(resets, 1);
}

TEST_F(kxTreePropertySheetQtTest, ChangesPendingIsRaisedByPagesAndPagesDieWithTheSheet)
{
  // QPointer turns null when its widget is destroyed, which makes the page's end visible after the
  // sheet's scope closes.
  QPointer<QWidget> page = new QWidget();
  {
    kxTreePropertySheetQt sheet(nullptr, "Sheet", {});
    sheet.AddPage(page, "Page", true, nullptr);
    EXPECT_FALSE(sheet.GetChangesPending());
    sheet.SetChangesPending(true);
    EXPECT_TRUE(sheet.GetChangesPending());
  }
  EXPECT_TRUE(page.isNull());
}
} // namespace
