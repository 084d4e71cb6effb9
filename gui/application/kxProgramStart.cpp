/*
 * Sets up what the whole process shares around the Qt application object: crash reporting, scaling
 * attributes and the handling of Qt messages.
 */
#include "kxProgramStart.h"

#include <cstdio>
#include <cstdlib>

#include <unistd.h>

#include <QCoreApplication>
#include <QString>

#include "kxCrashReporter.h"
#include "kxProgramVersion.h"
#include "kxStringConvert.h"

void kxInitCrashReporter(int argc, char** argv)
{
  const kxProgramVersion& program = kxGetProgramVersion();
  const kxString version = kxToString(program.GetMajor()) + "." + kxToString(program.GetMinor()) + "." +
                           kxToString(program.GetPatch());
  kxCrashReporter::Init(argc, argv, program.GetCompany(), program.GetName(), version,
                        kxToString(program.GetBuild()));
}

void kxSetHighDpiAttributes()
{
  // A variable counts as set even when its value is empty.
  if (qEnvironmentVariableIsSet("QT_DEVICE_PIXEL_RATIO") ||
      qEnvironmentVariableIsSet("QT_AUTO_SCREEN_SCALE_FACTOR") ||
      qEnvironmentVariableIsSet("QT_SCALE_FACTOR") ||
      qEnvironmentVariableIsSet("QT_SCREEN_SCALE_FACTORS"))
    return;
  // Qt reads this attribute while the application object is constructed, so setting it later has
  // no effect.
  QCoreApplication::setAttribute(Qt::AA_EnableHighDpiScaling, true);
  QCoreApplication::setAttribute(Qt::AA_UseHighDpiPixmaps, true);
}

void kxQtMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text)
{
  if (type != QtFatalMsg)
    return;
  // A toolkit that cannot start (no display, no platform plug-in) is the
  // machine's state, not a fault of the program: it is told, and it leaves
  // no crash report behind.
  if (QCoreApplication::startingUp())
  {
    std::fprintf(stderr, "%s\n", text.toUtf8().constData());
    // _exit flushes no stdio buffers and runs no exit handlers, so the text is pushed out first.
    std::fflush(stderr);
    _exit(1);
  }
  abort();
}

void kxQtMessageHandlerToStreams(QtMsgType type, const QMessageLogContext&, const QString& text)
{
  // Holds the UTF-8 bytes for the whole function, so the pointers from constData stay valid.
  const QByteArray bytes = text.toUtf8();
  switch (type)
  {
  case QtDebugMsg:
  case QtWarningMsg:
  case QtCriticalMsg:
    std::fprintf(stderr, "%s\n", bytes.constData());
    break;
  case QtInfoMsg:
    // Only information messages go to standard output, which keeps them apart from warnings and
    // errors.
    std::fprintf(stdout, "%s\n", bytes.constData());
    break;
  case QtFatalMsg:
    std::fprintf(stderr, "%s\n", bytes.constData());
    abort();
  }
}
