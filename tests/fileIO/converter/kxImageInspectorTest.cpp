#include <signal.h>

#include <cerrno>
#include <chrono>

#include <gtest/gtest.h>

#include "kxConverterTestSupport.h"
#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxImageInspector.h"
#include "kxFileIOException.h"
#include "kxTestRowName.h"
#include "kxTimeoutException.h"

namespace
{
// The names hold a blank, as in "/data/in 0.tif", so an argument or list line split at blanks
// would show up in the comparisons.
std::vector<kxString> Paths(size_t count)
{
  std::vector<kxString> paths;
  for (size_t i = 0; i < count; ++i)
    paths.push_back("/data/in " + std::to_string(i) + ".tif");
  return paths;
}

// Joins one complete document per path, the way a single run over several inputs prints them one
// after the other.
kxString Answers(const std::vector<kxString>& paths)
{
  kxString text;
  for (const kxString& path : paths)
    text += kxAnswer(path);
  return text;
}

// The start is clamped to the size, so a shorter argument list gives an empty tail and a failed
// comparison instead of an iterator past the end.
std::vector<kxString> Tail(const std::vector<kxString>& arguments, size_t from)
{
  return {arguments.begin() + std::min(from, arguments.size()), arguments.end()};
}

// The preference is stored as text in milliseconds, while the timeout message gives seconds: 200
// is reported as "0.2 s".
void UseSilenceTimeout(int milliseconds)
{
  kxImageInspector::SetPreferences(
    kxSectionContainer({{"FileConverter", {{"SilenceTimeout", std::to_string(milliseconds)}}}}));
}

// The reason of the exception `Failure` that `lookUp` throws; "" without one.
template <typename Failure>
kxString ReasonOf(const std::function<void()>& lookUp)
{
  // Only `Failure` is caught. An exception of an unrelated type leaves this function and fails the
  // test, so a wrong exception type is not mistaken for "no exception".
  try
  {
    lookUp();
  }
  catch (const Failure& e)
  {
    return e.GetDescription();
  }
  return "";
}

kxString TimeoutReason(const std::function<void()>& lookUp)
{
  return ReasonOf<kxTimeoutException>(lookUp);
}

class kxImageInspectorTest : public testing::Test
{
protected:
  // Preferences and plugin path belong to the inspector class, not to an object, so values set by
  // an earlier test in the same process would otherwise still apply here.
  void SetUp() override
  {
    kxImageInspector::SetPreferences(kxSectionContainer());
    kxImageInspector::SetFileReaderPluginsPath("");
    mConverter.Install();
  }

  kxFakeConverter mConverter;
};

class kxImageInspectorBatch : public kxImageInspectorTest, public testing::WithParamInterface<size_t>
{
};
} // namespace

// Up to ten inputs go on the command line as they are; from eleven on they go into one list file,
// whatever their number. Both ways have to give the same cache.
TEST_P(kxImageInspectorBatch, TenInputsOnTheCommandLineElevenInAListFile)
{
  const std::vector<kxString> inputs = Paths(GetParam());
  mConverter.SetAnswer(Answers(inputs));
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");

  ASSERT_EQ(mConverter.GetCallCount(), 1);
  const std::vector<kxString> arguments = mConverter.GetArguments(0);
  ASSERT_GE(arguments.size(), 4u);
  // These four arguments come first in a describe run without format or plugin folder, so the
  // inputs start at index 4, which is where the tests cut with Tail.
  EXPECT_EQ(std::vector<kxString>(arguments.begin(), arguments.begin() + 4),
            (std::vector<kxString>{"-d", "-l", "warning", "-i"}));
  if (GetParam() <= 10)
  {
    EXPECT_EQ(Tail(arguments, 4), inputs);
  }
  else
  {
    // The four leading arguments, the path of the list file and "-mi" make six, however many
    // inputs there are.
    ASSERT_EQ(arguments.size(), 6u);
    EXPECT_EQ(arguments[5], "-mi");
    // The parent path comes without a closing slash and the temp folder with one, hence the added
    // "/".
    EXPECT_EQ(kxFileTools::GetParentPath(arguments[4]) + "/", mConverter.GetTempFolder());
    // A reverse search limited to position 0 finds the text only at the very start, so this is a
    // test for a prefix.
    EXPECT_EQ(kxFileTools::GetFileName(arguments[4]).rfind("ImageDescriptors-", 0), 0u);
    kxString expected;
    for (const kxString& input : inputs)
      expected += input + "\n";
    EXPECT_EQ(mConverter.GetListFile(0), expected);
    // The list names the user's files, so only its owner may read or write it. Mode and content
    // have to be recorded while the converter runs, because the file is gone once CreateCache
    // returns.
    EXPECT_EQ(mConverter.GetListFileMode(0), "600\n");
    EXPECT_FALSE(kxFileTools::Exists(arguments[4]));
  }
  for (const kxString& input : inputs)
  {
    std::vector<kxImageDescriptor> descriptors;
    ASSERT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, input, descriptors)) << input;
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors[0].mImagePath, input);
    // The cache names the converter it ran.
    EXPECT_EQ(descriptors[0].mFileConverter, mConverter.GetProgram());
  }
  // Looking up the inputs started no further run: the answers came from the one batch.
  EXPECT_EQ(mConverter.GetCallCount(), 1);
}

