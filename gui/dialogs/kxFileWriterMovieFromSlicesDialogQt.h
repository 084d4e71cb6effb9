#pragma once

#include "kxFileWriterMovieFromSlicesDialog.h"
#include "kxQDialogQt.h"
#include "ui_kxFileWriterMovieFromSlicesDialogQt.h"

// The options of a movie made from slices as a dialog. Key events that reach
// the dialog itself are ignored: Escape does not reject it and Return does
// not press a default button. GUI thread only.
class kxFileWriterMovieFromSlicesDialogQt : public kxQDialogQt, public kxFileWriterMovieFromSlicesDialog
{
  Q_OBJECT

public:
  explicit kxFileWriterMovieFromSlicesDialogQt(QWidget* parent);
  ~kxFileWriterMovieFromSlicesDialogQt() override;

  bool Execute() override;
  // Writes nothing back into the model.
  void UpdateView() override;

protected:
  void keyPressEvent(QKeyEvent* event) override;

private slots:
  void on_mFrameRateSpinBox_valueChanged(int value);
  void on_mCompressionFactorHorizontalSlider_valueChanged(int value);
  void on_mFormatComboBox_activated(int index);

private:
  Ui::kxFileWriterMovieFromSlicesDialogQtClass mForm;
};
