#pragma once

#include <gmock/gmock.h>

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxEnvImpl.h"
#include "kxSectionContainer.h"

// Mocks of the environment implementation and its factory.
class kxMockEnvImpl : public kxEnvImpl
{
public:
  MOCK_METHOD(kxEnvFactory*, GetFactory, (), (override));
  MOCK_METHOD(void, SetFactory, (kxEnvFactory*), (override));
  MOCK_METHOD(void, SetFactoryNoMovieWriter, (kxEnvFactory*), (override));
  MOCK_METHOD(void, ProgressShow, (), (override));
  MOCK_METHOD(void, ProgressHide, (), (override));
  MOCK_METHOD(bool, ProgressIsVisible, (), (override));
  MOCK_METHOD(void, BusyStart, (const kxString&), (override));
  MOCK_METHOD(void, BusyStop, (), (override));
  MOCK_METHOD(void, DisplayError, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, DisplayDelayedError, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayQuestion, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayCheckBoxQuestion,
              (const kxString&, const kxString&, const kxString&, const kxString&, kxSectionContainer&,
               const kxString&),
              (override));
  MOCK_METHOD(int32_t, DisplayQuestionWithCancel, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, DisplayWarning, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayPreCrashWarning, (int32_t, uint64_t), (override));
  MOCK_METHOD(void, DisplayInformation, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayCheckBoxInformation, (const kxString&, const kxString&, bool, const kxString&),
              (override));
  MOCK_METHOD(void, DebugMessage, (const kxString&), (override));
  MOCK_METHOD(void, DebugButton, (uint32_t, const kxString&, kxDebugArgumentAction, void*), (override));
  MOCK_METHOD(void, DebugButton, (uint32_t, const kxString&, kxDebugAction), (override));
  MOCK_METHOD(void, TraceMessage, (int32_t, const kxString&), (override));
  MOCK_METHOD(kxDlgEditBox*, CreateDlgEditBox, (const kxString&, int32_t), (override));
  MOCK_METHOD(kxDlgSelectBox*, CreateDlgSelectBox, (const kxString&), (override));
  MOCK_METHOD(void*, GetFileReaderFactory, (), (override));
  MOCK_METHOD(void*, GetFileWriterFactory, (), (override));
  MOCK_METHOD(void*, GetFileWriterMovieFactory, (), (override));
  MOCK_METHOD(kxDebugInfo*, GetDebugInfo, (), (override));
  MOCK_METHOD(kxProgressDisplay*, GetProgressDisplay, (), (override));
  MOCK_METHOD(void, SuspendProgress, (), (override));
  MOCK_METHOD(void, ResumeProgress, (), (override));
  MOCK_METHOD(void, PlayAnimationFile, (const kxString&), (override));
  MOCK_METHOD(bool, OpenHtmlFile, (const kxString&), (override));
  MOCK_METHOD(void, WriteDebugFile, (const kxString&, const kxString&, bool), (override));
  MOCK_METHOD(void, Sleep, (int32_t), (override));
};

class kxMockEnvFactory : public kxEnvFactory
{
public:
  MOCK_METHOD(kxProgressDisplay*, CreateProgressDisplaySubject, (), (override));
  MOCK_METHOD(kxBusyDisplay*, CreateBusyDisplay, (), (override));
  MOCK_METHOD(kxInfoDisplayImpl*, CreateInfoDisplay, (), (override));
  MOCK_METHOD(kxSysInfo*, CreateSysInfo, (), (override));
  MOCK_METHOD(kxStandardPaths*, CreateStandardPaths, (), (override));
  MOCK_METHOD(kxHostInfo*, CreateHostInfo, (), (override));
  MOCK_METHOD(kxDebugInfo*, CreateDebugInfo, (), (override));
  MOCK_METHOD(void*, CreateReserved1, (), (override));
  MOCK_METHOD(void*, CreateReserved2, (), (override));
  MOCK_METHOD(void*, CreateFileReaderFactory, (), (override));
  MOCK_METHOD(void*, CreateFileWriterFactory, (), (override));
  MOCK_METHOD(void*, CreateReserved3, (), (override));
  MOCK_METHOD(void*, CreateFileWriterMovieFactory, (), (override));
  MOCK_METHOD(kxDlgEditBox*, CreateDlgEditBox, (const kxString&, int32_t), (override));
  MOCK_METHOD(kxDlgSelectBox*, CreateDlgSelectBox, (const kxString&), (override));
};

// Installs, once per process, a lenient environment whose GetFactory hands
// out one lenient factory mock, and returns that factory for tests to give
// their products to.
inline testing::NiceMock<kxMockEnvFactory>& kxInstallMockEnvFactory()
{
  static testing::NiceMock<kxMockEnvFactory>* const factory = [] {
    auto* made = new testing::NiceMock<kxMockEnvFactory>();
    auto* env = new testing::NiceMock<kxMockEnvImpl>();
    testing::Mock::AllowLeak(made);
    testing::Mock::AllowLeak(env);
    ON_CALL(*env, GetFactory()).WillByDefault(testing::Return(made));
    kxEnv::SetEnvImpl(env);
    return made;
  }();
  return *factory;
}
