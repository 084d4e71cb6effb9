#include <chrono>
#include <cstdlib>

#include <gmock/gmock.h>

#include <QTcpServer>

#include "kxHttpRequestKeyValues.h"
#include "kxTestRowName.h"
#include "kxWebTestFixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Pair;
using testing::StartsWith;

namespace
{
struct cParseRow
{
  const char* mName;
  kxString mBody;
  kxKeyValueMap mExpected;
};

class kxParseKeyValueLinesTest : public testing::TestWithParam<cParseRow>
{
};

TEST_P(kxParseKeyValueLinesTest, ReadsLines)
{
  EXPECT_EQ(kxParseKeyValueLines(GetParam().mBody), GetParam().mExpected);
}

INSTANTIATE_TEST_SUITE_P(
  Rows, kxParseKeyValueLinesTest,
  testing::Values(
    cParseRow{"MixedLines", "a=1\nb = 2\r\n\nc\n=x\na=3", {{"", "x"}, {"a", "3"}, {"b", "2"}}},
    cParseRow{"FurtherEqualSignsStayInValue", "k=v=w", {{"k", "v=w"}}},
    cParseRow{"TabsAndBlanksTrimmed", "\t key \t=\t value \r", {{"key", "value"}}},
    cParseRow{"EmptyBody", "", {}}, cParseRow{"NoEqualSign", "just text\nmore", {}}),
  kxTestRowName());

class kxHttpRequestKeyValuesTest : public kxWebTest
{
};

TEST_F(kxHttpRequestKeyValuesTest, ReadsTheAnswerOfTheService)
{
  mService->Reset({{"/answer", {"a=1\nb = 2\r\n\nc\n=x\na=3"}}});
  EXPECT_THAT(kxHttpRequestKeyValues(Url("/answer?version=10.2")),
              ElementsAre(Pair("", "x"), Pair("a", "3"), Pair("b", "2")));
  EXPECT_THAT(LoggedPaths(), ElementsAre("/answer?version=10.2"));
}

TEST_F(kxHttpRequestKeyValuesTest, EmptyAnswerIsAnEmptyMapNotAnError)
{
  mService->Reset({{"/empty", {""}}});
  EXPECT_TRUE(kxHttpRequestKeyValues(Url("/empty")).empty());
}

TEST_F(kxHttpRequestKeyValuesTest, HttpErrorStatusIsANetworkError)
{
  const kxKeyValueMap map = kxHttpRequestKeyValues(Url("/missing"));
  ASSERT_EQ(map.size(), 1u);
  EXPECT_THAT(map.at("networkerror"), StartsWith("Network error 203: "));
}

TEST_F(kxHttpRequestKeyValuesTest, RefusedPortIsANetworkError)
{
  QTcpServer probe;
  ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
  const quint16 port = probe.serverPort();
  probe.close();
  const kxKeyValueMap map = kxHttpRequestKeyValues("https://127.0.0.1:" + std::to_string(port) + "/x");
  ASSERT_EQ(map.size(), 1u);
  EXPECT_THAT(map.at("networkerror"), StartsWith("Network error 1: "));
  EXPECT_THAT(map.at("networkerror"), testing::EndsWith("."));
}

TEST_F(kxHttpRequestKeyValuesTest, SilentServerEndsAfterTheTimeout)
{
  SetPreference("Settings", "InternetTimeout", "0.5");
  const auto start = std::chrono::steady_clock::now();
  const kxKeyValueMap map =
    kxHttpRequestKeyValues("https://127.0.0.1:" + std::to_string(mService->GetSilentPort()) + "/");
  const auto elapsed = std::chrono::steady_clock::now() - start;
  ASSERT_EQ(map.count("networkerror"), 1u);
  EXPECT_THAT(map.at("networkerror"), StartsWith("Network error 5: "));
  EXPECT_GE(elapsed, std::chrono::milliseconds(450));
  EXPECT_LT(elapsed, std::chrono::seconds(5));
}

TEST_F(kxHttpRequestKeyValuesTest, EmptyTimeoutPreferenceGetsTheDefaultWritten)
{
  SetPreference("Settings", "InternetTimeout", "");
  kxHttpRequestKeyValues(Url("/notice/consent"));
  EXPECT_EQ(GetPreference("Settings", "InternetTimeout"), "60.000");
}

TEST_F(kxHttpRequestKeyValuesTest, ManualProxyCarriesTheRequest)
{
  mStore->Set(kxSettingsStoreFake::User, "Proxy",
              {{"HttpProxyServer/Name", "127.0.0.1"},
               {"HttpProxyServer/Port", std::to_string(mService->GetProxyPort())}});
  EXPECT_EQ(kxHttpRequestKeyValues(Url("/notice/consent")).at("result"), "OK");
  EXPECT_THAT(mService->GetProxyLog(), ElementsAre(StartsWith("CONNECT " + mService->GetHost())));
  // Both scopes hold the values afterwards.
  EXPECT_EQ(mStore->Get(kxSettingsStoreFake::System, "Proxy").at("HttpProxyServer/Port"),
            std::to_string(mService->GetProxyPort()));
}

TEST_F(kxHttpRequestKeyValuesTest, SystemProxyFromTheEnvironmentCarriesTheRequest)
{
  const kxString proxy = "http://127.0.0.1:" + std::to_string(mService->GetProxyPort());
  setenv("https_proxy", proxy.c_str(), 1);
  const kxKeyValueMap map = kxHttpRequestKeyValues(Url("/notice/consent"));
  unsetenv("https_proxy");
  EXPECT_EQ(map.count("result"), 1u);
  EXPECT_THAT(mService->GetProxyLog(), ElementsAre(StartsWith("CONNECT " + mService->GetHost())));
}

TEST_F(kxHttpRequestKeyValuesTest, HostWithoutPortMeansTheSystemProxy)
{
  mStore->Set(kxSettingsStoreFake::User, "Proxy", {{"HttpProxyServer/Name", "127.0.0.1"}});
  EXPECT_EQ(kxHttpRequestKeyValues(Url("/notice/consent")).at("result"), "OK");
  EXPECT_TRUE(mService->GetProxyLog().empty());
  EXPECT_EQ(mStore->Get(kxSettingsStoreFake::User, "Proxy").at("HttpProxyServer/Port"), "");
}
} // namespace
