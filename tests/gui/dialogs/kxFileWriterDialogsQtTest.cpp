/*
 * Drives four file writer dialogs through their widgets and checks both directions: UpdateView
 * carries the stored settings into the widgets, and clicks or value changes carry them back to the
 * getters. Widgets are found by object name, so renaming one in a form breaks these tests at run
 * time and not at compile time. The last two tests run dialogs modally. There an answer has to be
 * queued before Execute is called, because Execute returns only once the dialog has closed.
 */
#include <QComboBox>
#include <QLabel>
#include <QTest>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "kxDialogTestSupport.h"
#include "kxFileWriterMovieFromSlicesDialogQt.h"
#include "kxFileWriterOlympusCellRDialogQt.h"
#include "kxFileWriterOmeTiffDialogQt.h"
#include "kxFileWriterVoxima5DialogQt.h"

namespace
{
// Matches on both the type and the object name. A miss is recorded as a failure but null is still
// returned, and callers dereference the result at once, so the message with the name is the last
// hint before a crash.
template <class T>
T* Child(QWidget& dialog, const char* name)
{
  T* child = dialog.findChild<T*>(name);
  EXPECT_NE(child, nullptr) << name;
  return child;
}

// Presses Escape in the dialog once it runs, then, when it is still open,
// rejects it through its Cancel button; gives whether Escape closed it.
bool EscapeCloses(QDialog& dialog, const std::function<bool()>& execute)
{
  bool closedByEscape = false;
  // Has to be registered before execute() below, which blocks until the dialog is closed.
  kxAnswerNextModal([&](QWidget* modal) {
    QTest::keyClick(modal, Qt::Key_Escape);
    // keyClick delivers the key before it returns, so visibility can be read straight away.
    closedByEscape = !modal->isVisible();
    if (!closedByEscape)
      Child<QPushButton>(dialog, "cancelButton")->click();
  });
  // Escape and Cancel both count as rejection, so the result is false whichever of them closed the
  // dialog.
  EXPECT_FALSE(execute());
  return closedByEscape;
}

class kxFileWriterDialogsQtTest : public testing::Test
{
protected:
  kxFileWriterDialogsQtTest() { kxInstallDialogTestEnvironment(); }
};

TEST_F(kxFileWriterDialogsQtTest, TheNativeFormatDialogStartsOnGzipWithTheSceneSaved)
{
  kxFileWriterVoxima5DialogQt dialog(nullptr);
  dialog.UpdateView();
  EXPECT_TRUE(Child<QRadioButton>(dialog, "mSmallRadioButton")->isChecked());
  EXPECT_TRUE(Child<QCheckBox>(dialog, "mSaveSceneCheckBox")->isChecked());
  EXPECT_EQ(dialog.windowModality(), Qt::WindowModal);
  Child<QRadioButton>(dialog, "mSmallAndFastRadioButton")->click();
  EXPECT_EQ(dialog.GetCompressionMethodRef(), 31);
  Child<QRadioButton>(dialog, "mNoneRadioButton")->click();
  EXPECT_EQ(dialog.GetCompressionMethodRef(), 0);
  Child<QCheckBox>(dialog, "mSaveSceneCheckBox")->click();
  EXPECT_FALSE(dialog.GetSaveScene());
}

TEST_F(kxFileWriterDialogsQtTest, TheMovieSliderStoresQualityAndTheRefreshKeepsTheFrameRate)
{
  kxFileWriterMovieFromSlicesDialogQt dialog(nullptr);
  dialog.SetFrameRate(24.6f);
  dialog.UpdateView();
  // The spin box holds whole numbers and shows 24 for 24.6. Filling it must not write that 24
  // back, or merely opening the dialog would change the frame rate.
  EXPECT_FLOAT_EQ(dialog.GetFrameRate(), 24.6f);
  EXPECT_EQ(Child<QSpinBox>(dialog, "mFrameRateSpinBox")->value(), 24);
  EXPECT_EQ(Child<QComboBox>(dialog, "mFormatComboBox")->count(), 0);
  EXPECT_EQ(Child<QComboBox>(dialog, "mFormatComboBox")->currentIndex(), -1);
  EXPECT_EQ(Child<QSlider>(dialog, "mCompressionFactorHorizontalSlider")->value(), 5);
  Child<QSlider>(dialog, "mCompressionFactorHorizontalSlider")->setValue(30);
  // The slider counts compression while the setting counts quality, so they run in opposite
  // directions: 30 gives 1 - 30/100 = 0.7.
  EXPECT_FLOAT_EQ(dialog.GetQuality(), 0.7f);
  EXPECT_EQ(Child<QLabel>(dialog, "mCompressionFactorLabel")->text(), "Compression factor = 30");
  Child<QSpinBox>(dialog, "mFrameRateSpinBox")->setValue(12);
  EXPECT_FLOAT_EQ(dialog.GetFrameRate(), 12.0f);
}

TEST_F(kxFileWriterDialogsQtTest, TheCellRButtonsStoreTheCrossedVersions)
{
  kxFileWriterOlympusCellRDialogQt dialog(nullptr);
  dialog.UpdateView();
  EXPECT_TRUE(Child<QRadioButton>(dialog, "m11RadioButton")->isChecked());
  Child<QRadioButton>(dialog, "mStandardRadioButton")->click();
  // The names and the stored versions are crossed: the standard button stores "1.1" and
  // m11RadioButton stores "1.2". Pairing them by name would change what is stored.
  EXPECT_EQ(dialog.GetVersion(), "1.1");
  Child<QRadioButton>(dialog, "m11RadioButton")->click();
  EXPECT_EQ(dialog.GetVersion(), "1.2");
}

TEST_F(kxFileWriterDialogsQtTest, TheOmeTiffDialogShowsItsDefaultsAndStoresClicks)
{
  kxFileWriterOmeTiffDialogQt dialog(nullptr);
  dialog.UpdateView();
  EXPECT_TRUE(Child<QRadioButton>(dialog, "mDimensionZCTRadioButton")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "mDimensionNumber3RadioButton")->isChecked());
  EXPECT_TRUE(Child<QRadioButton>(dialog, "mTiffTilesRadioButton")->isChecked());
  EXPECT_FALSE(Child<QCheckBox>(dialog, "mLZWCompressionCheckBox")->isChecked());
  Child<QRadioButton>(dialog, "mTiffStripsRadioButton")->click();
  EXPECT_FALSE(dialog.GetTiles());
  Child<QRadioButton>(dialog, "mDimensionTCZRadioButton")->click();
  Child<QRadioButton>(dialog, "mDimensionNumber5RadioButton")->click();
  EXPECT_EQ(dialog.GetDimensionOrder(), "TCZ");
  EXPECT_EQ(dialog.GetNumberOfDimensions(), 5);
  // Sets a different order behind the widgets' back; the refresh then has to take the check mark
  // off the button clicked earlier.
  dialog.SetDimensionOrder("XYZ");
  dialog.UpdateView();
  EXPECT_FALSE(Child<QRadioButton>(dialog, "mDimensionTCZRadioButton")->isChecked());
}