// 10 and 11 lie on either side of the command line limit. 25 would need three groups of ten, so a
// single run shows that the list file is not split.
INSTANTIATE_TEST_SUITE_P(Counts, kxImageInspectorBatch, testing::Values(1, 10, 11, 25));

TEST_F(kxImageInspectorTest, NamesStayOneInputAndComeBackByteEqual)
{
  // Each name would break a particular shortcut: quotes and blanks a shell-like split, the bytes
  // ff fe a conversion to UTF-8, the markup an unescaped answer, and "-mi" is spelled like the
  // option that goes with the list file.
  std::vector<kxString> inputs = {"/d/quote \" in\" -i x.tif",
                                  "/d/two  blanks .tif",
                                  "/d/non-utf8 \xff\xfe.tif",
                                  "/d/markup <&> .tif",
                                  "-mi",
                                  "/d/tab\tname.tif"};
  // Six special names and five plain ones make eleven, just enough for the list file. The two
  // names with line breaks added below do not count towards it.
  for (size_t i = inputs.size(); i < 11; ++i)
    inputs.push_back("/d/plain " + std::to_string(i) + ".tif");
  inputs.push_back("/d/line\nfeed.tif");
  inputs.push_back("/d/carriage\rreturn.tif");
  mConverter.SetAnswer(Answers(inputs));
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");

  // Eleven listable names in the list file, the two with line breaks on the
  // command line.
  ASSERT_EQ(mConverter.GetCallCount(), 2);
  const kxString list = mConverter.GetListFile(0);
  // The list holds one path per line, so a name with a line feed or carriage return would be read
  // back as two. "line" and "carriage" occur in no other input.
  EXPECT_EQ(list.find("line"), kxString::npos);
  EXPECT_EQ(list.find("carriage"), kxString::npos);
  EXPECT_NE(list.find("/d/non-utf8 \xff\xfe.tif\n"), kxString::npos);
  // The second run gets the two names as whole arguments, where a line break has no special
  // meaning.
  EXPECT_EQ(Tail(mConverter.GetArguments(1), 4),
            (std::vector<kxString>{"/d/line\nfeed.tif", "/d/carriage\rreturn.tif"}));
  for (const kxString& input : inputs)
  {
    std::vector<kxImageDescriptor> descriptors;
    ASSERT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, input, descriptors)) << input;
    ASSERT_EQ(descriptors.size(), 1u);
    EXPECT_EQ(descriptors[0].mImagePath, input);
    EXPECT_EQ(descriptors[0].mDependentFiles, std::vector<kxString>{input});
  }
}

// Without a list file the inputs are split into groups of ten in their given order: 23 inputs make
// runs of 10, 10 and 3.
TEST_F(kxImageInspectorTest, ListFileThatCannotBeWrittenFallsBackToCommandLineGroups)
{
  const std::vector<kxString> inputs = Paths(23);
  mConverter.SetAnswer(Answers(inputs));
  // With the temp folder gone, creating the list file in it has to fail.
  ASSERT_TRUE(kxFileTools::Remove(mConverter.GetTempFolder()));
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");
  ASSERT_EQ(mConverter.GetCallCount(), 3);
  EXPECT_EQ(Tail(mConverter.GetArguments(0), 4).size(), 10u);
  // The third run starts at input 20 and holds the inputs 20, 21 and 22.
  EXPECT_EQ(Tail(mConverter.GetArguments(2), 4), Tail(inputs, 20));
  std::vector<kxImageDescriptor> descriptors;
  // The last input comes from the last group, so the answers of the separate runs end up in one
  // cache.
  EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, inputs[22], descriptors));
}

