#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "kxDlgEditBoxQt.h"
#include "kxDlgSelectBoxQt.h"
#include "kxObserver.h"
#include "kxQtTestSupport.h"

namespace
{
class cCountingObserver : public kxObserver
{
public:
  int mUpdates = 0;
  void OnUpdate(kxSubject*) override { ++mUpdates; }
};

std::vector<kxDlgEditBox::cComboBoxItem> Items(int count)
{
  std::vector<kxDlgEditBox::cComboBoxItem> items;
  for (int i = 0; i < count; ++i)
    items.push_back({"item " + std::to_string(i), {{kxColorRGB{1, 0, 0}, {}}}});
  return items;
}

void PressOk(QWidget* modal)
{
  modal->findChild<QPushButton*>("mOkPushButton")->click();
}
} // namespace

TEST(kxDlgEditBoxQtTest, WithoutRowsTheGroupIsHiddenAndOkStillAccepts)
{
  kxDlgEditBoxQt box("Empty", 0, nullptr);
  EXPECT_TRUE(box.findChild<QGroupBox*>()->isHidden());
  kxAnswerNextModal(PressOk);
  EXPECT_TRUE(box.Exec());
}

TEST(kxDlgEditBoxQtTest, ReturnWalksDownTheLineEditsAndAcceptsFromTheLast)
{
  kxDlgEditBoxQt box("Values", 3, nullptr);
  box.SetComboBoxItems(2, Items(2));
  cCountingObserver observer;
  box.GetSubject().Attach(&observer);
  bool moved = false;
  kxAnswerNextModal([&](QWidget* modal) {
    auto edits = modal->findChildren<QLineEdit*>();
    QApplication::setActiveWindow(modal);
    edits[0]->setFocus();
    QTest::keyClick(edits[0], Qt::Key_Return);
    moved = edits[1]->hasFocus();
    QTest::keyClick(edits[1], Qt::Key_Return);
  });
  EXPECT_TRUE(box.Exec());
  EXPECT_TRUE(moved);
  EXPECT_EQ(2, observer.mUpdates);
}

TEST(kxDlgEditBoxQtTest, EditorsSwitchBetweenLineEditAndComboBox)
{
  kxDlgEditBoxQt box("Values", 1, nullptr);
  cCountingObserver observer;
  box.GetSubject().Attach(&observer);
  EXPECT_EQ(-1, box.GetComboBoxIndex(0));
  box.SetComboBoxItems(0, Items(1));
  EXPECT_EQ(1, observer.mUpdates);
  EXPECT_FALSE(box.findChild<QComboBox*>()->isEnabled());
  box.SetComboBoxItems(0, Items(2));
  EXPECT_TRUE(box.findChild<QComboBox*>()->isEnabled());
  EXPECT_EQ(0, box.GetComboBoxIndex(0));
  EXPECT_EQ("", box.GetText(0));
  box.SetText(0, "typed");
  EXPECT_EQ("typed", box.GetText(0));
  EXPECT_EQ(-1, box.GetComboBoxIndex(0));
}

TEST(kxDlgEditBoxQtTest, EchoModeOneIsPasswordAndAnyOtherIsNormal)
{
  kxDlgEditBoxQt box("Login", 1, nullptr);
  box.SetEchoMode(0, 1);
  EXPECT_EQ(1, box.GetEchoMode(0));
  box.SetEchoMode(0, 5);
  EXPECT_EQ(0, box.GetEchoMode(0));
  EXPECT_EQ(0, box.GetEchoMode(7));
  EXPECT_EQ("", box.GetLabel(7));
  EXPECT_EQ("Parameter 0", box.GetLabel(0));
}

TEST(kxDlgEditBoxQtTest, HelpTopicSuffixIsTheTitleWithUnderscores)
{
  kxDlgEditBoxQt box("Proxy Login", 1, nullptr);
  EXPECT_EQ("Proxy_Login", box.GetContextHelpTopic());
}

TEST(kxDlgSelectBoxQtTest, SelectionMatchesTheExactTextOnly)
{
  kxDlgSelectBoxQt box("Choose", nullptr);
  box.AddItem("Alpha");
  box.AddItem("Beta");
  box.SelectItem("Beta");
  EXPECT_EQ("Beta", box.GetSelectedItem());
  box.SelectItem("alpha");
  EXPECT_EQ("", box.GetSelectedItem());
}
