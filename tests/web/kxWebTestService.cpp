#include "kxWebTestService.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include <QCoreApplication>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSslCertificate>
#include <QSslConfiguration>

#include "kxProcessRunner.h"
#include "kxTestSandbox.h"

namespace
{
std::shared_ptr<std::atomic<bool>> gCancel = std::make_shared<std::atomic<bool>>(false);
std::thread gThread;

std::vector<QJsonObject> ReadLines(const kxString& path)
{
  std::vector<QJsonObject> lines;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line))
    if (!line.empty())
      lines.push_back(QJsonDocument::fromJson(QByteArray::fromStdString(line)).object());
  return lines;
}
} // namespace

kxWebTestService& kxWebTestService::Get()
{
  static kxWebTestService* service = [] {
    auto* made = new kxWebTestService();
    made->Start();
    return made;
  }();
  return *service;
}

void kxWebTestService::Start()
{
  mFolder = kxTestSandbox::MakeFolder("webservice");
  struct cStart
  {
    std::mutex mutex;
    std::condition_variable ready;
    kxString line;
    bool ended = false;
  };
  auto start = std::make_shared<cStart>();
  kxProcessRunner::cRequest request;
  request.mProgram = "/usr/bin/python3";
  request.mArguments = {KX_WEB_TEST_SERVER, mFolder};
  request.mCancel = gCancel;
  request.mTerminateGrace = std::chrono::milliseconds(200);
  request.mOnOutputLine = [start](const kxString& line) {
    if (line.rfind("READY", 0) != 0)
      return;
    std::lock_guard<std::mutex> lock(start->mutex);
    start->line = line;
    start->ready.notify_all();
  };
  gThread = std::thread([request, start] {
    kxProcessRunner::Run(request);
    std::lock_guard<std::mutex> lock(start->mutex);
    start->ended = true;
    start->ready.notify_all();
  });
  kxString readyLine;
  {
    std::unique_lock<std::mutex> lock(start->mutex);
    start->ready.wait_for(lock, std::chrono::seconds(30),
                          [&] { return !start->line.empty() || start->ended; });
    readyLine = start->line;
  }
  if (readyLine.empty())
  {
    std::fprintf(stderr, "The loopback web service did not start.\n");
    std::abort();
  }
  std::istringstream words(readyLine.substr(5));
  words >> mPort >> mProxyPort >> mSilentPort;

  QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
  configuration.addCaCertificates(QSslCertificate::fromPath(QString::fromStdString(mFolder + "ca.pem")));
  QSslConfiguration::setDefaultConfiguration(configuration);
  const kxString host = GetHost();
  setenv("KX_WEB_SERVICE_HOST", host.c_str(), 1);
  Reset({});
}

void kxWebTestService::Shutdown()
{
  gCancel->store(true);
  if (gThread.joinable())
    gThread.join();
}

kxString kxWebTestService::GetHost() const
{
  return "localhost:" + std::to_string(mPort);
}

void kxWebTestService::Reset(const std::map<kxString, cRoute>& routes)
{
  QJsonObject object;
  for (const auto& route : routes)
    object[QString::fromStdString(route.first)] =
      QJsonObject{{"body", QString::fromStdString(route.second.body)}, {"stall", route.second.stall}};
  QFile file(QString::fromStdString(mFolder + "routes.json"));
  file.open(QIODevice::WriteOnly | QIODevice::Truncate);
  file.write(QJsonDocument(object).toJson());
  file.close();
  std::remove((mFolder + "log.jsonl").c_str());
  std::remove((mFolder + "proxy.jsonl").c_str());
}

kxString kxWebTestService::MakeDirectory(const std::vector<kxString>& leftOut) const
{
  const std::vector<std::pair<kxString, kxString>> keys = {
    {"online_licensing_root", GetHost()},
    {"http_file_upload", "/usage/upload"},
    {"http_crashreport_upload", "/crash/upload"},
    {"helptopics_redirector_url", "/help/topics"},
    {"advert_display", "/notice/display"},
    {"advert_inital_start_of_voximaviewer", "/notice/start"},
    {"advert_application_history", "/notice/history"},
    {"advert_change_userconsent", "/notice/consent"},
    {"advert_reset_id", "/notice/reset"}};
  kxString text;
  for (const auto& key : keys)
    if (std::find(leftOut.begin(), leftOut.end(), key.first) == leftOut.end())
      text += key.first + "=" + key.second + "\n";
  return text;
}

std::map<kxString, kxWebTestService::cRoute> kxWebTestService::MakeService(
  const std::map<kxString, cRoute>& changes) const
{
  std::map<kxString, cRoute> routes = {{"/activation/acti_interface.html", {MakeDirectory()}},
                                       {"/usage/upload", {"OK"}},
                                       {"/crash/upload", {"OK"}},
                                       {"/help/topics", {"kxprusagedataqt=https://help.example/usage\n"}},
                                       {"/notice/display", {"result=OK\n"}},
                                       {"/notice/consent", {"result=OK\n"}},
                                       {"/notice/reset", {"result=OK\n"}}};
  for (const auto& change : changes)
    if (change.second.body.empty() && !change.second.stall)
      routes.erase(change.first);
    else
      routes[change.first] = change.second;
  return routes;
}

std::vector<kxWebTestService::cRecord> kxWebTestService::GetLog() const
{
  std::vector<cRecord> records;
  for (const QJsonObject& line : ReadLines(mFolder + "log.jsonl"))
    records.push_back({line["method"].toString().toStdString(), line["path"].toString().toStdString(),
                       line["body"].toString().toLatin1().toStdString()});
  return records;
}

std::vector<kxString> kxWebTestService::GetProxyLog() const
{
  std::vector<kxString> lines;
  for (const QJsonObject& line : ReadLines(mFolder + "proxy.jsonl"))
    lines.push_back(line["request"].toString().toStdString());
  return lines;
}

bool kxWebTestService::WaitForLog(const std::function<bool(const std::vector<cRecord>&)>& done) const
{
  return kxWaitFor([&] { return done(GetLog()); }, 10000);
}