TEST_F(kxImageInspectorTest, ListFileIsNeverWrittenThroughAPlantedLink)
{
  // Another user plants a link under the next unique name: the list file is
  // not written through it, the inputs go on the command line instead.
  const kxString victim = kxTestSandbox::MakeFolder("victim") + "target";
  kxFakeConverter::Write(victim, "keep");
  kxSandboxSysInfo info(mConverter.GetTempFolder());
  const kxString next = info.GetUniqueFileName(mConverter.GetTempFolder(), "ImageDescriptors", "txt");
  // The counter advances per call: plant links for the next few names.
  const kxString prefix = next.substr(0, next.rfind('-') + 1);
  // The number conversion stops at the first character that is no digit, so a rest such as "7.txt"
  // gives 7.
  const uint64_t counter = std::stoull(next.substr(prefix.size()));
  for (uint64_t i = counter; i < counter + 4; ++i)
    ASSERT_EQ(symlink(victim.c_str(), (prefix + std::to_string(i) + ".txt").c_str()), 0);

  // Twelve inputs are over the limit of ten, so the inspector would use a list file if it could
  // create one.
  const std::vector<kxString> inputs = Paths(12);
  mConverter.SetAnswer(Answers(inputs));
  kxImageInspector::CreateCache(inputs, {}, "");
  EXPECT_EQ(kxFakeConverter::Read(victim), "keep");
  // The fallback splits twelve inputs into runs of 10 and 2. A list file would have needed one
  // run.
  ASSERT_EQ(mConverter.GetCallCount(), 2);
  EXPECT_EQ(Tail(mConverter.GetArguments(0), 4).size(), 10u);
}

// One output stream mixes good documents with log lines, a document that breaks off inside a tag,
// one with a foreign root and one without content. The reader has to find its way back at the next
// document, so a damaged one costs the answer for /d/b.tif and no other.
TEST_F(kxImageInspectorTest, JunkAndMalformedDocumentsCostOnlyTheirOwnAnswers)
{
  const std::vector<kxString> inputs = {"/d/a.tif", "/d/b.tif", "/d/c.tif", "/d/d.tif", "/d/e.tif"};
  // The document for /d/b.tif ends within its Image tag and the one for /d/c.tif follows directly.
  // Reading on to the next ">" would swallow the start of the good answer.
  mConverter.SetAnswer(0, "starting up\n" + kxAnswer(inputs[0]) + "a log line after the root\n" +
                            "<?xml version=\"1.0\"?>\n<Images>\n<File path=\"/d/b.tif\"/>\n"
                            "<Image path=\"/d/b.tif\"\n" +
                            kxAnswer(inputs[2]) + "<?xml version=\"1.0\"?><NotImages/>\n" +
                            "<?xml version=\"1.0\"?><Images/>\n" + kxAnswer(inputs[3]) +
                            kxAnswer(inputs[4]) + "trailing noise\n");
  // The answer to the second run names another path on purpose: a run with one input needs no path
  // to tell whose answer it is.
  mConverter.SetAnswer(1, kxAnswer("/d/whatever.tif", {"rerun"}));
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");

  for (const kxString& input : {inputs[0], inputs[2], inputs[3], inputs[4]})
  {
    std::vector<kxImageDescriptor> descriptors;
    EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, input, descriptors)) << input;
    EXPECT_EQ(descriptors.size(), 1u) << input;
  }
  // The four intact answers were served without a new run, so the next one has index 1.
  EXPECT_EQ(mConverter.GetCallCount(), 1);
  // The broken answer is described again by itself.
  const std::vector<kxImageDescriptor> rerun = kxImageInspector::GetImageDescriptors(cache, inputs[1]);
  ASSERT_EQ(mConverter.GetCallCount(), 2);
  EXPECT_EQ(Tail(mConverter.GetArguments(1), 4), std::vector<kxString>{inputs[1]});
  ASSERT_EQ(rerun.size(), 1u);
  EXPECT_EQ(rerun[0].mDataSetName, "rerun");
  // The descriptor from the lone run carries a converter path that differs from the program
  // started, whereas those of a batch name that program.
  EXPECT_EQ(rerun[0].mFileConverter, "/elsewhere/VoximaConvert");
}

