#pragma once

class QDialog;

// The last steps every dialog over a toolkit-neutral model takes after its
// form is built: no "?" in the title bar, and modal to its parent window
// only.
void kxFinishModelDialogSetup(QDialog* dialog);
// Runs the dialog modally; true when it was accepted.
bool kxExecuteModelDialog(QDialog* dialog);
