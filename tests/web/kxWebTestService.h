#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "kxQtEventWait.h"
#include "kxString.h"

// The loopback web service of the tests (kxWebTestServer.py): an HTTPS
// server for localhost signed by a CA made at start, a CONNECT proxy and a
// port that accepts and never answers. Started once per test program; the
// program's hosts point at it through KX_WEB_SERVICE_HOST.
class kxWebTestService
{
public:
  struct cRoute
  {
    kxString body;
    bool stall = false;
  };
  struct cRecord
  {
    kxString method;
    kxString path;
    kxString body;
  };

  static kxWebTestService& Get();
  static void Shutdown();

  // "localhost:<port>".
  kxString GetHost() const;
  uint16_t GetProxyPort() const { return mProxyPort; }
  uint16_t GetSilentPort() const { return mSilentPort; }

  // Replaces every route and empties both logs.
  void Reset(const std::map<kxString, cRoute>& routes);
  // The directory of a complete service on this host plus every endpoint
  // answering success; `changes` are applied on top (an empty body with
  // stall false removes a route).
  std::map<kxString, cRoute> MakeService(const std::map<kxString, cRoute>& changes = {}) const;
  // The directory answer naming every endpoint, minus `leftOut`.
  kxString MakeDirectory(const std::vector<kxString>& leftOut = {}) const;

  std::vector<cRecord> GetLog() const;
  std::vector<kxString> GetProxyLog() const;
  // Polls the request log until `done` holds or about 10 s have passed.
  bool WaitForLog(const std::function<bool(const std::vector<cRecord>&)>& done) const;

private:
  kxWebTestService() = default;
  void Start();

  kxString mFolder;
  uint16_t mPort = 0;
  uint16_t mProxyPort = 0;
  uint16_t mSilentPort = 0;
};