TEST_F(kxFileWriterDialogsQtTest, EscapeRejectsEveryWriterDialogButTheMovieDialog)
{
  kxFileWriterVoxima5DialogQt native(nullptr);
  kxFileWriterOmeTiffDialogQt omeTiff(nullptr);
  kxFileWriterOlympusCellRDialogQt cellR(nullptr);
  kxFileWriterMovieFromSlicesDialogQt movie(nullptr);
  EXPECT_TRUE(EscapeCloses(
    native, [&] { return native.Execute(); }));
  EXPECT_TRUE(EscapeCloses(
    omeTiff, [&] { return omeTiff.Execute(); }));
  EXPECT_TRUE(EscapeCloses(
    cellR, [&] { return cellR.Execute(); }));
  // This dialog stays open on Escape, so the helper's Cancel click is what lets Execute return.
  EXPECT_FALSE(EscapeCloses(movie, [&] { return movie.Execute(); }));
}

TEST_F(kxFileWriterDialogsQtTest, OkAcceptsAndInstalledDialogsServeTheirModels)
{
  // Created with new and not deleted here, since the test leaves its end to DeleteImplementation;
  // a local variable would be destroyed a second time.
  auto* movie = new kxFileWriterMovieFromSlicesDialogQt(nullptr);
  kxFileWriterMovieFromSlicesDialog::SetImplementation(movie);
  EXPECT_EQ(kxFileWriterMovieFromSlicesDialog::GetImplementation(), movie);
  kxAnswerNextModal([movie](QWidget*) { Child<QPushButton>(*movie, "okButton")->click(); });
  EXPECT_TRUE(kxFileWriterMovieFromSlicesDialog::GetImplementation()->Execute());
  kxFileWriterMovieFromSlicesDialog::DeleteImplementation();
}
} // namespace
