#include <cmath>
#include <sstream>
#include <vector>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxEnv.h"
#include "kxEnvFactory.h"
#include "kxFacadeTestSupport.h"
#include "kxMockEnv.h"
#include "kxNotSupportedException.h"
#include "kxSectionContainer.h"

using testing::Ref;
using testing::Return;
using testing::StrictMock;

namespace
{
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

const std::vector<kxFacadeOperation<kxMockEnvImpl>>& GetOperations()
{
  static const std::vector<kxFacadeOperation<kxMockEnvImpl>> operations = {
    {"GetFactory",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, GetFactory()).WillOnce(Return(Token<kxEnvFactory>(0))); },
     [] { EXPECT_EQ(kxEnv::GetFactory(), Token<kxEnvFactory>(0)); }},
    {"SetFactory", [](kxMockEnvImpl& m) { EXPECT_CALL(m, SetFactory(Token<kxEnvFactory>(1))); },
     [] { kxEnv::SetFactory(Token<kxEnvFactory>(1)); }},
    {"SetFactoryNoMovieWriter",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, SetFactoryNoMovieWriter(Token<kxEnvFactory>(2))); },
     [] { kxEnv::SetFactoryNoMovieWriter(Token<kxEnvFactory>(2)); }},
    {"ProgressShow", [](kxMockEnvImpl& m) { EXPECT_CALL(m, ProgressShow()); },
     [] { kxEnv::ProgressShow(); }},
    {"ProgressHide", [](kxMockEnvImpl& m) { EXPECT_CALL(m, ProgressHide()); },
     [] { kxEnv::ProgressHide(); }},
    {"ProgressIsVisible",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, ProgressIsVisible()).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::ProgressIsVisible()); }},
    {"BusyStart", [](kxMockEnvImpl& m) { EXPECT_CALL(m, BusyStart("Reading files")); },
     [] { kxEnv::BusyStart("Reading files"); }},
    {"BusyStop", [](kxMockEnvImpl& m) { EXPECT_CALL(m, BusyStop()); }, [] { kxEnv::BusyStop(); }},
    {"DisplayError", [](kxMockEnvImpl& m) { EXPECT_CALL(m, DisplayError("message", "title")); },
     [] { kxEnv::DisplayError("message", "title"); }},
    {"DisplayDelayedError",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, DisplayDelayedError("message", "title")); },
     [] { kxEnv::DisplayDelayedError("message", "title"); }},
    {"DisplayQuestion",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, DisplayQuestion("message", "title")).WillOnce(Return(true)); },
     [] { EXPECT_TRUE(kxEnv::DisplayQuestion("message", "title")); }},
    {"DisplayCheckBoxQuestion",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(
         m, DisplayCheckBoxQuestion("message", "check", "Section", "Key", Ref(gContainer), "title"))
         .WillOnce(Return(true));
     },
     [] {
       EXPECT_TRUE(
         kxEnv::DisplayCheckBoxQuestion("message", "check", "Section", "Key", gContainer, "title"));
     }},
    {"DisplayQuestionWithCancel",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayQuestionWithCancel("message", "title")).WillOnce(Return(2));
     },
     [] { EXPECT_EQ(kxEnv::DisplayQuestionWithCancel("message", "title"), 2); }},
    {"DisplayWarning", [](kxMockEnvImpl& m) { EXPECT_CALL(m, DisplayWarning("message", "title")); },
     [] { kxEnv::DisplayWarning("message", "title"); }},
    {"DisplayPreCrashWarning",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayPreCrashWarning(-3, 0x100000000ull)).WillOnce(Return(true));
     },
     [] { EXPECT_TRUE(kxEnv::DisplayPreCrashWarning(-3, 0x100000000ull)); }},
    {"DisplayInformation",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, DisplayInformation("message", "title")); },
     [] { kxEnv::DisplayInformation("message", "title"); }},
    {"DisplayCheckBoxInformation",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, DisplayCheckBoxInformation("message", "check", true, "title"))
         .WillOnce(Return(false));
     },
     [] { EXPECT_FALSE(kxEnv::DisplayCheckBoxInformation("message", "check", true, "title")); }},
    {"DebugMessage", [](kxMockEnvImpl& m) { EXPECT_CALL(m, DebugMessage("note")); },
     [] { kxEnv::DebugMessage("note"); }},
    {"DebugButton",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, DebugButton(3u, "Dump", &ArgumentAction, static_cast<void*>(gTokens)));
     },
     [] { kxEnv::DebugButton(3, "Dump", &ArgumentAction, gTokens); }},
    {"DebugButton", [](kxMockEnvImpl& m) { EXPECT_CALL(m, DebugButton(11u, "Reset", &PlainAction)); },
     [] { kxEnv::DebugButton(11, "Reset", &PlainAction); }},
    {"TraceMessage", [](kxMockEnvImpl& m) { EXPECT_CALL(m, TraceMessage(-1, "trace")); },
     [] { kxEnv::TraceMessage(-1, "trace"); }},
    {"CreateDlgEditBox",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, CreateDlgEditBox("Edit", 4)).WillOnce(Return(Token<kxDlgEditBox>(3)));
     },
     [] { EXPECT_EQ(kxEnv::CreateDlgEditBox("Edit", 4), Token<kxDlgEditBox>(3)); }},
    {"CreateDlgSelectBox",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, CreateDlgSelectBox("Pick")).WillOnce(Return(Token<kxDlgSelectBox>(4)));
     },
     [] { EXPECT_EQ(kxEnv::CreateDlgSelectBox("Pick"), Token<kxDlgSelectBox>(4)); }},
    {"GetFileReaderFactory",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, GetFileReaderFactory()).WillOnce(Return(Token<void>(5))); },
     [] { EXPECT_EQ(kxEnv::GetFileReaderFactory(), Token<void>(5)); }},
    {"GetFileWriterFactory",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, GetFileWriterFactory()).WillOnce(Return(Token<void>(6))); },
     [] { EXPECT_EQ(kxEnv::GetFileWriterFactory(), Token<void>(6)); }},
    {"GetFileWriterMovieFactory",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, GetFileWriterMovieFactory()).WillOnce(Return(Token<void>(7)));
     },
     [] { EXPECT_EQ(kxEnv::GetFileWriterMovieFactory(), Token<void>(7)); }},
    {"GetDebugInfo",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, GetDebugInfo()).WillOnce(Return(Token<kxDebugInfo>(1))); },
     [] { EXPECT_EQ(kxEnv::GetDebugInfo(), Token<kxDebugInfo>(1)); }},
    {"GetProgressDisplay",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, GetProgressDisplay()).WillOnce(Return(Token<kxProgressDisplay>(2)));
     },
     [] { EXPECT_EQ(kxEnv::GetProgressDisplay(), Token<kxProgressDisplay>(2)); }},
    {"SuspendProgress", [](kxMockEnvImpl& m) { EXPECT_CALL(m, SuspendProgress()); },
     [] { kxEnv::SuspendProgress(); }},
    {"ResumeProgress", [](kxMockEnvImpl& m) { EXPECT_CALL(m, ResumeProgress()); },
     [] { kxEnv::ResumeProgress(); }},
    {"PlayAnimationFile", [](kxMockEnvImpl& m) { EXPECT_CALL(m, PlayAnimationFile("/data/usage.log")); },
     [] { kxEnv::PlayAnimationFile("/data/usage.log"); }},
    {"OpenHtmlFile",
     [](kxMockEnvImpl& m) {
       EXPECT_CALL(m, OpenHtmlFile("html/manual/start.html")).WillOnce(Return(true));
     },
     [] { EXPECT_TRUE(kxEnv::OpenHtmlFile("html/manual/start.html")); }},
    {"WriteDebugFile",
     [](kxMockEnvImpl& m) { EXPECT_CALL(m, WriteDebugFile("/data/debug.txt", "text", true)); },
     [] { kxEnv::WriteDebugFile("/data/debug.txt", "text", true); }},
    {"Sleep", [](kxMockEnvImpl& m) { EXPECT_CALL(m, Sleep(200)); }, [] { kxEnv::Sleep(200); }},
  };
  return operations;
}

kxMockEnvImpl& InstallMock()
{
  return kxInstallMock<kxMockEnvImpl>(&kxEnv::SetEnvImpl);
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
  kxMockEnvImpl& mock = InstallMock();
  EXPECT_CALL(mock, GetFactory()).WillOnce(testing::Throw(kxNotSupportedException("from the impl")));
  EXPECT_EQ(kxFailureOf([] { kxEnv::GetFactory(); }), "from the impl");
}

TEST(kxEnv, TheFirstImplementationStaysAndADifferentOneIsRefusedOnStandardError)
{
  StrictMock<kxMockEnvImpl> other;
  kxMockEnvImpl* first = nullptr;
  EXPECT_EQ(kxCaptureStandardError([&] { first = &InstallMock(); }), "");
  EXPECT_EQ(kxCaptureStandardError([&] { kxEnv::SetEnvImpl(first); }), "");
  EXPECT_EQ(kxCaptureStandardError([&] { kxEnv::SetEnvImpl(&other); }), RefusalLine(&other));
  EXPECT_EQ(kxCaptureStandardError([] { kxEnv::SetEnvImpl(nullptr); }), RefusalLine(nullptr));

  EXPECT_CALL(*first, Sleep(5));
  kxEnv::Sleep(5);
}
