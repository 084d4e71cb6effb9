#pragma once

#include <functional>
#include <memory>

#include "kxAdvertRequest.h"

// Sends notices, each on a worker of its own; the success is completed on
// the GUI thread. Send and Upload are called on the GUI thread.
class kxAdvertInfoUploader
{
public:
  static void Send(const kxAdvertRequest& request);
  static void Upload(const kxAdvertRequest& request);

  class cImpl;
};

// The notices of the consent model.
void kxSendUsageIdReset(const kxString& oldUsageId);
void kxSendConsentChange(int32_t consentType, bool allow);
kxString kxMakeUsageIdQuery(const kxString& id);
kxString kxMakeConsentQuery(int32_t consentType, bool allow);
kxString kxConsentTypeName(int32_t consentType);
kxString kxGetUsageIdOrEmpty();
