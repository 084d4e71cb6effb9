/*
 * Offers codec, compression factor and frame rate for a movie. UpdateView fills the widgets from
 * the model before each run, and one slot per widget writes a change back at once. The slider and
 * the frame-rate box also signal changes made by code, so they are cut off while they are filled;
 * the codec box reports user choices only.
 */
#include "kxFileWriterMovieFromSlicesDialogQt.h"

#include <QKeyEvent>

#include "kxModelDialogSetup.h"
#include "kxSignalSlotDisconnectorQt.h"

kxFileWriterMovieFromSlicesDialogQt::kxFileWriterMovieFromSlicesDialogQt(QWidget* parent)
  : kxQDialogQt(parent, Qt::WindowFlags())
{
  mForm.setupUi(this);
  kxFinishModelDialogSetup(this);
}

kxFileWriterMovieFromSlicesDialogQt::~kxFileWriterMovieFromSlicesDialogQt() = default;

bool kxFileWriterMovieFromSlicesDialogQt::Execute()
{
  UpdateView();
  return kxExecuteModelDialog(this);
}

void kxFileWriterMovieFromSlicesDialogQt::UpdateView()
{
  // The frame-rate box is cut as well: its range and value changes would
  // otherwise write a rounded or clamped rate back into the model.
  const kxSignalSlotDisconnectorQt sliderCut(
    mForm.mCompressionFactorHorizontalSlider, SIGNAL(valueChanged(int)), this,
    SLOT(on_mCompressionFactorHorizontalSlider_valueChanged(int)));
  const kxSignalSlotDisconnectorQt frameRateCut(mForm.mFrameRateSpinBox, SIGNAL(valueChanged(int)), this,
                                                SLOT(on_mFrameRateSpinBox_valueChanged(int)));
  // Emptied first because each refresh adds the whole list again. The activated signal does not
  // fire for these changes, so the codec in the model stays as it is.
  mForm.mFormatComboBox->clear();
  for (uint32_t i = 0; i < GetNumberOfCodecs(); ++i)
    mForm.mFormatComboBox->addItem(QString::fromStdString(GetCodecName(i)));
  mForm.mFormatComboBox->setCurrentIndex(GetCodecIndex());
  mForm.mCompressionFactorLabel->setText(QString::fromStdString(GetCompressionFactorText()));
  mForm.mCompressionFactorHorizontalSlider->setRange(0, 100);
  mForm.mCompressionFactorHorizontalSlider->setTickInterval(10);
  mForm.mCompressionFactorHorizontalSlider->setValue(static_cast<int>(GetCompressionFactor()));
  // The range goes first, or setValue() would clamp to the previous one. A rate of 24.9 shows as
  // 24 and one of 250 as 100, while the model keeps its own value.
  mForm.mFrameRateSpinBox->setRange(1, 100);
  mForm.mFrameRateSpinBox->setValue(static_cast<int>(GetFrameRate()));
}

void kxFileWriterMovieFromSlicesDialogQt::keyPressEvent(QKeyEvent* event)
{
  event->ignore();
}

void kxFileWriterMovieFromSlicesDialogQt::on_mFrameRateSpinBox_valueChanged(int value)
{
  SetFrameRate(static_cast<float>(value));
}

void kxFileWriterMovieFromSlicesDialogQt::on_mCompressionFactorHorizontalSlider_valueChanged(int value)
{
  SetCompressionFactor(value);
}

void kxFileWriterMovieFromSlicesDialogQt::on_mFormatComboBox_activated(int index)
{
  SetCodecIndex(index);
}
