#include <cstdlib>
#include <fstream>
#include <memory>
#include <ostream>

#include <QDir>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "kxContextHelpIDLookupTableAsync.h"
#include "kxCrashReporter.h"
#include "kxGuiTestSupport.h"
#include "kxPreferences.h"
#include "kxPreferencesApplication.h"
#include "kxSectionContainer.h"
#include "kxStoppableThreadQt.h"
#include "kxTestRowName.h"
#include "kxWebServiceHooks.h"

// The application object filled every hook before its self-registration
// check, and the first-run dialog it makes lets a decided start go on.
TEST(kxWebServiceConnectionTest, FillsEveryHookAtStartUp)
{
  EXPECT_TRUE(kxWebServiceHooks::CrashReportUploaderCreator());
  EXPECT_TRUE(kxWebServiceHooks::UsageDataUploaderCreator());
  EXPECT_TRUE(kxWebServiceHooks::HelpTopicLoadingStart());
  EXPECT_TRUE(kxWebServiceHooks::HelpTopicLoadingStop());
  ASSERT_TRUE(kxWebServiceHooks::HttpSessionFactoryRegistration());
  EXPECT_TRUE(kxWebServiceHooks::HttpSessionFactoryRegistration()());

  kxSectionContainer current;
  current.GetOrCreateSection("DataCollection").SetParameter("UsageDataEnabled", "false");
  auto view = std::make_shared<kxPreferences>(current, kxSectionContainer());
  std::unique_ptr<kxStartupDialog> dialog(kxNewStartupDialog(view, 0, nullptr));
  ASSERT_TRUE(dialog);
  EXPECT_TRUE(dialog->Run());
}

struct cConsentCase
{
  const char* mName;
  const char* mConsent;
  bool mReachesServer;
};

void PrintTo(const cConsentCase& row, std::ostream* out)
{
  *out << row.mName;
}

// A crash report waits and the service is a loopback port that records every
// connection: only an accepted consent may reach it.
class kxUploadConsentTest : public testing::TestWithParam<cConsentCase>
{
protected:
  void SetUp() override
  {
    // The help-topic loader of the start-up makes its own requests.
    kxContextHelpIDLookupTableAsync::Get(true);
    // Each connection is counted and closed at once, so that a request fails
    // fast instead of waiting for its time-out.
    QObject::connect(&mServer, &QTcpServer::newConnection, [this] {
      while (QTcpSocket* socket = mServer.nextPendingConnection())
      {
        ++mConnections;
        socket->abort();
        socket->deleteLater();
      }
    });
    ASSERT_TRUE(mServer.listen(QHostAddress::LocalHost));
    mHost = "127.0.0.1:" + std::to_string(mServer.serverPort());
    mPreviousHost = std::getenv("KX_WEB_SERVICE_HOST");
    setenv("KX_WEB_SERVICE_HOST", mHost.c_str(), 1);
    const std::string folder = kxCrashReporter::GetReportsDir();
    QDir().mkpath(QString::fromStdString(folder));
    mReport = folder + "/waiting.dmp";
    std::ofstream(mReport) << "report";
    mPreferences = kxPreferencesApplication::GetInstance()->GetSectionContainer();
    mPreviousConsent = mPreferences->GetParameter("DataCollection", "UsageDataEnabled");
    mPreferences->SetParameter("DataCollection", "UsageDataEnabled", GetParam().mConsent);
  }

  void TearDown() override
  {
    mPreferences->SetParameter("DataCollection", "UsageDataEnabled", mPreviousConsent);
    std::remove(mReport.c_str());
    setenv("KX_WEB_SERVICE_HOST", mPreviousHost.c_str(), 1);
  }

  QTcpServer mServer;
  int mConnections = 0;
  std::string mHost;
  std::string mPreviousHost;
  std::string mReport;
  kxSectionContainer* mPreferences = nullptr;
  std::string mPreviousConsent;
};

TEST_P(kxUploadConsentTest, ReachesTheServiceOnlyWithConsent)
{
  std::unique_ptr<kxStoppableThreadQt> thread(kxWebServiceHooks::CrashReportUploaderCreator()(nullptr));
  ASSERT_TRUE(thread);
  thread->start();
  // Without consent the pass ends at once; with it, the upload connects.
  const bool connected = kxWaitFor(
    [&] { return mConnections > 0 || (!GetParam().mReachesServer && thread->isFinished()); }, 20000);
  ASSERT_TRUE(connected);
  kxWaitFor([] { return false; }, 200);
  EXPECT_EQ(mConnections > 0, GetParam().mReachesServer);
  EXPECT_TRUE(thread->StopAndWait(20000));
}

INSTANTIATE_TEST_SUITE_P(Consents, kxUploadConsentTest,
                         testing::Values(cConsentCase{"Undecided", "", false},
                                         cConsentCase{"Declined", "false", false},
                                         cConsentCase{"Accepted", "true", true}),
                         kxTestRowName());
