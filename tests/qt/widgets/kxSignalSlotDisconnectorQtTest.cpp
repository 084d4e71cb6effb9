/*
 * Checks that kxSignalSlotDisconnectorQt cuts connections while it lives and restores them when
 * its scope ends, either for a whole form or for one named connection. Click counters in the form
 * show which slots ran: clicks inside the guard's scope test the cut, and clicks after it test the
 * restoring.
 */
#include <QPushButton>
#include <QWidget>

#include <gtest/gtest.h>

#include "kxException.h"
#include "kxSignalSlotDisconnectorQt.h"

namespace
{
// A form whose slots are connected by name, one of them to a child whose
// name holds "_".
class cForm : public QWidget
{
  Q_OBJECT

public:
  cForm()
  {
    // The object names must be set before connectSlotsByName, which matches them against slots
    // named on_<object>_<signal>.
    mButton->setObjectName("mButton");
    mOther->setObjectName("mOther");
    mUnderscored->setObjectName("m_x");
    QMetaObject::connectSlotsByName(this);
  }

  QPushButton* mButton = new QPushButton(this);
  QPushButton* mOther = new QPushButton(this);
  QPushButton* mUnderscored = new QPushButton(this);
  int mButtonClicks = 0;
  int mOtherClicks = 0;
  int mUnderscoredClicks = 0;

private slots:
  void on_mButton_clicked() { ++mButtonClicks; }
  void on_mOther_clicked() { ++mOtherClicks; }
  void on_m_x_clicked() { ++mUnderscoredClicks; }
};
} // namespace

TEST(kxSignalSlotDisconnectorQtTest, WholeFormGuardSilencesByNameSlotsAndRestoresEachOnce)
{
  cForm form;
  {
    kxSignalSlotDisconnectorQt guard(&form);
    form.mButton->click();
    // This click still counts: the whole-form guard leaves the connection of a child with "_" in
    // its name in place.
    form.mUnderscored->click();
  }
  EXPECT_EQ(0, form.mButtonClicks);
  EXPECT_EQ(1, form.mUnderscoredClicks);
  // One more click on each button shows single connections: 0 + 1 = 1 and 1 + 1 = 2. A connection
  // restored twice would count 2 for mButton.
  form.mButton->click();
  form.mUnderscored->click();
  EXPECT_EQ(1, form.mButtonClicks);
  EXPECT_EQ(2, form.mUnderscoredClicks);
}

TEST(kxSignalSlotDisconnectorQtTest, AConnectionCutBeforeTheGuardStaysCut)
{
  cForm form;
  QObject::disconnect(form.mOther, SIGNAL(clicked()), &form, SLOT(on_mOther_clicked()));
  {
    // The guard may restore only what it cut itself, so mOther stays silent afterwards while
    // mButton works again.
    kxSignalSlotDisconnectorQt guard(&form);
  }
  form.mOther->click();
  form.mButton->click();
  EXPECT_EQ(0, form.mOtherClicks);
  EXPECT_EQ(1, form.mButtonClicks);
}

TEST(kxSignalSlotDisconnectorQtTest, OneConnectionGuardCutsAndRestoresThatConnection)
{
  cForm form;
  {
    kxSignalSlotDisconnectorQt guard(form.mButton, SIGNAL(clicked()), &form, SLOT(on_mButton_clicked()));
    form.mButton->click();
    // Outside this guard's one connection, so it counts at once.
    form.mOther->click();
  }
  form.mButton->click();
  EXPECT_EQ(1, form.mButtonClicks);
  EXPECT_EQ(1, form.mOtherClicks);
}

TEST(kxSignalSlotDisconnectorQtTest, OneConnectionGuardThrowsForAMissingConnection)
{
  cForm form;
  form.setObjectName("kxForm");
  try
  {
    // Both objects and the slot exist, but pressed() was never connected to it, so there is
    // nothing to cut.
    kxSignalSlotDisconnectorQt guard(form.mOther, SIGNAL(pressed()), &form, SLOT(on_mButton_clicked()));
    FAIL() << "no exception";
  }
  catch (const kxException& exception)
  {
    // The digits come from Qt's macros: SIGNAL puts a 2 before the signature and SLOT a 1.
    EXPECT_EQ("kxSignalSlotDisconnectorQt::kxSignalSlotDisconnectorQt - Could not disconnect: "
              "mOther::2pressed() -> kxForm::1on_mButton_clicked()",
              exception.GetDescription());
  }
}

#include "kxSignalSlotDisconnectorQtTest.moc"
