#pragma once

#include <memory>

#include <QDialog>

#include "kxContextHelpInterface.h"

class kxContextHelpQt;

// Base of the program's dialogs: a close button in the title bar and the
// "Show Help" context entry for the dialog's class.
class kxQDialogQt : public QDialog, public kxContextHelpInterface
{
  Q_OBJECT

public:
  explicit kxQDialogQt(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~kxQDialogQt() override;

  void ShowContextHelp() override;

private:
  std::shared_ptr<kxContextHelpQt> mContextHelp;
};
