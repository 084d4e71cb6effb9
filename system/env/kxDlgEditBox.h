#pragma once

#include <cstdint>
#include <vector>

#include "kxColorRGB.h"
#include "kxString.h"

class kxSubject;

// Generic dialog of labelled rows, each edited by a line edit or a combo box,
// for toolkit-neutral callers. Made by the environment factory and owned by
// the caller. Rows count from 0; setters ignore a row beyond the last and
// getters then give their empty result.
class kxDlgEditBox
{
public:
  // One colour of a combo-box item: the table when it is not empty, else the
  // single colour.
  struct cItemColor
  {
    kxColorRGB mColor;
    kxColorTable mTable;
  };

  // One combo-box entry: its text and the colours shown beside it.
  struct cComboBoxItem
  {
    kxString mName;
    std::vector<cItemColor> mColors;
  };

  virtual ~kxDlgEditBox();

  // Runs the dialog modally; true when the user accepted it.
  virtual bool Exec() = 0;
  virtual void SetTitle(const kxString& text) = 0;
  virtual void SetLabel(uint32_t index, const kxString& text) = 0;
  // Restricts what can be typed into the row's line edit to a regular expression.
  virtual void SetValidator(uint32_t index, const kxString& pattern) = 0;
  // Makes the row's editor a line edit (if it is not) and sets its text.
  virtual void SetText(uint32_t index, const kxString& text) = 0;
  // 1 shows password bullets, any other mode normal text.
  virtual void SetEchoMode(uint32_t index, int32_t mode) = 0;
  // Makes the row's editor a combo box holding the items.
  virtual void SetComboBoxItems(uint32_t index, const std::vector<cComboBoxItem>& items) = 0;
  virtual kxString GetLabel(uint32_t index) = 0;
  // "" for a row without line edit.
  virtual kxString GetText(uint32_t index) = 0;
  virtual int32_t GetEchoMode(uint32_t index) = 0;
  // -1 for a row without combo box.
  virtual int32_t GetComboBoxIndex(uint32_t index) = 0;
  // Notified when the user presses Return in a row or picks another combo-box entry.
  virtual kxSubject& GetSubject() = 0;
};
