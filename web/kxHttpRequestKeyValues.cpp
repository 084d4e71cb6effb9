#include "kxHttpRequestKeyValues.h"

#include <memory>

#include "kxInternetSession.h"
#include "kxLogger.h"
#include "kxStringTools.h"

kxKeyValueMap kxParseKeyValueLines(const kxString& body)
{
  kxKeyValueMap map;
  for (const kxString& line : kxSplit(body, "\n"))
  {
    const size_t equal = line.find('=');
    if (equal == kxString::npos)
      continue;
    const kxString blanks = " \t\r\n";
    map[kxTrim(line.substr(0, equal), blanks)] = kxTrim(line.substr(equal + 1), blanks);
  }
  return map;
}

bool kxTakeKeyValues(const kxKeyValueMap& map,
                     std::initializer_list<std::pair<const char*, kxString*>> keys)
{
  bool complete = true;
  for (const auto& key : keys)
  {
    const auto found = map.find(key.first);
    if (found != map.end() && !found->second.empty())
      *key.second = found->second;
    else
      complete = false;
  }
  return complete;
}

kxKeyValueMap kxHttpRequestKeyValues(const kxString& url)
{
  const std::unique_ptr<kxInternetSession> session(kxInternetSession::Create());
  if (!session)
    return {{"networkerror", "No internet session available."}};
  const kxString body = session->Get(url);
  kxKeyValueMap map;
  if (session->HasError())
    map["networkerror"] = session->GetErrorText();
  else
    map = kxParseKeyValueLines(body);

  // The directory answer is internal plumbing and stays out of the log.
  if (!kxEndsWith(url, "acti_interface.html"))
  {
    kxString text = "Http request for " + url + " returned:";
    for (const auto& entry : map)
      text += "\n    [" + entry.first + "] =  [" + entry.second + "]";
    kxLogger::LogDebug(text);
  }
  return map;
}
