#pragma once

#include "kxDebugInfo.h"
#include "kxQDialogQt.h"
#include "ui_kxDebugInfoQt.h"

// The "Debug Zone" tool window of the debug panel. It starts hidden and
// shows itself when the GUI thread displays text in it; text arriving on
// other threads is dropped.
class kxDebugInfoQt : public kxQDialogQt, private Ui::kxDebugInfoQtClass, public kxDebugInfo
{
  Q_OBJECT

public:
  explicit kxDebugInfoQt(QWidget* parent);

  void Show() override;
  void Hide() override;
  bool IsVisible() override;
  void UpdateControls() override;
  void AppendText(const kxString& text, const kxColorRGB& color) override;

private slots:
  void on_mShowCoutPushButton_clicked(bool checked);
  void on_mShowDebugPushButton_clicked(bool checked);
  void on_mShowTracePushButton_clicked(bool checked);
  void on_mTraceLevelSpinBox_valueChanged(int value);
  void on_mClearLogPushButton_clicked();
  void on_mDebug00PushButton_clicked();
  void on_mDebug01PushButton_clicked();
  void on_mDebug02PushButton_clicked();
  void on_mDebug03PushButton_clicked();

private:
  bool IsGuiThread() const;
};
