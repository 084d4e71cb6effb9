#include <QAction>
#include <QDesktopServices>
#include <QUrl>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxContextHelpQt.h"
#include "kxEnv.h"
#include "kxMockEnv.h"
#include "kxQDialogQt.h"
#include "kxQtTestSupport.h"

namespace
{
// Stands in for the desktop's browser.
class cBrowser : public QObject
{
  Q_OBJECT

public:
  QList<QUrl> mOpened;

public slots:
  void Open(const QUrl& url) { mOpened << url; }
};

class kxNamedDialogQt : public kxQDialogQt
{
  Q_OBJECT

public:
  kxNamedDialogQt() : kxQDialogQt(nullptr) {}
  kxString mSuffix;
  kxString GetContextHelpTopic() override { return mSuffix; }
};

// A dialog whose help goes to a recording browser or to the mock
// environment's local pages.
class kxContextHelpQtTest : public testing::Test
{
protected:
  kxContextHelpQtTest()
  {
    QDesktopServices::setUrlHandler("https", &mBrowser, "Open");
    QDesktopServices::setUrlHandler("http", &mBrowser, "Open");
    QDesktopServices::setUrlHandler("file", &mBrowser, "Open");
  }
  ~kxContextHelpQtTest() override
  {
    for (const char* scheme : {"https", "http", "file"})
      QDesktopServices::unsetUrlHandler(scheme);
    kxContextHelpQt::SetTopicLookup(nullptr);
  }

  static testing::NiceMock<kxMockEnvImpl>& Env() { return kxInstallQtTestEnvironment(); }

  cBrowser mBrowser;
  kxNamedDialogQt mDialog;
};
} // namespace

TEST_F(kxContextHelpQtTest, WithoutATableTheLocalPageOfTheLowerCasedTopicOpens)
{
  mDialog.mSuffix = "Page_Ä";
  EXPECT_CALL(Env(), OpenHtmlFile("html/manual/kxnameddialogqt_page_Ä.html"))
    .WillOnce(testing::Return(true));
  mDialog.ShowContextHelp();
}

TEST_F(kxContextHelpQtTest, WithoutASuffixTheClassNameAloneIsTheTopic)
{
  EXPECT_CALL(Env(), OpenHtmlFile("html/manual/kxnameddialogqt.html")).WillOnce(testing::Return(false));
  mDialog.ShowContextHelp();
}

TEST_F(kxContextHelpQtTest, ATopicInTheTableOpensItsWebAddressOnly)
{
  kxContextHelpQt::SetTopicLookup([](const kxString& topic) {
    return topic == "kxnameddialogqt" ? kxString("https://help.example/page") : kxString();
  });
  EXPECT_CALL(Env(), OpenHtmlFile(testing::_)).Times(0);
  mDialog.ShowContextHelp();
  ASSERT_EQ(1, mBrowser.mOpened.size());
  EXPECT_EQ("https://help.example/page", mBrowser.mOpened.front().toString().toStdString());
}

struct kxAddressRow
{
  const char* mAddress;
  bool mOpened;
  friend void PrintTo(const kxAddressRow& row, std::ostream* os) { *os << row.mOpened; }
};

class kxHelpAddressTest : public kxContextHelpQtTest, public testing::WithParamInterface<kxAddressRow>
{
};

TEST_P(kxHelpAddressTest, OnlyWebAddressesFromTheTableAreOpened)
{
  kxEventLogReader log;
  kxContextHelpQt helper(&mDialog, &mDialog, true);
  EXPECT_EQ(GetParam().mOpened,
            helper.OpenHelpTarget({GetParam().mAddress, kxContextHelpQt::WebAddress}));
  EXPECT_EQ(GetParam().mOpened ? 1 : 0, mBrowser.mOpened.size());
  const std::string missing =
    "\"ContextHelp_MissingTopic\"\t\"" + std::string(GetParam().mAddress) + "\"";
  EXPECT_EQ(!GetParam().mOpened, log.Read().find(missing) != std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Schemes, kxHelpAddressTest,
                         testing::Values(kxAddressRow{"https://help.example/a", true},
                                         kxAddressRow{"HTTP://help.example/a", true},
                                         kxAddressRow{"file:///etc/passwd", false},
                                         kxAddressRow{"javascript:alert(1)", false},
                                         kxAddressRow{"no address", false}));

TEST_F(kxContextHelpQtTest, DialogBaseAddsACloseButtonAndOneShowHelpEntry)
{
  EXPECT_TRUE(mDialog.windowFlags() & Qt::WindowCloseButtonHint);
  ASSERT_EQ(1, mDialog.actions().size());
  EXPECT_EQ("Show Help", mDialog.actions().front()->text().toStdString());
  EXPECT_EQ(Qt::ActionsContextMenu, mDialog.contextMenuPolicy());
}

#include "kxContextHelpQtTest.moc"