// Batch answers are matched by the exact spelling of the path: "/d//a.tif" does not answer
// "/d/a.tif", although both lead to the same file. A run for a single input accepts the other
// spelling.
TEST_F(kxImageInspectorTest, AnswerUnderAnotherSpellingIsRunAgainAlone)
{
  mConverter.SetAnswer(0, kxAnswer("/d//a.tif") + kxAnswer("/d/empty.tif", {}));
  mConverter.SetAnswer(1, kxAnswer("/d//a.tif", {"alone"}));
  kxImageInspector::cCache cache =
    kxImageInspector::CreateCache(std::list<kxString>{"/d/a.tif", "/d/empty.tif"}, {}, "");

  // Starts with one element, so that an empty result proves the lookup cleared the list rather
  // than left it alone.
  std::vector<kxImageDescriptor> descriptors{kxImageDescriptor()};
  EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, "/d/empty.tif", descriptors));
  EXPECT_TRUE(descriptors.empty());
  // The order of these two lookups matters. The first reports that the cache holds nothing for the
  // input, and that lookup itself makes the second one report a known, empty answer.
  EXPECT_FALSE(kxImageInspector::GetCachedImageDescriptors(cache, "/d/a.tif", descriptors));
  // Remembered as not covered from now on.
  EXPECT_TRUE(kxImageInspector::GetCachedImageDescriptors(cache, "/d/a.tif", descriptors));
  EXPECT_TRUE(descriptors.empty());

  const std::vector<kxImageDescriptor> alone = kxImageInspector::AnalyseFile("/d/a.tif", {}, "");
  ASSERT_EQ(alone.size(), 1u);
  EXPECT_EQ(alone[0].mDataSetName, "alone");
  EXPECT_EQ(mConverter.GetCallCount(), 2);
  // Without a cache the file is described in a run of its own, the third. No answer is scripted
  // for it, so the list is empty.
  EXPECT_EQ(kxImageInspector::GetImageDescriptors(nullptr, "/d/a.tif").size(), 0u);
  EXPECT_EQ(mConverter.GetCallCount(), 3);
}

// The run answers a and then hangs. The first input without an answer, b, is taken as the cause
// and fails, while c was not reached yet and gets a run of its own.
TEST_F(kxImageInspectorTest, SilentConverterFailsTheInputItWasDescribingAndTheRestRunAlone)
{
  UseSilenceTimeout(2000);
  const std::vector<kxString> inputs = {"/d/a.tif", "/d/b.tif", "/d/c.tif"};
  mConverter.SetAnswer(0, kxAnswer("/d/a.tif"));
  mConverter.SetBehaviour(0, "hang");
  mConverter.SetAnswer(1, kxAnswer("/d/c.tif", {"alone"}));
  const auto start = std::chrono::steady_clock::now();
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");
  // The bound is far above the timeout of 2 s, so a slow machine does not fail the test but a wait
  // without end does.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));

  // Signal 0 sends nothing and just asks whether the process exists. A child that ended but was
  // not waited for would still be found, so ESRCH shows that it was both ended and reaped.
  EXPECT_EQ(kill(mConverter.GetProcessId(0), 0), -1);
  EXPECT_EQ(errno, ESRCH);
  EXPECT_EQ(kxImageInspector::GetImageDescriptors(cache, "/d/a.tif").size(), 1u);
  // b was being described when the converter fell silent: failed, not run again.
  const auto lookUpB = [&cache] { kxImageInspector::GetImageDescriptors(cache, "/d/b.tif"); };
  // Asked twice because the failure has to be remembered: both lookups throw the same reason and
  // the call count below stays at 1.
  EXPECT_EQ(TimeoutReason(lookUpB), "the converter stopped answering after 2 s");
  EXPECT_EQ(TimeoutReason(lookUpB), "the converter stopped answering after 2 s");
  EXPECT_EQ(mConverter.GetCallCount(), 1);
  const std::vector<kxImageDescriptor> c = kxImageInspector::GetImageDescriptors(cache, "/d/c.tif");
  ASSERT_EQ(mConverter.GetCallCount(), 2);
  EXPECT_EQ(Tail(mConverter.GetArguments(1), 4), std::vector<kxString>{"/d/c.tif"});
  ASSERT_EQ(c.size(), 1u);
  EXPECT_EQ(c[0].mDataSetName, "alone");

  // A one-file run that falls silent fails its input with the configured time.
  UseSilenceTimeout(200);
  // The batch was run 0 and the lookup of c run 1, so the next run has index 2.
  mConverter.SetBehaviour(2, "hang");
  EXPECT_EQ(TimeoutReason([] { kxImageInspector::AnalyseFile("/d/b.tif", {}, ""); }),
            "the converter stopped answering after 0.2 s");
}

