#include <cmath>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxFacadeTestSupport.h"
#include "kxNotSupportedException.h"
#include "kxSectionContainer.h"

using testing::Ref;
using testing::Return;
using testing::StrictMock;

namespace
{
class cMockEnvImpl : public kxEnvImpl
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
              (const kxString&, const kxString&, const kxString&, const kxString&,
               kxSectionContainer&, const kxString&),
              (override));
  MOCK_METHOD(int32_t, DisplayQuestionWithCancel, (const kxString&, const kxString&), (override));
  MOCK_METHOD(void, DisplayWarning, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayPreCrashWarning, (int32_t, uint64_t), (override));
  MOCK_METHOD(void, DisplayInformation, (const kxString&, const kxString&), (override));
  MOCK_METHOD(bool, DisplayCheckBoxInformation,
              (const kxString&, const kxString&, bool, const kxString&), (override));
  MOCK_METHOD(void, DebugMessage, (const kxString&), (override));
  MOCK_METHOD(void, DebugButton, (uint32_t, const kxString&, kxDebugArgumentAction, void*),
              (override));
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

// Distinct addresses that stand for products the facade only passes along.
char gTokens[8];
template <class T>
T* Token(int index)
{
  return reinterpret_cast<T*>(&gTokens[index]);
}

void ArgumentAction(void*)
{
}

void PlainAction()
{
}

kxSectionContainer gContainer;

const std::vector<kxFacadeOperation<cMockEnvImpl>>& GetOperations()
{
  static const std::vector<kxFacadeOperation<cMockEnvImpl>> operations = {
    {"GetFactory",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, GetFactory()).WillOnce(Return(Token<kxEnvFactory>(0))); },
     [] { EXPECT_EQ(kxEnv::GetFactory(), Token<kxEnvFactory>(0)); }},
    {"SetFactory",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, SetFactory(Token<kxEnvFactory>(1))); },
     [] { kxEnv::SetFactory(Token<kxEnvFactory>(1)); }},
    {"SetFactoryNoMovieWriter",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, SetFactoryNoMovieWriter(Token<kxEnvFactory>(2))); },
     [] { kxEnv::SetFactoryNoMovieWriter(Token<kxEnvFactory>(2)); }},
    {"ProgressShow", [](cMockEnvImpl& m) { EXPECT_CALL(m, ProgressShow()); },
     [] { kxEnv::ProgressShow(); }},
    {"ProgressHide", [](cMockEnvImpl& m) { EXPECT_CALL(m, ProgressHide()); },
     [] { kxEnv::ProgressHide(); }},
    {"ProgressIsVisible",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, ProgressIsVisible()).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::ProgressIsVisible()); }},
    {"BusyStart", [](cMockEnvImpl& m) { EXPECT_CALL(m, BusyStart("Reading files")); },
     [] { kxEnv::BusyStart("Reading files"); }},
    {"BusyStop", [](cMockEnvImpl& m) { EXPECT_CALL(m, BusyStop()); }, [] { kxEnv::BusyStop(); }},
    {"DisplayError", [](cMockEnvImpl& m) { EXPECT_CALL(m, DisplayError("message", "title")); },
     [] { kxEnv::DisplayError("message", "title"); }},
    {"DisplayDelayedError",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, DisplayDelayedError("message", "title")); },
     [] { kxEnv::DisplayDelayedError("message", "title"); }},
    {"DisplayQuestion",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, DisplayQuestion("message", "title")).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::DisplayQuestion("message", "title")); }},
    {"DisplayCheckBoxQuestion",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayCheckBoxQuestion("message", "check", "Section", "Key", Ref(gContainer), "title"))
         .WillOnce(Return(true));
     },
     [] {
       EXPECT_TRUE(kxEnv::DisplayCheckBoxQuestion("message", "check", "Section", "Key", gContainer, "title"));
     }},
    {"DisplayQuestionWithCancel",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayQuestionWithCancel("message", "title")).WillOnce(Return(2));
     },
     [] { EXPECT_EQ(kxEnv::DisplayQuestionWithCancel("message", "title"), 2); }},
    {"DisplayWarning", [](cMockEnvImpl& m) { EXPECT_CALL(m, DisplayWarning("message", "title")); },
     [] { kxEnv::DisplayWarning("message", "title"); }},
    {"DisplayPreCrashWarning",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayPreCrashWarning(-3, 0x100000000ull)).WillOnce(Return(true));
     },
     [] { EXPECT_TRUE(kxEnv::DisplayPreCrashWarning(-3, 0x100000000ull)); }},
    {"DisplayInformation",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, DisplayInformation("message", "title")); },
     [] { kxEnv::DisplayInformation("message", "title"); }},
    {"DisplayCheckBoxInformation",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayCheckBoxInformation("message", "check", true, "title"))
         .WillOnce(Return(false));
     },
     [] { EXPECT_FALSE(kxEnv::DisplayCheckBoxInformation("message", "check", true, "title")); }},
    {"DebugMessage", [](cMockEnvImpl& m) { EXPECT_CALL(m, DebugMessage("note")); },
     [] { kxEnv::DebugMessage("note"); }},
    {"DebugButton",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, DebugButton(3u, "Dump", &ArgumentAction, static_cast<void*>(gTokens)));
     },
     [] { kxEnv::DebugButton(3, "Dump", &ArgumentAction, gTokens); }},
    {"DebugButton", [](cMockEnvImpl& m) { EXPECT_CALL(m, DebugButton(11u, "Reset", &PlainAction)); },
     [] { kxEnv::DebugButton(11, "Reset", &PlainAction); }},
    {"TraceMessage", [](cMockEnvImpl& m) { EXPECT_CALL(m, TraceMessage(-1, "trace")); },
     [] { kxEnv::TraceMessage(-1, "trace"); }},
    {"CreateDlgEditBox",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, CreateDlgEditBox("Edit", 4)).WillOnce(Return(Token<kxDlgEditBox>(3)));
     },
     [] { EXPECT_EQ(kxEnv::CreateDlgEditBox("Edit", 4), Token<kxDlgEditBox>(3)); }},
    {"CreateDlgSelectBox",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, CreateDlgSelectBox("Pick")).WillOnce(Return(Token<kxDlgSelectBox>(4)));
     },
     [] { EXPECT_EQ(kxEnv::CreateDlgSelectBox("Pick"), Token<kxDlgSelectBox>(4)); }},
    {"GetFileReaderFactory",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, GetFileReaderFactory()).WillOnce(Return(Token<void>(5))); },
     [] { EXPECT_EQ(kxEnv::GetFileReaderFactory(), Token<void>(5)); }},
    {"GetFileWriterFactory",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, GetFileWriterFactory()).WillOnce(Return(Token<void>(6))); },
     [] { EXPECT_EQ(kxEnv::GetFileWriterFactory(), Token<void>(6)); }},
    {"GetFileWriterMovieFactory",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, GetFileWriterMovieFactory()).WillOnce(Return(Token<void>(7)));
     },
     [] { EXPECT_EQ(kxEnv::GetFileWriterMovieFactory(), Token<void>(7)); }},
    {"GetDebugInfo",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, GetDebugInfo()).WillOnce(Return(Token<kxDebugInfo>(1))); },
     [] { EXPECT_EQ(kxEnv::GetDebugInfo(), Token<kxDebugInfo>(1)); }},
    {"GetProgressDisplay",
     [](cMockEnvImpl& m) {
       EXPECT_CALL(m, GetProgressDisplay()).WillOnce(Return(Token<kxProgressDisplay>(2)));
     },
     [] { EXPECT_EQ(kxEnv::GetProgressDisplay(), Token<kxProgressDisplay>(2)); }},
    {"SuspendProgress", [](cMockEnvImpl& m) { EXPECT_CALL(m, SuspendProgress()); },
     [] { kxEnv::SuspendProgress(); }},
    {"ResumeProgress", [](cMockEnvImpl& m) { EXPECT_CALL(m, ResumeProgress()); },
     [] { kxEnv::ResumeProgress(); }},
    {"PlayAnimationFile",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, PlayAnimationFile("/data/usage.log")); },
     [] { kxEnv::PlayAnimationFile("/data/usage.log"); }},
    {"OpenHtmlFile",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, OpenHtmlFile("html/manual/start.html")).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::OpenHtmlFile("html/manual/start.html")); }},
    {"WriteDebugFile",
     [](cMockEnvImpl& m) { EXPECT_CALL(m, WriteDebugFile("/data/debug.txt", "text", true)); },
     [] { kxEnv::WriteDebugFile("/data/debug.txt", "text", true); }},
    {"Sleep", [](cMockEnvImpl& m) { EXPECT_CALL(m, Sleep(200)); }, [] { kxEnv::Sleep(200); }},
  };
  return operations;
}

