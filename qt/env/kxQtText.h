#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include "kxStringTools.h"

// Throws what kxBase64Decode throws for a malformed text.
QByteArray kxQByteArrayFromBase64(const kxString& text);
kxString kxBase64FromQByteArray(const QByteArray& bytes);
// "name (*.a; *.b)"; "name (*)" when the first extension is "*".
QString kxMakeQFileDialogFilter(const kxString& name, const kxStringList& extensions);
QStringList kxToQStringList(const kxStringList& texts);
// Processes the GUI thread's pending events of every kind once.
void kxProcessEvents();
