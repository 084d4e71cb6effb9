#pragma once

#include "kxString.h"

// Generic dialog that lets the user choose one entry of a list below a
// message. Made by the environment factory and owned by the caller. The base
// shows nothing: it selects nothing and is never accepted.
class kxDlgSelectBox
{
public:
  virtual ~kxDlgSelectBox();

  // Runs the dialog modally; true when the user accepted it.
  virtual bool Exec();
  virtual void SetMessage(const kxString& text);
  virtual void AddItem(const kxString& text);
  // Selects the first entry equal to `text` (letter case counts), or none.
  virtual void SelectItem(const kxString& text);
  // The selected entry's text, "" when nothing is selected.
  virtual kxString GetSelectedItem();
};
