/*
 * Checks a splash window that shows a picture with an HTML text over it. The text comes from a
 * template whose lines are filtered by notice and patent groups and whose placeholders are filled
 * from the values passed to ShowMessage. Some tests read the HTML directly through LoadHtml, which
 * needs no visible window; others show the window and check its size, flags and links. Showing has
 * to be enabled first, as ShowMessage otherwise leaves the window hidden.
 */
#include <QScrollBar>
#include <QTextBrowser>
#include <QTextDocument>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDialogTestSupport.h"
#include "kxSplashScreenQt.h"
#include "kxStringTools.h"

namespace
{
using cGroups = kxSplashScreenQt::cNoticeGroups;
using cPatents = kxSplashScreenQt::cPatentGroups;

// Switches on a single group by its index; a negative index leaves them all off.
cGroups OnlyGroup(int group)
{
  cGroups groups{};
  if (group >= 0)
    groups[group] = true;
  return groups;
}

// The template's lines that name a library ("Using ...").
int CountNoticeLines(const kxString& html)
{
  // Counts lines and not occurrences, so a line naming two libraries counts once.
  int count = 0;
  for (const kxString& line : kxSplit(html, "\n"))
    count += line.find("Using ") != kxString::npos ? 1 : 0;
  return count;
}

class kxSplashScreenQtTest : public testing::Test
{
protected:
  kxSplashScreenQtTest() { kxInstallDialogTestEnvironment(); }
  // Members are built before the constructor body runs, so the splash already exists when the
  // environment is installed.
  kxSplashScreenQt mSplash{nullptr};
};

TEST_F(kxSplashScreenQtTest, AllGroupsOffLeaveTheHeaderAndTheLineOfHalfOnly)
{
  const kxString html = mSplash.LoadHtml(OnlyGroup(-1), cPatents{});
  EXPECT_THAT(html, testing::HasSubstr("Build 67164 for x64"));
  EXPECT_THAT(html, testing::HasSubstr("Copyright &copy; Tarnhold"));
  // The remaining line belongs to no group that can be switched off.
  EXPECT_EQ(CountNoticeLines(html), 1);
  EXPECT_THAT(html, testing::HasSubstr(">half<"));
  EXPECT_THAT(html, testing::Not(testing::HasSubstr("Patent")));
  EXPECT_THAT(html, testing::Not(testing::HasSubstr("End User License Agreement")));
}

TEST_F(kxSplashScreenQtTest, EveryGroupOnKeepsEveryNoticeAndTheLicenceLinkNeedsItsUrl)
{
  cGroups all;
  all.fill(true);
  const kxString html = mSplash.LoadHtml(all, cPatents{true, true});
  // Tied to the template: adding or removing a line with "Using " changes this number.
  EXPECT_EQ(CountNoticeLines(html), 42);
  EXPECT_THAT(html, testing::HasSubstr("Patent VX-1003"));
  // No licence URL was given, since ShowMessage has not run, so the link is left out even with all
  // groups on.
  EXPECT_THAT(html, testing::Not(testing::HasSubstr("End User License Agreement")));
}

TEST_F(kxSplashScreenQtTest, BoostGroupAloneKeepsBoostAndDropsOthers)
{
  const kxString html = mSplash.LoadHtml(OnlyGroup(11), cPatents{});
  EXPECT_THAT(html, testing::HasSubstr(">Boost<"));
  for (const char* gone : {">OpenSSL<", ">Qt<", ">zlib<", "Image Stitching"})
    EXPECT_THAT(html, testing::Not(testing::HasSubstr(gone))) << gone;
}

TEST_F(kxSplashScreenQtTest, ALineWithHeadingsOfTwoGroupsGoesWhenEitherIsOff)
{
  const kxString text = "a\n<a>Qt</a> and <a>Boost</a>\nb";
  // Only group 11 is on, so "Qt" is among the hidden headings, and it takes the shared line with
  // it although Boost is on.
  const auto hidden = kxSplashScreenQt::GetHiddenNoticeHeadings(OnlyGroup(11), cPatents{}, "x");
  EXPECT_EQ(kxSplashScreenQt::FilterHtml(text, hidden), "a\nb\n");
  // The filter ends each line it keeps with a newline, so even with nothing hidden the text gains
  // one at the end.
  EXPECT_EQ(kxSplashScreenQt::FilterHtml(text, {}), text + "\n");
}

TEST_F(kxSplashScreenQtTest, PlaceholdersAreFilledEverywhereAlsoInTheMailSubject)
{
  mSplash.SetShowEnabled(true);
  mSplash.ShowMessage(":/kxVoximaFileConverter/kxAboutVoximaFileConverter.png", "Prog", "1.2.3",
                      "https://w.example", "W", "mailto:m@example", "M", "file:///eula.pdf", nullptr,
                      OnlyGroup(-1), cPatents{});
  // ShowMessage keeps the names and links it was given, and this later call fills them in.
  const kxString html = mSplash.LoadHtml(OnlyGroup(-1), cPatents{});
  EXPECT_THAT(html, testing::HasSubstr("href=\"mailto:m@example?subject=Hello from Prog 1.2.3 "
                                       "Build 67164 for x64\""));
  EXPECT_THAT(html, testing::HasSubstr("href=\"file:///eula.pdf\""));
  EXPECT_THAT(html, testing::Not(testing::HasSubstr("%m")));
}

// The 953 x 540 picture shrinks to the 800 px wide offscreen screen.
TEST_F(kxSplashScreenQtTest, ShowsOnlyWhenEnabledAndTakesThePictureSizeWithinTheScreen)
{
  const auto show = [this] {
    mSplash.ShowMessage(":/kxVoximaFileConverter/kxSplashVoximaFileConverter.png", "P", "V", "", "", "",
                        "", "", nullptr, OnlyGroup(-1), cPatents{});
  };
  show();
  EXPECT_FALSE(mSplash.isVisible());
  mSplash.SetShowEnabled(true);
  show();
  EXPECT_TRUE(mSplash.isVisible());
  // The scale is 800/953, which turns the height of 540 into 453.
  EXPECT_EQ(mSplash.size(), QSize(800, 453));
  // At least as high as the picture leaves room for, and as high as its
  // lines need: the last one shows whole.
  QTextBrowser* text = mSplash.GetTextBrowser();
  // The top is measured from the lower edge of the scaled picture: 453 - 180 = 273.
  EXPECT_EQ(text->geometry().topLeft(), QPoint(11, 453 - 180));
  EXPECT_EQ(text->width(), 270);
  EXPECT_GE(text->height(), 104);
  EXPECT_LE(text->document()->size().height(), text->viewport()->height());
  EXPECT_EQ(text->verticalScrollBar()->maximum(), 0);
}

TEST_F(kxSplashScreenQtTest, ReparentingKeepsAFramelessPopupWindow)
{
  QWidget main;
  mSplash.SetShowEnabled(true);
  mSplash.setParent(&main, Qt::Popup | Qt::FramelessWindowHint);
  mSplash.ShowMessage(":/kxVoximaFileConverter/kxAboutVoximaFileConverter.png", "P", "V", "", "", "", "",
                      "", &main, OnlyGroup(-1), cPatents{});
  EXPECT_EQ(mSplash.parentWidget(), &main);
  EXPECT_TRUE(mSplash.isWindow());
  EXPECT_TRUE(mSplash.windowFlags().testFlag(Qt::FramelessWindowHint));
  EXPECT_EQ(mSplash.windowType(), Qt::Popup);
  // Detaches the splash before main is destroyed. A parent widget deletes its children, and the
  // splash is a member of the fixture, which destroys it itself.
  mSplash.setParent(nullptr);
}

TEST_F(kxSplashScreenQtTest, AClickedLinkOpensOnceThroughTheEnvironment)
{
  // Installs a fresh environment to get hold of its mock, so that the expectation sits on the one
  // in use when the link is followed.
  kxDialogTestEnvironment environment = kxInstallDialogTestEnvironment();
  EXPECT_CALL(environment.mUtils, OpenUrl(kxString("https://w.example/a"), testing::_)).Times(1);
  // Emits the signal directly, which needs neither a loaded text nor a mouse position.
  emit mSplash.GetTextBrowser()->anchorClicked(QUrl("https://w.example/a"));
}
} // namespace
