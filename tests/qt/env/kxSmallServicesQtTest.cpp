#include <QApplication>
#include <QDialog>
#include <QHostInfo>
#include <QLabel>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include "kxBusyDisplayImplQt.h"
#include "kxHostInfoQt.h"
#include "kxStandardPathsQt.h"

TEST(kxBusyDisplayImplQtTest, StartShowsTheTextInAFixedModalWindowAndStopHidesIt)
{
  kxBusyDisplayImplQt busy;
  busy.Start("Loading converter list");
  QDialog* shown = qobject_cast<QDialog*>(QApplication::activeModalWidget());
  ASSERT_NE(nullptr, shown);
  EXPECT_EQ(QSize(320, 160), shown->size());
  EXPECT_EQ("Loading converter list", shown->findChild<QLabel*>()->text().toStdString());
  busy.Stop();
  EXPECT_FALSE(shown->isVisible());
}

TEST(kxStandardPathsQtTest, LocationsEndWithASeparatorAndUnknownKindsMeanTheDesktop)
{
  kxStandardPathsQt paths;
  EXPECT_EQ(QStandardPaths::writableLocation(QStandardPaths::TempLocation).toStdString() + "/",
            paths.GetPath(kxStandardPaths::Temporary));
  EXPECT_EQ(paths.GetPath(kxStandardPaths::Desktop), paths.GetPath(11));
  EXPECT_EQ('/', paths.GetPath(kxStandardPaths::Documents).back());
}

TEST(kxHostInfoQtTest, HostNameIsTheToolkits)
{
  EXPECT_EQ(QHostInfo::localHostName().toStdString(), kxHostInfoQt().GetLocalHostName());
}
