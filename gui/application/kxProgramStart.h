#pragma once

#include <QtGlobal>

// What main does before the application object exists.

// Hands the process to the crash reporter with the program's identity.
void kxInitCrashReporter(int argc, char** argv);
// High-density scaling is switched on unless the user set one of the
// toolkit's own scaling variables.
void kxSetHighDpiAttributes();
// The installed handler: silent, except that a fatal message aborts; one while
// the application object starts (the toolkit found no display) is printed and
// ends the program with code 1.
void kxQtMessageHandler(QtMsgType type, const QMessageLogContext& context, const QString& text);
// A handler that writes the messages to the standard streams.
void kxQtMessageHandlerToStreams(QtMsgType type, const QMessageLogContext& context, const QString& text);