// The converter's warnings name the input first; a path may hold ": " itself.
TEST_F(kxImageInspectorTest, InputAnsweredWithoutImagesFailsWithTheConverterReasons)
{
  // Cutting a warning at its first ": " would give "/d/b" for the second input. The third one
  // resembles it, to show that the reasons do not end up with a neighbour.
  const std::vector<kxString> inputs = {"/d/a.tif", "/d/b: c.tif", "/d/b.tif", "/d/none.tif"};
  mConverter.SetAnswer(0, kxAnswer(inputs[0]) + kxAnswer(inputs[1], {}) + kxAnswer(inputs[2], {}) +
                            kxAnswer(inputs[3], {}));
  // The warning for a is harmless because a has an image. The two lines for "/d/b: c.tif" are
  // joined by a line feed, and the line without "warning:" and the one for a file nobody asked
  // about are dropped.
  mConverter.SetErrors(0, "warning: /d/a.tif: ImageJ description does not match its stack\n"
                          "warning: /d/b: c.tif: the file ends early\n"
                          "libtiff noise\n"
                          "warning: /d/b: c.tif: image 1 left out: part of page 1's pixels lie beyond "
                          "the end of the file: strip or tile 0 lies outside the file\n"
                          "warning: /d/elsewhere.tif: not asked for\n");
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");

  EXPECT_EQ(kxImageInspector::GetImageDescriptors(cache, inputs[0]).size(), 1u);
  // Only the leading path is cut off. Later colons, as in "left out: part of page 1's pixels",
  // belong to the reason and stay.
  EXPECT_EQ(ReasonOf<kxFileIOException>([&] { kxImageInspector::GetImageDescriptors(cache, inputs[1]); }),
            "the file ends early\nimage 1 left out: part of page 1's pixels lie beyond the end of the "
            "file: strip or tile 0 lies outside the file");
  // Without a reason an empty answer is no damage: the file is of no known type.
  EXPECT_TRUE(kxImageInspector::GetImageDescriptors(cache, inputs[2]).empty());
  EXPECT_TRUE(kxImageInspector::GetImageDescriptors(cache, "/d/elsewhere.tif").empty());
  EXPECT_EQ(ReasonOf<kxFileIOException>([] { kxImageInspector::AnalyseFile("/d/none.tif", {}, ""); }),
            "");

  // Index 3 follows from the lookups above: the batch was run 0, elsewhere.tif, which the cache
  // does not cover, took run 1, and none.tif run 2.
  mConverter.SetAnswer(3, kxAnswer("/d/alone.tif", {}));
  mConverter.SetErrors(3, "warning: /d/alone.tif: directory is damaged\n");
  EXPECT_EQ(ReasonOf<kxFileIOException>([] { kxImageInspector::AnalyseFile("/d/alone.tif", {}, ""); }),
            "directory is damaged");
}

// Unlike a silent or crashed run, an excess of output leaves b with an empty list: no exception
// and no run of its own.
TEST_F(kxImageInspectorTest, FloodingConverterIsEndedAndItsInputsAreNotDescribed)
{
  mConverter.SetAnswer(0, kxAnswer("/d/a.tif"));
  mConverter.SetBehaviour(0, "flood");
  kxImageInspector::cCache cache =
    kxImageInspector::CreateCache(std::vector<kxString>{"/d/a.tif", "/d/b.tif"}, {}, "");
  // The process no longer exists when CreateCache returns, so the flood was cut off rather than
  // left running.
  EXPECT_EQ(kill(mConverter.GetProcessId(0), 0), -1);
  EXPECT_TRUE(kxImageInspector::GetImageDescriptors(cache, "/d/b.tif").empty());
  EXPECT_EQ(mConverter.GetCallCount(), 1);
}

