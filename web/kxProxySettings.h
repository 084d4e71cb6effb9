#pragma once

#include <cstdint>

#include "kxString.h"

// The manual HTTP proxy, kept in the settings store under organisation
// "Tarnhold", application "Proxy". The getters read the user scope, fall back
// to the system scope when that is empty, and store the result back into both.
kxString kxGetHttpProxyServerName();
kxString kxGetHttpProxyServerPort();
void kxSetHttpProxyServerName(const kxString& name);
void kxSetHttpProxyServerPort(const kxString& port);
kxString kxReadProxyUserSetting(const kxString& key);
kxString kxReadProxySystemSetting(const kxString& key);
void kxWriteProxyUserSetting(const kxString& key, const kxString& value);
void kxWriteProxySystemSetting(const kxString& key, const kxString& value);
// Decimal text of 0 to 65535; anything else gives 0.
uint16_t kxStringToUInt16(const kxString& text);
