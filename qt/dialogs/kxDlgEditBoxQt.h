#pragma once

#include <vector>

#include "kxDlgEditBox.h"
#include "kxQDialogQt.h"
#include "kxSubject.h"
#include "ui_kxDlgEditBoxQt.h"

class QComboBox;
class QGridLayout;
class QLabel;
class QLineEdit;

// The generic edit box: a group of labelled rows, each edited by a line edit
// or a combo box. Return moves to the next line edit and accepts the dialog
// from the last one. Its help topic is its title with "_" for blanks.
class kxDlgEditBoxQt : public kxQDialogQt, private Ui::kxDlgEditBoxQtClass, public kxDlgEditBox
{
  Q_OBJECT

public:
  kxDlgEditBoxQt(const kxString& title, uint32_t rows, QWidget* parent);

  kxString GetContextHelpTopic() override;

  bool Exec() override;
  void SetTitle(const kxString& text) override;
  void SetLabel(uint32_t index, const kxString& text) override;
  void SetValidator(uint32_t index, const kxString& pattern) override;
  void SetText(uint32_t index, const kxString& text) override;
  void SetEchoMode(uint32_t index, int32_t mode) override;
  void SetComboBoxItems(uint32_t index, const std::vector<cComboBoxItem>& items) override;
  kxString GetLabel(uint32_t index) override;
  kxString GetText(uint32_t index) override;
  int32_t GetEchoMode(uint32_t index) override;
  int32_t GetComboBoxIndex(uint32_t index) override;
  kxSubject& GetSubject() override;

private slots:
  void OnReturnPressed();
  void OnIndexChanged(int index);

private:
  struct cRow
  {
    QLabel* mLabel = nullptr;
    QLineEdit* mLineEdit = nullptr;
    QComboBox* mComboBox = nullptr;
  };

  void MakeLineEdit(uint32_t index);
  uint32_t RowCount() const;

  std::vector<cRow> mRowWidgets;
  QGridLayout* mGrid;
  kxSubject mSubject;
};