cMockEnvImpl& InstallMock()
{
  return kxInstallMock<cMockEnvImpl>(&kxEnv::SetEnvImpl);
}

kxString RefusalLine(const void* impl)
{
  std::ostringstream line;
  line << "void kxEnv::SetEnvImpl(" << impl << "): trying to set different impl\n";
  return line.str();
}
} // namespace

TEST(kxEnv, EveryOperationFailsWithItsNameWhileNothingIsInstalled)
{
  kxEnv::SetEnvImpl(nullptr);
  for (const auto& operation : GetOperations())
  {
    SCOPED_TRACE(operation.mName);
    kxString expected = "kxEnv::" + kxString(operation.mName) + ": No Implementation found.";
    if (kxString(operation.mName) == "DebugMessage")
      expected += "\nMessage: note";
    EXPECT_EQ(kxFailureOf(operation.mCall), expected);
  }
  EXPECT_EQ(kxEnv::GetFloatEpsilon(), std::ldexp(1.0f, -23));
}

TEST(kxEnv, EveryOperationReachesItsOwnOperationOfTheImplementation)
{
  kxExpectEachForwarded(InstallMock(), GetOperations());
  EXPECT_EQ(kxEnv::GetFloatEpsilon(), 1.1920929e-7f);
}

TEST(kxEnv, ImplementationErrorsPassThroughUnchanged)
{
  cMockEnvImpl& mock = InstallMock();
  EXPECT_CALL(mock, GetFactory()).WillOnce(testing::Throw(kxNotSupportedException("from the impl")));
  EXPECT_EQ(kxFailureOf([] { kxEnv::GetFactory(); }), "from the impl");
}

TEST(kxEnv, TheFirstImplementationStaysAndADifferentOneIsRefusedOnStandardError)
{
  StrictMock<cMockEnvImpl> other;
  cMockEnvImpl* first = nullptr;
  EXPECT_EQ(kxCaptureStandardError([&] { first = &InstallMock(); }), "");
  EXPECT_EQ(kxCaptureStandardError([&] { kxEnv::SetEnvImpl(first); }), "");
  EXPECT_EQ(kxCaptureStandardError([&] { kxEnv::SetEnvImpl(&other); }), RefusalLine(&other));
  EXPECT_EQ(kxCaptureStandardError([] { kxEnv::SetEnvImpl(nullptr); }), RefusalLine(nullptr));

  EXPECT_CALL(*first, Sleep(5));
  kxEnv::Sleep(5);
}
