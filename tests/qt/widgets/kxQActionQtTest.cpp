/*
 * Triggers kxQActionQt actions and searches the event log for the quoted path each one leaves: an
 * ancestor's name, the class and the action's text. The tests differ in the ancestors they offer,
 * and each creates its log reader before the first trigger.
 */
#include <QWidget>

#include <gtest/gtest.h>

#include "kxQActionQt.h"
#include "kxQtTestSupport.h"

namespace
{
// A receiver of the action's own connection.
class cReceiver : public QWidget
{
  Q_OBJECT

public:
  int mTriggered = 0;

public slots:
  void OnTriggered() { ++mTriggered; }
};
} // namespace

TEST(kxQActionQtTest, EveryTriggerIsLoggedUnderTheNearestKxAncestor)
{
  kxEventLogReader log;
  QWidget window;
  window.setObjectName("kxMainWindowQt");
  cReceiver receiver;
  // The receiver is declared after the window, so it is destroyed first and leaves its parent,
  // which would otherwise delete an object on the stack.
  receiver.setParent(&window);
  receiver.setObjectName("mPanel");
  kxQActionQt* action = kxCreateQAction("Copy Version", SLOT(OnTriggered()), &receiver, "",
                                        "Ctrl+Shift+J", "", "", false, Qt::AutoConnection);
  action->trigger();
  action->trigger();
  EXPECT_EQ(2, receiver.mTriggered);
  EXPECT_EQ(QKeySequence("Ctrl+Shift+J"), action->shortcut());
  const std::string line = "QAction\t\"kxMainWindowQt::kxQActionQt::Copy Version\"\t\"\"";
  const std::string text = log.Read();
  const auto first = text.find(line);
  ASSERT_NE(std::string::npos, first);
  // Searching from first + 1 finds only a second line, so logging just one of the two triggers
  // fails.
  EXPECT_NE(std::string::npos, text.find(line, first + 1));
}

TEST(kxQActionQtTest, ActionWithoutParentOrNameLogsUnnamedParts)
{
  kxEventLogReader log;
  kxQActionQt action(nullptr);
  action.trigger();
  EXPECT_NE(std::string::npos, log.Read().find("\"Unnamed::kxQActionQt::Unnamed\""));
}

TEST(kxQActionQtTest, WithoutKxAncestorTheTopmostNameIsUsed)
{
  kxEventLogReader log;
  QObject top;
  top.setObjectName("Top");
  // Neither name begins with "kx". The nearest would give "Middle", but "Top" is expected.
  QObject middle(&top);
  middle.setObjectName("Middle");
  kxQActionQt action("Act", &middle);
  action.trigger();
  EXPECT_NE(std::string::npos, log.Read().find("\"Top::kxQActionQt::Act\""));
}

#include "kxQActionQtTest.moc"