// A crash ends the run by itself, so b is not blamed as it would be after a silence: it gets
// another try alone, and the answer for a from before the crash is kept.
TEST_F(kxImageInspectorTest, CrashKeepsEarlierAnswersAndLaterInputsRunAlone)
{
  mConverter.SetAnswer(0, kxAnswer("/d/a.tif"));
  mConverter.SetBehaviour(0, "crash");
  mConverter.SetAnswer(1, kxAnswer("/d/b.tif", {"second"}));
  kxImageInspector::cCache cache =
    kxImageInspector::CreateCache(std::vector<kxString>{"/d/a.tif", "/d/b.tif"}, {}, "");
  EXPECT_EQ(kxImageInspector::GetImageDescriptors(cache, "/d/a.tif").size(), 1u);
  const std::vector<kxImageDescriptor> b = kxImageInspector::GetImageDescriptors(cache, "/d/b.tif");
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(b[0].mDataSetName, "second");
}

// A describe that runs out of memory ends its run with a line that names
// the input: that input fails with it, the ones after it run alone.
TEST_F(kxImageInspectorTest, AnInputShortOfMemoryFailsWithTheConverterLine)
{
  const std::vector<kxString> inputs = {"/d/a.tif", "/d/large.tif", "/d/c.tif"};
  mConverter.SetAnswer(0, kxAnswer(inputs[0]));
  // The line starts with "error:" rather than "warning:", yet its path and reason are taken apart
  // in the same way.
  mConverter.SetErrors(0, "error: /d/large.tif: not enough memory while describing\n");
  mConverter.SetAnswer(1, kxAnswer(inputs[2]));
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");
  EXPECT_EQ(kxImageInspector::GetImageDescriptors(cache, inputs[0]).size(), 1u);
  EXPECT_EQ(ReasonOf<kxFileIOException>([&] { kxImageInspector::GetImageDescriptors(cache, inputs[1]); }),
            "not enough memory while describing");
  EXPECT_EQ(kxImageInspector::GetImageDescriptors(cache, inputs[2]).size(), 1u);
  // The batch and the lone run for c make two; the large input was not tried again.
  EXPECT_EQ(mConverter.GetCallCount(), 2);
}

TEST_F(kxImageInspectorTest, GarbageOrMissingConverterDescribesNothing)
{
  // The explicit length keeps the zero byte at the start, where a string made from the bare
  // literal would end and be empty.
  kxFakeConverter::Write(mConverter.GetFolder() + "answer",
                         kxString("\x00\xff<?xml <Images><File path=\"/d/a.tif\"\x01\n<?xml", 40) +
                           "</Images>\n<Images/>\n");
  std::vector<kxString> inputs = Paths(12);
  EXPECT_TRUE(
    kxImageInspector::GetImageDescriptors(kxImageInspector::CreateCache(inputs, {}, ""), inputs[0])
      .empty());

  // From here on no process can be started, which has to give an empty result as well, not an
  // exception.
  ASSERT_TRUE(kxFileTools::Remove(mConverter.GetProgram()));
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(inputs, {}, "");
  // The twelve inputs call for a list file, and it must not stay behind when the converter cannot
  // be started.
  EXPECT_TRUE(kxFileTools::IsEmpty(mConverter.GetTempFolder()));
  EXPECT_TRUE(kxImageInspector::GetImageDescriptors(cache, inputs[0]).empty());
  // No inputs still give a cache object, so callers need not test for null.
  EXPECT_TRUE(kxImageInspector::CreateCache(std::vector<kxString>{}, {}, "") != nullptr);
}

// Format and plugin folder are option and value pairs placed before "-i", so the first input moves
// from index 4 to 6 when one of them is given.
TEST_F(kxImageInspectorTest, PassesThePluginFolderAsOnePairAndOnlyWhenSet)
{
  mConverter.SetAnswer(kxAnswer("/d/a.tif"));
  kxImageInspector::AnalyseFile("/d/a.tif", {}, "Tiff");
  kxImageInspector::SetFileReaderPluginsPath("/opt/plug ins");
  kxImageInspector::AnalyseFile("/d/a.tif", {}, "");
  // The plugin path is still empty from SetUp, so "-frp" is left out altogether instead of being
  // passed with an empty value.
  EXPECT_EQ(mConverter.GetArguments(0),
            (std::vector<kxString>{"-d", "-l", "warning", "-if", "Tiff", "-i", "/d/a.tif"}));
  EXPECT_EQ(mConverter.GetArguments(1),
            (std::vector<kxString>{"-d", "-l", "warning", "-frp", "/opt/plug ins", "-i", "/d/a.tif"}));
  EXPECT_EQ(kxImageInspector::GetDefaultConverterPath(), mConverter.GetProgram());
}

