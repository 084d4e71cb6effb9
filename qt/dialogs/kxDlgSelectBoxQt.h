#pragma once

#include "kxDlgSelectBox.h"
#include "kxQDialogQt.h"
#include "ui_kxDlgSelectBoxQt.h"

class kxDlgSelectBoxQt : public kxQDialogQt, private Ui::kxDlgSelectBoxQtClass, public kxDlgSelectBox
{
  Q_OBJECT

public:
  kxDlgSelectBoxQt(const kxString& title, QWidget* parent);

  bool Exec() override;
  void SetMessage(const kxString& text) override;
  void AddItem(const kxString& text) override;
  void SelectItem(const kxString& text) override;
  kxString GetSelectedItem() override;
};
