#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QSettings>
#include <QStandardPaths>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>

#include "kxQtEventWait.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxVoximaFileConverterApplicationQt.h"

namespace
{
struct cCacheCase
{
  uint32_t mMemory;
  uint32_t mCache;
};

class kxDataCacheSizeTest : public testing::TestWithParam<cCacheCase>
{
};

struct cCommandLineCase
{
  const char* mName;
  QStringList mArguments;
  int mExitCode;
  const char* mOutput;
  const char* mError;
};

// By name: gtest would print the bytes, padding included, which are unset.
void PrintTo(const cCommandLineCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxCommandLineTest : public testing::TestWithParam<cCommandLineCase>
{
};

struct cDeclineCase
{
  const char* mName;
  // What the user presses on the consent dialog.
  const char* mKeys;
};

void PrintTo(const cDeclineCase& row, std::ostream* stream)
{
  *stream << row.mName;
}

class kxConsentDeclineTest : public testing::TestWithParam<cDeclineCase>
{
};

// HOME, the XDG folders and TMPDIR of a user who never ran the program.
QProcessEnvironment kxMakeFreshProfile(const QString& root)
{
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::pair<const char*, const char*> folders[] = {{"HOME", "home"},
                                                         {"XDG_CONFIG_HOME", "config"},
                                                         {"XDG_DATA_HOME", "data"},
                                                         {"XDG_CACHE_HOME", "cache"},
                                                         {"XDG_STATE_HOME", "state"},
                                                         {"XDG_RUNTIME_DIR", "runtime"},
                                                         {"TMPDIR", "tmp"},
                                                         {"XDG_CONFIG_DIRS", "etc"},
                                                         {"XDG_DATA_DIRS", "share"}};
  for (const auto& [variable, folder] : folders)
  {
    QDir().mkpath(root + folder);
    environment.insert(variable, root + folder);
  }
  QFile::setPermissions(root + "runtime", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return environment;
}

// Runs the tool to its end; "" when it succeeded, else what it reported.
QString kxRunTool(const QString& program, const QStringList& arguments)
{
  QProcess tool;
  tool.start(program, arguments);
  if (!tool.waitForFinished(10000))
  {
    tool.kill();
    tool.waitForFinished();
    return "time-out";
  }
  if (tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0)
    return "";
  return "failed: " + QString::fromUtf8(tool.readAllStandardError());
}
} // namespace

TEST_P(kxDataCacheSizeTest, FollowsThePhysicalMemory)
{
  EXPECT_EQ(kxVoximaFileConverterApplicationQt::ComputeDataCacheSize(GetParam().mMemory),
            GetParam().mCache);
}

INSTANTIATE_TEST_SUITE_P(Memories, kxDataCacheSizeTest,
                         testing::Values(cCacheCase{16000, 4000}, cCacheCase{64000, 8000},
                                         cCacheCase{65536, 8000}, cCacheCase{4000, 2000},
                                         cCacheCase{8192, 2048}, cCacheCase{2000, 1600},
                                         cCacheCase{1024, 819}),
                         [](const testing::TestParamInfo<cCacheCase>& info) {
                           return "MB" + std::to_string(info.param.mMemory);
                         });

// The real program with a request to end during start-up, for a user who
// never ran it and on a machine without a display: it prints, ends with the
// code and never shows a window (the first-start dialog would wait for the
// user), leaves no crash report, and the window's stored place is still
// there for the next start.
TEST_P(kxCommandLineTest, EndsWithItsExitCodeAndTexts)
{
  const cCommandLineCase& row = GetParam();
  const QString root =
    QString::fromStdString(kxTestSandbox::MakeFolder(std::string("command-line-") + row.mName));
  QProcessEnvironment environment = kxMakeFreshProfile(root);
  const QString settingsFile = root + "config/" + QCoreApplication::organizationName() + "/" +
                               QCoreApplication::applicationName() + ".conf";
  QWidget placed;
  placed.setGeometry(200, 150, 1280, 900);
  const QString geometry = QString::fromLatin1(placed.saveGeometry().toBase64());
  QSettings(settingsFile, QSettings::IniFormat).setValue("MainWindow/Geometry", geometry);
  QProcess program;
  environment.insert("QT_QPA_PLATFORM", "xcb");
  environment.remove("DISPLAY");
  environment.remove("WAYLAND_DISPLAY");
  program.setProcessEnvironment(environment);
  program.start(KX_PROGRAM_PATH, row.mArguments);
  ASSERT_TRUE(program.waitForFinished(60000)) << row.mName;
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), row.mExitCode);
  const QString output = QString::fromUtf8(program.readAllStandardOutput());
  const QString error = QString::fromUtf8(program.readAllStandardError());
  EXPECT_TRUE(output.contains(row.mOutput)) << output.toStdString();
  EXPECT_TRUE(error.contains(row.mError)) << error.toStdString();
  EXPECT_TRUE(
    QDir(root + "data/Tarnhold/CrashReports").entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
  EXPECT_EQ(
    QSettings(settingsFile, QSettings::IniFormat).value("MainWindow/Geometry").toString().toStdString(),
    geometry.toStdString());
}

INSTANTIATE_TEST_SUITE_P(
  Options, kxCommandLineTest,
  testing::Values(
    cCommandLineCase{"Help",
                     {"-h"},
                     0,
                     "Voxima File Converter Command Line Tool Usage:\nAllowed options:\n"
                     "  -h [ --help ]         Print available options\n"
                     "  -i [ --input ] arg    Input image(s)\n"
                     "  -v [ --version ]      Voxima File Converter version\n",
                     ""},
    cCommandLineCase{"Version", {"--version"}, 0, "VoximaFileConverter x64 10.2.0 [", ""},
    cCommandLineCase{
      "Unknown", {"--bogus", "/no/such.tif"}, 1, "Usage:\nAllowed options:", "Unknown option: --bogus"},
    cCommandLineCase{"MissingValue", {"-i"}, 1, "", "Error: the required argument for option"},
    cCommandLineCase{"NoDisplay", {"/no/such.tif"}, 1, "", "failed to start"}),
  kxTestRowName());

// A first start declined on a real X server: the dialog is left with a key
// or closed by the window manager, and the program ends cleanly without
// leaving anything of the usage-data service behind.
TEST_P(kxConsentDeclineTest, EndsWithCodeZeroAndNoCrashReport)
{
  if (QGuiApplication::platformName() != "xcb")
    GTEST_SKIP() << "needs an X server";
  const QString xdotool = QStandardPaths::findExecutable("xdotool");
  const QString openbox = QStandardPaths::findExecutable("openbox");
  ASSERT_FALSE(xdotool.isEmpty() || openbox.isEmpty()) << "xdotool and openbox are not installed";
  const cDeclineCase& row = GetParam();
  const QString root =
    QString::fromStdString(kxTestSandbox::MakeFolder(std::string("decline-") + row.mName));
  const QProcessEnvironment profile = kxMakeFreshProfile(root);

  // The window manager reads its own configuration and theme from the system.
  QProcessEnvironment managerEnvironment = profile;
  managerEnvironment.insert("XDG_CONFIG_DIRS", "/etc/xdg");
  managerEnvironment.insert("XDG_DATA_DIRS", "/usr/local/share:/usr/share");
  const QString managerReady = root + "manager-ready";
  QProcess manager;
  manager.setProcessEnvironment(managerEnvironment);
  manager.start(openbox, {"--startup", "touch '" + managerReady + "'"});
  ASSERT_TRUE(kxWaitFor([&] { return QFile::exists(managerReady); }, 30000));

  QProcess program;
  QProcessEnvironment programEnvironment = profile;
  programEnvironment.insert("QT_QPA_PLATFORM", "xcb");
  program.setProcessEnvironment(programEnvironment);
  program.start(KX_PROGRAM_PATH, QStringList());
  ASSERT_TRUE(program.waitForStarted(30000));
  // The window manager may take a moment to manage the new dialog.
  QString activated = "no dialog";
  for (int attempt = 0; attempt < 20 && !activated.isEmpty(); ++attempt)
  {
    if (attempt > 0)
      QThread::msleep(250);
    activated = kxRunTool(xdotool, {"search", "--sync", "--onlyvisible", "--name", "^Data Collection$",
                                    "windowactivate", "--sync", "%1"});
  }
  EXPECT_EQ(activated, "");
  EXPECT_EQ(kxRunTool(xdotool, QStringList{"key", "--clearmodifiers"} + QString(row.mKeys).split(' ')),
            "");
  const bool ended = program.waitForFinished(30000);
  if (!ended)
    program.kill();
  manager.terminate();
  manager.waitForFinished(10000);
  ASSERT_TRUE(ended) << program.readAllStandardError().toStdString();
  const QString output =
    QString::fromUtf8(program.readAllStandardOutput() + program.readAllStandardError());
  EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(program.exitCode(), 0) << output.toStdString();
  // Nothing that never started is shut down.
  EXPECT_FALSE(output.contains("ERROR")) << output.toStdString();
  // The web client and the first-run dialog are linked in and registered.
  EXPECT_FALSE(output.contains("Error: Element self registration failed!")) << output.toStdString();
  EXPECT_TRUE(
    QDir(root + "data/Tarnhold/CrashReports").entryList(QDir::Files | QDir::NoDotAndDotDot).isEmpty());
  QStringList usageIds;
  for (QDirIterator found(root, {"tarnhold_usageid.id"}, QDir::Files, QDirIterator::Subdirectories);
       found.hasNext();)
    usageIds << found.next();
  EXPECT_TRUE(usageIds.isEmpty()) << usageIds.join(' ').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Ways, kxConsentDeclineTest,
                         testing::Values(cDeclineCase{"EscapeKey", "Escape"},
                                         cDeclineCase{"WindowManagerClose", "alt+F4"}),
                         kxTestRowName());
