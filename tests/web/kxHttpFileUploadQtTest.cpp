/*
 * Checks the upload of one file as a multipart form: the parts and their order, the endpoint
 * chosen by the kind of file, the proxy, and the ways it can fail. Each upload first gets the
 * endpoints from the directory and then posts to one of them, and the tests read back what the
 * local service received. Upload returns 0 on success and 1 on failure, with the reason in the
 * error text, which stays empty on success.
 */
#include <atomic>
#include <chrono>
#include <fstream>
#include <future>
#include <thread>

#include <gmock/gmock.h>

#include "kxHttpFileUploadQt.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxWebTestFixture.h"

using testing::ElementsAre;
using testing::HasSubstr;
using testing::Not;
using testing::StartsWith;

namespace
{
class kxHttpFileUploadQtTest : public kxWebTest
{
protected:
  kxString MakeFile(const kxString& name, const kxString& content)
  {
    const kxString path = kxTestSandbox::MakeFolder("upload") + name;
    std::ofstream(path, std::ios::binary) << content;
    return path;
  }
};

TEST_F(kxHttpFileUploadQtTest, SendsThreePartsInOrderWithTheFileNameOnly)
{
  const kxString path = MakeFile("usage-77.log", "line one\nline two\n");
  kxHttpFileUploadQt upload(path, kxHttpFileUploadQt::KindUsageLog);
  EXPECT_EQ(upload.Upload(), 0);
  EXPECT_EQ(upload.GetErrorText(), "");

  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].path, "/usage/upload");
  const kxString& body = posts[0].body;
  const size_t folder = body.find("form-data; name=\"folder\"");
  const size_t uploader = body.find("form-data; name=\"upload\"");
  const size_t file = body.find("form-data; name=\"UploadFile\"; filename=\"usage-77.log\"");
  // These must stop the test on failure: taking a substring from npos would throw.
  ASSERT_NE(folder, kxString::npos);
  ASSERT_NE(uploader, kxString::npos);
  ASSERT_NE(file, kxString::npos);
  EXPECT_LT(folder, uploader);
  EXPECT_LT(uploader, file);
  // A blank line separates a part's headers from its content and a line break ends it. Cutting the
  // body at the next part keeps a match in a later part from counting.
  EXPECT_THAT(body.substr(folder, uploader - folder), HasSubstr("\r\n\r\nusagedata\r\n"));
  EXPECT_THAT(body.substr(uploader), HasSubstr("\r\n\r\nUploader\r\n"));
  EXPECT_THAT(body.substr(uploader, file - uploader), HasSubstr("image/jpeg"));
  EXPECT_THAT(body.substr(file), HasSubstr("\r\n\r\nline one\nline two\n\r\n"));
  // The user's folders must not leave the machine, only the bare file name.
  EXPECT_THAT(body, Not(HasSubstr(kxTestSandbox::GetRoot())));
}

TEST_F(kxHttpFileUploadQtTest, KindSelectsFolderAndEndpoint)
{
  // Summary and log go to the same address and differ in the folder field, "usagedataV2" against
  // "usagedata"; a crash report has an address of its own.
  kxHttpFileUploadQt summary(MakeFile("a.json", "{}"), kxHttpFileUploadQt::KindUsageSummary);
  kxHttpFileUploadQt crash(MakeFile("b.zip", "zip"), kxHttpFileUploadQt::KindCrashReport);
  EXPECT_EQ(summary.Upload(), 0);
  EXPECT_EQ(crash.Upload(), 0);
  const auto posts = Posts();
  ASSERT_EQ(posts.size(), 2u);
  EXPECT_EQ(posts[0].path, "/usage/upload");
  EXPECT_THAT(posts[0].body, HasSubstr("\r\n\r\nusagedataV2\r\n"));
  EXPECT_EQ(posts[1].path, "/crash/upload");
  EXPECT_THAT(posts[1].body, HasSubstr("\r\n\r\ncrashreport\r\n"));
}

struct cAnswerRow
{
  const char* mName;
  kxString mAnswer;
  int32_t mResult;
  kxString mErrorText;
};

// Takes its parameters through WithParamInterface because TestWithParam would bring in
// testing::Test a second time.
class kxUploadAnswerTest : public kxHttpFileUploadQtTest, public testing::WithParamInterface<cAnswerRow>
{
};

TEST_P(kxUploadAnswerTest, ErrorInTheAnswerFailsTheUpload)
{
  mService->Reset(mService->MakeService({{"/usage/upload", {GetParam().mAnswer}}}));
  kxHttpFileUploadQt upload(MakeFile("u.log", "x"), kxHttpFileUploadQt::KindUsageLog);
  EXPECT_EQ(upload.Upload(), GetParam().mResult);
  EXPECT_EQ(upload.GetErrorText(), GetParam().mErrorText);
}

