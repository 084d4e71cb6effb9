/*
 * Lets the user choose the compression and whether the scene is saved. The constructor selects the
 * radio button from the stored compression method, UpdateView sets the scene check box, and the
 * slots write clicks into the model.
 */
#include "kxFileWriterVoxima5DialogQt.h"

#include "kxCompressionAlgorithm.h"
#include "kxModelDialogSetup.h"
#include "kxSignalSlotDisconnectorQt.h"

kxFileWriterVoxima5DialogQt::kxFileWriterVoxima5DialogQt(QWidget* parent)
  : kxQDialogQt(parent, Qt::WindowFlags())
{
  mForm.setupUi(this);
  kxFinishModelDialogSetup(this);
  // Any method that is neither none nor gzip selects the small-and-fast button. Selecting it by
  // code emits no clicked signal, so the stored method stays until the user clicks.
  const kxCompressionAlgorithm compression(GetCompressionMethodRef());
  if (kxIsCompressionNone(compression))
    mForm.mNoneRadioButton->setChecked(true);
  else if (kxIsCompressionGzip(compression))
    mForm.mSmallRadioButton->setChecked(true);
  else
    mForm.mSmallAndFastRadioButton->setChecked(true);
}

kxFileWriterVoxima5DialogQt::~kxFileWriterVoxima5DialogQt() = default;

bool kxFileWriterVoxima5DialogQt::Execute()
{
  UpdateView();
  return kxExecuteModelDialog(this);
}

void kxFileWriterVoxima5DialogQt::UpdateView()
{
  const kxSignalSlotDisconnectorQt disconnector(this);
  mForm.mSaveSceneCheckBox->setChecked(GetSaveScene());
}

void kxFileWriterVoxima5DialogQt::on_mSmallAndFastRadioButton_clicked()
{
  SetCompressionMethod(31);
  UpdateView();
}

void kxFileWriterVoxima5DialogQt::on_mSmallRadioButton_clicked()
{
  SetCompressionMethod(kDefaultCompressionCode);
  UpdateView();
}

void kxFileWriterVoxima5DialogQt::on_mNoneRadioButton_clicked()
{
  SetCompressionMethod(0);
  UpdateView();
}

void kxFileWriterVoxima5DialogQt::on_mSaveSceneCheckBox_clicked(bool checked)
{
  SetSaveScene(checked);
}
