#pragma once

#include <memory>

#include <QWidget>

#include "kxContextHelpInterface.h"

class kxContextHelpQt;

// Base of the program's plain widgets (preference pages): the "Show Help"
// context entry for the widget's class.
class kxQWidgetQt : public QWidget, public kxContextHelpInterface
{
  Q_OBJECT

public:
  explicit kxQWidgetQt(QWidget* parent, Qt::WindowFlags flags = Qt::WindowFlags());
  ~kxQWidgetQt() override;

  void ShowContextHelp() override;

private:
  std::shared_ptr<kxContextHelpQt> mContextHelp;
};