// The word "Error" anywhere in the answer fails the upload, even though the request itself
// succeeded, and case matters. The answer then becomes the error text with white space cut from
// both ends, so "  upload Error: disk full \n" gives "upload Error: disk full". Other answers
// leave the text empty.
INSTANTIATE_TEST_SUITE_P(Rows, kxUploadAnswerTest,
                         testing::Values(cAnswerRow{"ErrorInTheMiddle", "  upload Error: disk full \n", 1,
                                                    "upload Error: disk full"},
                                         cAnswerRow{"LowerCaseIsNoError", "error? none", 0, ""},
                                         cAnswerRow{"WhiteSpaceOnly", " \n ", 0, ""}),
                         kxTestRowName());

TEST_F(kxHttpFileUploadQtTest, MissingFileFailsWithoutARequest)
{
  const kxString path = kxTestSandbox::GetRoot() + "no-such.log";
  kxHttpFileUploadQt upload(path, kxHttpFileUploadQt::KindUsageLog);
  EXPECT_EQ(upload.Upload(), 1);
  // What follows the colon is left open, as only the fixed beginning and the path are compared.
  EXPECT_THAT(upload.GetErrorText(), StartsWith("Unable to open the file " + path + ": "));
  // Not even the directory was asked for, so the file is opened before any request is made.
  EXPECT_TRUE(mService->GetLog().empty());
}

TEST_F(kxHttpFileUploadQtTest, IncompleteDirectoryFailsEveryKind)
{
  // Only the crash report entry is left out, yet a usage log fails too: a directory that lacks one
  // upload entry is refused as a whole.
  mService->Reset(mService->MakeService(
    {{"/activation/acti_interface.html", {mService->MakeDirectory({"http_crashreport_upload"})}}}));
  kxHttpFileUploadQt upload(MakeFile("u.log", "x"), kxHttpFileUploadQt::KindUsageLog);
  EXPECT_EQ(upload.Upload(), 1);
  EXPECT_EQ(upload.GetErrorText(), "Unable to get http file upload interface.");
  EXPECT_TRUE(Posts().empty());
}

TEST_F(kxHttpFileUploadQtTest, HttpErrorStatusFailsWithTheReplyText)
{
  mService->Reset(mService->MakeService({{"/usage/upload", {}}}));
  kxHttpFileUploadQt upload(MakeFile("u.log", "x"), kxHttpFileUploadQt::KindUsageLog);
  EXPECT_EQ(upload.Upload(), 1);
  EXPECT_THAT(upload.GetErrorText(), StartsWith("HTTP error: "));
}

TEST_F(kxHttpFileUploadQtTest, UploadTakesTheManualProxyLikeEveryGet)
{
  // The service's own proxy port serves as the manual proxy, so its log shows which requests went
  // through it.
  mStore->Set(kxSettingsStoreFake::User, "Proxy",
              {{"HttpProxyServer/Name", "127.0.0.1"},
               {"HttpProxyServer/Port", std::to_string(mService->GetProxyPort())}});
  kxHttpFileUploadQt upload(MakeFile("u.log", "x"), kxHttpFileUploadQt::KindUsageLog);
  EXPECT_EQ(upload.Upload(), 0);
  // One tunnel for the directory GET, one for the POST.
  EXPECT_THAT(mService->GetProxyLog(), ElementsAre(StartsWith("CONNECT " + mService->GetHost()),
                                                   StartsWith("CONNECT " + mService->GetHost())));
  EXPECT_EQ(Posts().size(), 1u);
}

TEST_F(kxHttpFileUploadQtTest, CancelEndsTheWaitOnAStalledServerWithinAPoll)
{
  mService->Reset(mService->MakeService({{"/usage/upload", {"", true}}}));
  kxHttpFileUploadQt upload(MakeFile("u.log", "x"), kxHttpFileUploadQt::KindUsageLog);
  std::promise<int32_t> result;
  // Upload blocks until it has a result, so it needs its own thread for the test to cancel it.
  std::thread uploader([&] { result.set_value(upload.Upload()); });
  // The cancel must come after the request has arrived, or it would not test the wait for a reply.
  // The outcome is only noted here and checked after the join.
  const bool posted = WaitForPost();
  const auto start = std::chrono::steady_clock::now();
  upload.Cancel();
  std::future<int32_t> done = result.get_future();
  const bool returned = done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
  const auto elapsed = std::chrono::steady_clock::now() - start;
  // Joined before the first ASSERT, which would otherwise leave the test with a running thread,
  // and destroying such a thread object ends the whole process.
  uploader.join();
  ASSERT_TRUE(posted);
  ASSERT_TRUE(returned);
  EXPECT_EQ(done.get(), 1);
  EXPECT_EQ(upload.GetErrorText(), "HTTP error: Canceled upload");
  EXPECT_LT(elapsed, std::chrono::milliseconds(1000));
}
} // namespace
