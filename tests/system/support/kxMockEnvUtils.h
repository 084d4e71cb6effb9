#pragma once

#include <gmock/gmock.h>

#include "kxEnvUtilsImpl.h"
#include "kxSectionContainer.h"

// Mock of the environment utilities' implementation.
class kxMockEnvUtilsImpl : public kxEnvUtilsImpl
{
public:
  MOCK_METHOD(kxString, GetSelvikImageDiskPath, (), (override));
  MOCK_METHOD(kxString, GetExecutablePath, (), (override));
  MOCK_METHOD(kxString, GetResourcesPath, (), (override));
  MOCK_METHOD(kxString, GetResourceContent, (const kxString&, bool), (override));
  MOCK_METHOD(kxString, GetInstallationPath, (), (override));
  MOCK_METHOD(kxString, GetHomePath, (), (override));
  MOCK_METHOD(kxString, GetRootPath, (), (override));
  MOCK_METHOD(bool, HasVoximaSettings, (const kxString&, const kxString&), (override));
  MOCK_METHOD(kxSectionContainer, ReadFromSystemSettings, (const kxString&, const kxString&), (override));
  MOCK_METHOD(kxSectionContainer, ReadFromSystemSettings, (), (override));
  MOCK_METHOD(kxString, ReadFromSystemSettings, (const kxString&, const kxString&, const kxString&),
              (override));
  MOCK_METHOD(kxString, ReadFromSystemSettings, (const kxString&), (override));
  MOCK_METHOD(void, WriteToSystemSettings, (const kxSectionContainer&, const kxString&, const kxString&),
              (override));
  MOCK_METHOD(void, WriteToSystemSettings, (const kxSectionContainer&), (override));
  MOCK_METHOD(void, WriteToSystemSettings,
              (const kxString&, const kxString&, const kxString&, const kxString&), (override));
  MOCK_METHOD(void, WriteToSystemSettings, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, WriteSystemSettings, (const kxString&, const kxString&, const kxString&), (override));
  MOCK_METHOD(kxSectionContainer, ReadFromUserSettings, (const kxString&, const kxString&), (override));
  MOCK_METHOD(kxSectionContainer, ReadFromUserSettings, (), (override));
  MOCK_METHOD(kxString, ReadFromUserSettings, (const kxString&, const kxString&, const kxString&),
              (override));
  MOCK_METHOD(kxString, ReadFromUserSettings, (const kxString&), (override));
  MOCK_METHOD(void, WriteToUserSettings, (const kxSectionContainer&, const kxString&, const kxString&),
              (override));
  MOCK_METHOD(void, WriteToUserSettings, (const kxSectionContainer&), (override));
  MOCK_METHOD(void, WriteToUserSettings,
              (const kxString&, const kxString&, const kxString&, const kxString&), (override));
  MOCK_METHOD(void, WriteToUserSettings, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, RemoveFromUserSettings, (const kxString&, const kxString&, const kxString&),
              (override));
  MOCK_METHOD(void, RemoveFromUserSettings, (const kxString&), (override));
  MOCK_METHOD(void, WriteUserSettings, (const kxString&, const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, OpenUrl, (const kxString&, std::function<void()>), (override));
  MOCK_METHOD(void, ShowInExplorer, (const kxString&), (override));
};
