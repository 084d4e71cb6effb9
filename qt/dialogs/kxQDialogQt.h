#pragma once

#include <memory>

#include <QDialog>

#include "kxContextHelpInterface.h"

class kxContextHelpQt;

// Base of the program's dialogs: a close button in the title bar and the
// "Show Help" context entry for the dialog's class. Shown as a window, it
// takes the size it had when first shown where the screen has room for it,
// else the screen's available area. Placed inside another window (a
// preference page), it leaves Return and Escape to that window.
class kxQDialogQt : public QDialog, public kxContextHelpInterface
{
  Q_OBJECT

public:
  explicit kxQDialogQt(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~kxQDialogQt() override;

  void ShowContextHelp() override;
  void setVisible(bool visible) override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private:
  std::shared_ptr<kxContextHelpQt> mContextHelp;
  // The size the window asks for; invalid until it is first shown.
  QSize mWantedSize;
};