TEST_F(kxImageInspectorTest, CancelEndsTheRemainingGroups)
{
  const std::vector<kxString> inputs = Paths(25);
  mConverter.SetAnswer(Answers(inputs));
  // Without the temp folder the 25 inputs would need three runs of 10, 10 and 5, which leaves
  // later groups for the cancel to prevent.
  ASSERT_TRUE(kxFileTools::Remove(mConverter.GetTempFolder()));
  kxImageInspector::CreateCache(
    inputs, [] { return true; }, "");
  // The first group's child is ended at its first wake-up, perhaps before
  // it ran at all; no later group starts.
  EXPECT_LE(mConverter.GetCallCount(), 1);
}

namespace
{
// The parameters are lines of name and value inside the element. The name line ends with a
// carriage return and a line feed, and the tests expect the name without the carriage return.
kxString MetaDataImage(uint64_t index, uint64_t count, const kxString& name)
{
  return "<Image>\n<ImplParameters>[kxImage]\nmName = " + name +
         "\r\nmUnit = um\n</ImplParameters>\n<BaseNumberOfDataSets>" + std::to_string(count) +
         "</BaseNumberOfDataSets>\n<BaseActiveDataSetIndex>" + std::to_string(index) +
         "</BaseActiveDataSetIndex>\n<ImplDataType>UInt16</ImplDataType>\n"
         "<ImplDataSizeV>4 3 2 1 1</ImplDataSizeV>\n</Image>\n";
}
} // namespace

// Images arrive in any order and are placed by their index, so "first", printed third, comes out
// at position 0.
TEST_F(kxImageInspectorTest, MetaDataFilesEachImageAtItsIndex)
{
  kxApplicationUnit::SetImpl(new kxApplicationUnitImpl());
  // Index 99 lies beyond its count of 2, and the largest 64-bit number would wrap to 0 if 1 were
  // added. Index 4000000000 fits its own count, but a list sized by it would be huge. All three
  // are left out and two images remain.
  mConverter.SetAnswer(MetaDataImage(1, 2, "second") + MetaDataImage(99, 2, "beyond") +
                       MetaDataImage(0, 2, "first") +
                       MetaDataImage(18446744073709551615u, 18446744073709551615u, "absurd") +
                       MetaDataImage(4000000000u, 4000000001u, "huge"));
  kxImageInspector::SetFileReaderPluginsPath("/opt/plugins");
  const std::vector<kxSectionContainer> images =
    kxImageInspector::GetMetaData("/d/a b.tif", {}, mConverter.GetProgram());
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].GetParameter("Image", "Name"), "first");
  EXPECT_EQ(images[1].GetParameter("Info", "Name"), "second");
  // The size "4 3 2 1 1" is shown without its last two ones.
  EXPECT_EQ(images[1].GetParameter("Info", "Size"), "4 x 3 x 2");
  // A metadata run has its own order of arguments: the plugin folder follows the input here, while
  // a describe run puts it before "-i".
  EXPECT_EQ(mConverter.GetArguments(0), (std::vector<kxString>{"--metadata", "-l", "none", "-i",
                                                               "/d/a b.tif", "-frp", "/opt/plugins"}));
  // A converter that does not exist gives an empty list, not an exception.
  EXPECT_TRUE(kxImageInspector::GetMetaData("/d/a.tif", {}, mConverter.GetFolder() + "none").empty());
}

// Both programs name "Tiff", which the set keeps once. The two blanks in 'Extra  Tiff' must not
// produce an empty format name, and the entry whose program does not exist adds nothing.
TEST_F(kxImageInspectorTest, FormatsAreTheUnionOfEveryInstalledConverter)
{
  mConverter.SetAnswer("ImageJTiff OmeTiff Tiff\n");
  const kxString other = kxTestSandbox::MakeFolder("other") + "OtherConvert";
  kxFakeConverter::Write(other, "#!/bin/sh\necho 'Extra  Tiff'\n");
  // The written script needs the execute permission to be started as a program.
  chmod(other.c_str(), 0755);
  kxImageInspector::SetPreferences(
    kxSectionContainer({{"FileConverter",
                         {{"FileConverterInstallations", "OtherConvert;Gone"},
                          {"OtherConvert", other},
                          {"OtherConvert_Enabled", "true"},
                          {"Gone", "/nowhere/Gone"}}}}));
  EXPECT_EQ(kxImageInspector::GetFormats({}),
            (std::set<kxString>{"Extra", "ImageJTiff", "OmeTiff", "Tiff"}));
  EXPECT_EQ(mConverter.GetArguments(0), std::vector<kxString>{"--formats"});
  // This gives the text of the default converter alone, without its line feed and without the
  // "Extra" of the other installation.
  EXPECT_EQ(kxImageInspector::GetFileFormatsXml({}), "ImageJTiff OmeTiff Tiff");
}

namespace
{
struct cImageFileCase
{
  const char* mName;
  // The Image element's path and attributes, its dependencies.
  const char* mImage;
  // The text "true" or "false", pasted as it stands into the isSeriesConfigurable attribute.
  const char* mSeries;
  // Each entry becomes one Dependency element; whether the input and the image path are both in
  // here decides the outcome.
  std::vector<kxString> mFiles;
  // The file the input is listed as.
  const char* mListedAs;
};

class kxImageFileTest : public kxImageInspectorTest, public testing::WithParamInterface<cImageFileCase>
{
};
} // namespace

// An input answered with another file's image, which with the input is among
// the image's files, is listed as that file, whose answer it gives too; a
// series member stays itself, as does an input whose answer names a file
// it does not hold.
TEST_P(kxImageFileTest, AnInputAnsweredWithAnotherFilesImageStandsForIt)
{
  const cImageFileCase& row = GetParam();
  const kxString input = "/d/cells.ids";
  kxString answer =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Images>\n<File path=\"" + input +
    "\"/>\n<Image path=\"" + row.mImage + "\" isSeriesConfigurable=\"" + row.mSeries +
    "\" imageIndex=\"0\" fileformat=\"ICS\" DataSizeV=\"4 3 2 1 1\">\n<FilesDependencies>\n";
  for (const kxString& file : row.mFiles)
    answer += "<Dependency value=\"" + file + "\"/>\n";
  mConverter.SetAnswer(answer + "</FilesDependencies>\n</Image>\n</Images>\n");
  kxImageInspector::cCache cache = kxImageInspector::CreateCache(std::vector<kxString>{input}, {}, "");

  const kxString listedAs = row.mListedAs;
  EXPECT_EQ(cache->GetImageFile(input), listedAs);
  std::vector<kxImageDescriptor> descriptors;
  // The lookup uses the listed name, which may be a file that was not among the inputs.
  EXPECT_EQ(kxImageInspector::GetCachedImageDescriptors(cache, listedAs, descriptors), true);
  ASSERT_EQ(descriptors.size(), 1u);
  // The descriptor keeps the path from the answer, even in the rows where the input stays listed
  // as itself.
  EXPECT_EQ(descriptors[0].mImagePath, row.mImage);
  EXPECT_EQ(mConverter.GetCallCount(), 1);
}

// The first row meets every condition and is listed as cells.ics. The others change one thing: the
// image is the input itself, it belongs to a series, its own path is missing from the files, or
// the input is missing from them.
INSTANTIATE_TEST_SUITE_P(
  Answers, kxImageFileTest,
  testing::Values(
    cImageFileCase{"DataFile", "/d/cells.ics", "false", {"/d/cells.ics", "/d/cells.ids"}, "/d/cells.ics"},
    cImageFileCase{"Itself", "/d/cells.ids", "false", {"/d/cells.ids"}, "/d/cells.ids"},
    cImageFileCase{
      "SeriesMember", "/d/cells.ics", "true", {"/d/cells.ics", "/d/cells.ids"}, "/d/cells.ids"},
    cImageFileCase{"ImageNotAmongItsFiles", "/d/cells.ics", "false", {"/d/cells.ids"}, "/d/cells.ids"},
    cImageFileCase{"InputNotAmongItsFiles", "/d/cells.ics", "false", {"/d/cells.ics"}, "/d/cells.ids"}),
  kxTestRowName());
