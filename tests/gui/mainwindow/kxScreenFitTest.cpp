/*
 * Opens the converter's windows and dialogs one after another on a small offscreen screen and
 * checks that they fit and that their controls can be reached. Each row of the parameterized test
 * carries a function that opens its windows and adds the controls it checked to a running count. A
 * modal dialog blocks its caller in an event loop of its own, so the code that checks and closes
 * it is registered before the dialog is run. The application, its main window and the splash
 * screen are shared between cases, which is why several cases put back what they changed. A last
 * test sends keys to the preferences sheet and looks at how it closes.
 */
#include <cstdlib>
#include <fstream>
#include <functional>

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTest>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <gtest/gtest.h>

#include "kxCheckBoxDialogQt.h"
#include "kxDebugInfoQt.h"
#include "kxDlgEditBoxQt.h"
#include "kxDlgSelectBoxQt.h"
#include "kxEnv.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesAdjustable2DialogQt.h"
#include "kxFileWriterMovieFromSlicesDialog.h"
#include "kxFileWriterMovieFromSlicesDialogQt.h"
#include "kxFileWriterOlympusCellRDialog.h"
#include "kxFileWriterOlympusCellRDialogQt.h"
#include "kxFileWriterOmeTiffDialog.h"
#include "kxFileWriterOmeTiffDialogQt.h"
#include "kxFileWriterVoxima5Dialog.h"
#include "kxFileWriterVoxima5DialogQt.h"
#include "kxGuiTestSupport.h"
#include "kxPreCrashCautionDialogQt.h"
#include "kxPreferences.h"
#include "kxQtScreen.h"
#include "kxSectionContainer.h"
#include "kxSetVoxelSizeDialogQt.h"
#include "kxSplashScreenQt.h"
#include "kxStringConvert.h"
#include "kxTestRowName.h"
#include "kxTestSandbox.h"
#include "kxTestTiffWriter.h"
#include "kxTreePropertySheetQt.h"
#include "kxVoxelSize.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "kxVoximaFileConverterStartupDialogQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

namespace
{
// Goes by base classes, so a QSpinBox counts as a QAbstractSpinBox, and tables, trees and text
// editors count as QAbstractScrollArea. The line edit inside a spin box is a widget too and counts
// on its own, so the total is not the number of form fields. Labels do not count; a case that
// cares about one checks it itself.
bool IsControl(QWidget* widget)
{
  return qobject_cast<QAbstractButton*>(widget) || qobject_cast<QComboBox*>(widget) ||
         qobject_cast<QAbstractSpinBox*>(widget) || qobject_cast<QLineEdit*>(widget) ||
         qobject_cast<QAbstractScrollArea*>(widget);
}

bool IsOkOrCancel(QWidget* widget)
{
  auto* button = qobject_cast<QAbstractButton*>(widget);
  if (!button)
    return false;
  // The mnemonic marker is part of the button's text: "&Cancel" becomes "Cancel" before the
  // comparison.
  const QString text = button->text().remove('&');
  return text == "OK" || text == "Cancel";
}

// Returns the innermost scroll area whose content holds the control, or null when there is none.
// The test on the content widget matters because the scroll bars are also descendants of the
// scroll area, yet scrolling does not move them. The search ends at the window, so a scroll area
// of a parent window is not found.
QScrollArea* ScrollAreaAround(QWidget* control)
{
  for (QWidget* up = control->parentWidget(); up && !up->isWindow(); up = up->parentWidget())
    if (auto* scroll = qobject_cast<QScrollArea*>(up))
      if (scroll->widget() && scroll->widget()->isAncestorOf(control))
        return scroll;
  return nullptr;
}

// The window lies inside the screen's available area; each of its shown
// controls is on the screen or can be scrolled there, and OK and Cancel are
// on it without scrolling. Returns the number of controls seen.
int ExpectFitsTheScreen(QWidget* window)
{
  const QRect area = window->screen()->availableGeometry();
  EXPECT_TRUE(area.contains(window->frameGeometry()))
    << window->metaObject()->className() << " at " << window->frameGeometry().width() << " x "
    << window->frameGeometry().height();
  // A control has to lie both in the window's own rectangle and on the screen, so one that is cut
  // off by the window's edge fails even when that place is on the screen.
  const QRect inside = kxGlobalRect(window) & area;
  int controls = 0;
  for (QWidget* control : window->findChildren<QWidget*>())
  {
    // findChildren also returns widgets of dialogs that are children of this window; comparing
    // window() drops them. isVisibleTo drops controls on pages that are not the current one, and
    // an empty size means there is nothing to see.
    if (control->window() != window || !IsControl(control) || !control->isVisibleTo(window) ||
        control->size().isEmpty())
      continue;
    ++controls;
    // Read afresh for each control, because scrolling to an earlier one may have moved this one.
    QRect shown = kxGlobalRect(control);
    QScrollArea* scroll = ScrollAreaAround(control);
    // Checked before scrolling: OK and Cancel must lie outside the scrolled content, not merely be
    // reachable in it.
    EXPECT_FALSE(scroll && IsOkOrCancel(control)) << "scrolls: " << control->objectName().toStdString();
    if (scroll)
      shown = kxScrollIntoView(scroll, control);
    EXPECT_TRUE(inside.contains(shown))
      << window->metaObject()->className() << ": " << control->objectName().toStdString() << " "
      << control->metaObject()->className() << " " << shown.x() << "," << shown.y() << " "
      << shown.width() << " x " << shown.height();
  }
  return controls;
}

// Opens the series window over the main window in the state `state`
// leaves it in: its frame is not the series window's, so the series window
// leaves room for the frame allowed for.
void ExpectSeriesLeavesRoomForAFrame(kxVoximaFileConverterApplicationQt& application, int& controls,
                                     const std::function<void(QWidget&)>& state)
{
  QWidget* main = application.GetMainWindow();
  // The main window is put into its state before the series window opens, since the room for the
  // frame is worked out while there is no usable frame to measure.
  state(*main);
  auto* series = dynamic_cast<kxFileReaderSeriesAdjustable2DialogQt*>(
    kxFileReaderSeriesAdjustable2Dialog::GetInstance());
  ASSERT_NE(series, nullptr);
  series->SetInputFile(kxMakeTwelveCounterSeries("fit-series-frame"), nullptr);
  kxAnswerNextModal([&controls](QWidget* modal) {
    // geometry() leaves out the window frame, so the client area alone has to fit into the screen
    // less the assumed margins. ExpectFitsTheScreen then checks the frame the window really has,
    // which offscreen may be smaller.
    const QRect room = modal->screen()->availableGeometry().marginsRemoved(kAssumedWindowFrame);
    EXPECT_TRUE(room.contains(modal->geometry()))
      << modal->geometry().width() << " x " << modal->geometry().height();
    controls += ExpectFitsTheScreen(modal);
    static_cast<QDialog*>(modal)->reject();
  });
  // Returns only after the callback above has rejected the dialog, so the captured count is still
  // alive when it is changed.
  series->Execute();
  // Undoes both hiding and maximizing, so later cases find the main window shown at its normal
  // size.
  main->showNormal();
}

// Checks the next modal window, then closes it.
void CheckNextModal(int& controls)
{
  // Must be called before the dialog is run, once for each dialog, as it answers only the next
  // modal window. The count is captured by reference and has to outlive that window. A QDialog is
  // rejected, which ends its exec(); another kind of modal window is closed.
  kxAnswerNextModal([&controls](QWidget* modal) {
    controls += ExpectFitsTheScreen(modal);
    if (auto* dialog = qobject_cast<QDialog*>(modal))
      dialog->reject();
    else
      modal->close();
  });
}

struct cWindowCase
{
  // Becomes part of the test's name through kxTestRowName, so it has to be unique in the table and
  // free of spaces.
  const char* mName;
  // Opens the window and counts the controls of every window checked.
  std::function<void(kxVoximaFileConverterApplicationQt&, int& controls)> mOpen;
};

class kxScreenFitTest : public testing::TestWithParam<cWindowCase>
{
};

// The offscreen screen is 800 x 600, smaller than several of the forms.
TEST_P(kxScreenFitTest, TheWindowFitsTheScreenAndEveryControlCanBeReached)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  // The cases prove something only on a small screen: on a larger one, a form that is too big for
  // 800 x 600 would pass unnoticed.
  ASSERT_EQ(QGuiApplication::primaryScreen()->availableGeometry().size(), QSize(800, 600));
  int controls = 0;
  // An ASSERT that fails inside the function leaves only that function; the test goes on to the
  // check of the count.
  GetParam().mOpen(application, controls);
  // Guards against a case that passes because nothing was looked at, for example when its dialog
  // never opened and the callback never ran.
  EXPECT_GT(controls, 0);
}

QWidget* Main(kxVoximaFileConverterApplicationQt& application)
{
  return application.GetMainWindow();
}

// Walks through the pages inside the callback, while the sheet is open, and rejects it at the end
// so that ShowPreferences returns. The iterator also visits nested tree items, not just the top
// level.
void ExpectPreferencesFit(kxVoximaFileConverterApplicationQt& application, int& controls)
{
  kxAnswerNextModal([&controls](QWidget* modal) {
    auto* sheet = qobject_cast<kxTreePropertySheetQt*>(modal);
    ASSERT_NE(sheet, nullptr);
    for (QTreeWidgetItemIterator item(sheet->mPrefTreeWidget); *item; ++item)
    {
      sheet->mPrefTreeWidget->setCurrentItem(*item);
      // Lets the page change and the layout it causes take effect before positions are measured.
      QApplication::processEvents();
      controls += ExpectFitsTheScreen(sheet);
      // The pages share the scroll area, as wide as the widest of them.
      QScrollArea* scroll = sheet->mPrefScrollArea;
      EXPECT_FALSE(scroll->horizontalScrollBar()->isVisible()) << (*item)->text(0).toStdString();
      // Compares the widths as well, because a scroll bar that is switched off would stay
      // invisible even where the page is too wide and gets cut.
      EXPECT_LE(scroll->widget()->minimumSizeHint().width(), scroll->viewport()->width())
        << (*item)->text(0).toStdString();
    }
    sheet->reject();
  });
  application.ShowPreferences("Settings");
}

// For dialogs that need nothing but a parent. The dialog lives on the stack and is destroyed here,
// before its parent, so the parent does not delete it a second time. Dialogs with further
// constructor arguments are built in their own cases.
template <class T>
void ExecuteModal(kxVoximaFileConverterApplicationQt& application, int& controls)
{
  T dialog(Main(application));
  CheckNextModal(controls);
  dialog.exec();
}

INSTANTIATE_TEST_SUITE_P(
  Windows, kxScreenFitTest,
  testing::Values(
    cWindowCase{"MainWindowAtFirstStart",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  application.SetPreference("MainWindow", "Geometry", "");
                  // Reads the preference set just before, so the two steps must stay in this
                  // order.
                  application.GetMainWindow()->RestoreGeometry();
                  application.ShowMainWindow();
                  controls += ExpectFitsTheScreen(application.GetMainWindow());
                }},
    // Both remedies listed, under the longest warning, and a width stored by a
    // wider screen.
    cWindowCase{
      "MainWindowWithBothWarnings",
      [](kxVoximaFileConverterApplicationQt& application, int& controls) {
        const std::string folder = kxTestSandbox::MakeFolder("fit-warnings");
        // Plain text under a name the converter cannot read as an image gives the file to be
        // removed; the stack is written without a resolution and gives the second remedy.
        std::ofstream(folder + "notes.txt") << "no image";
        kxTestTiffWriter stack;
        stack.mPages = 3;
        stack.Write(folder + "stack.tif");
        application.RemoveAllFiles();
        application.AddFilesLocked({folder + "notes.txt", folder + "stack.tif"});
        QWidget wide;
        // This widget is never shown; it only produces geometry data in Qt's own format. Starting
        // at x = 40 and 1111 wide, it would reach to about 1151 on a screen 800 wide, so
        // RestoreGeometry has to bring the window back in.
        wide.setGeometry(40, 30, 1111, 540);
        application.SetPreference("MainWindow", "Geometry", wide.saveGeometry().toBase64().toStdString());
        kxVoximaFileConverterMainWindowQt* window = application.GetMainWindow();
        window->RestoreGeometry();
        application.ShowMainWindow();
        QLabel* warning = window->GetForm().mWarningLabel;
        ASSERT_TRUE(warning->isVisible());
        EXPECT_TRUE(warning->text().startsWith("Remove the red files that cannot be converted and"));
        // A label is not a control for ExpectFitsTheScreen, so its place is checked here. Its
        // corner is mapped into window coordinates first, as its own position is relative to its
        // parent.
        EXPECT_TRUE(window->rect().contains(QRect(warning->mapTo(window, QPoint()), warning->size())));
        controls += ExpectFitsTheScreen(window);
        application.RemoveAllFiles();
      }},
    // Every page of the sheet, each shown in turn, without a horizontal
    // scroll bar.
    cWindowCase{"Preferences", [](kxVoximaFileConverterApplicationQt& application,
                                  int& controls) { ExpectPreferencesFit(application, controls); }},
    // The log's path, longer than the page is wide, wraps.
    cWindowCase{"PreferencesWithALongLogPath",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  const std::string state = std::getenv("XDG_STATE_HOME");
                  const std::string deep = kxTestSandbox::MakeFolder(
                    "a-folder-whose-name-is-long-enough-to-make-the-path-of-the-log-wider-than-the-page");
                  // Holds for the whole process, not just for this case, so the old value is kept
                  // above and put back once the sheet has closed.
                  setenv("XDG_STATE_HOME", deep.c_str(), 1);
                  application.SetPreference("Logger", "EnableLogging", "true");
                  ExpectPreferencesFit(application, controls);
                  application.SetPreference("Logger", "EnableLogging", "false");
                  setenv("XDG_STATE_HOME", state.c_str(), 1);
                }},
    // The list of file types, whose first type names every format.
    cWindowCase{"AddFiles",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  kxAnswerNextModal([&controls](QWidget* modal) {
                    controls += ExpectFitsTheScreen(modal);
                    // This is the object name of the type list in Qt's own file dialog; a native
                    // dialog of the platform has no such child.
                    auto* types = modal->findChild<QComboBox*>("fileTypeCombo");
                    ASSERT_NE(types, nullptr);
                    const int screen = modal->screen()->availableGeometry().width();
                    for (int type = 0; type < types->count(); ++type)
                      EXPECT_LT(types->fontMetrics().horizontalAdvance(types->itemText(type)), screen / 2)
                        << types->itemText(type).toStdString();
                    static_cast<QDialog*>(modal)->reject();
                  });
                  application.SelectInputFiles();
                }},
    cWindowCase{"Series",
                [](kxVoximaFileConverterApplicationQt&, int& controls) {
                  auto* series = dynamic_cast<kxFileReaderSeriesAdjustable2DialogQt*>(
                    kxFileReaderSeriesAdjustable2Dialog::GetInstance());
                  ASSERT_NE(series, nullptr);
                  // The input has to be set before the window runs, as Execute blocks until the
                  // callback closes it.
                  series->SetInputFile(kxMakeTwelveCounterSeries("fit-series"), nullptr);
                  CheckNextModal(controls);
                  series->Execute();
                }},
    cWindowCase{"SeriesOverAHiddenWindow",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  ExpectSeriesLeavesRoomForAFrame(application, controls,
                                                  [](QWidget& main) { main.hide(); });
                }},
    cWindowCase{"SeriesOverAMaximizedWindow",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  ExpectSeriesLeavesRoomForAFrame(application, controls, [](QWidget& main) {
                    main.showMaximized();
                    // Lets the change to the maximized state be handled before the series window
                    // is opened over it.
                    QApplication::processEvents();
                  });
                }},
    cWindowCase{"VoxelSize",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  kxSetVoxelSizeDialogQt dialog(kxVoxelSize::Aggregate({{1.0f, 2.0f, 3.0f}}), Qt::green,
                                                Qt::red, Main(application));
                  CheckNextModal(controls);
                  dialog.exec();
                }},
    cWindowCase{"WriterDialogs",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  // The four dialogs run one after the other, each closed before the next is
                  // built, and add to the same count.
                  ExecuteModal<kxFileWriterVoxima5DialogQt>(application, controls);
                  ExecuteModal<kxFileWriterOmeTiffDialogQt>(application, controls);
                  ExecuteModal<kxFileWriterMovieFromSlicesDialogQt>(application, controls);
                  ExecuteModal<kxFileWriterOlympusCellRDialogQt>(application, controls);
                }},
    cWindowCase{"Consent",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  // Handed over by address, so it is declared before the dialog and thereby
                  // destroyed after it. The dialog works on this object instead of the
                  // application's preferences.
                  kxPreferences preferences{kxSectionContainer(), kxSectionContainer()};
                  kxVoximaFileConverterStartupDialogQt dialog(&preferences, false, Main(application));
                  CheckNextModal(controls);
                  dialog.Run();
                }},
    cWindowCase{"EnvironmentDialogs",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  ExecuteModal<kxDebugInfoQt>(application, controls);
                  kxDlgEditBoxQt edit("Edit", 4, Main(application));
                  CheckNextModal(controls);
                  edit.exec();
                  kxDlgSelectBoxQt select("Select", Main(application));
                  CheckNextModal(controls);
                  select.exec();
                }},
    cWindowCase{"MessagesAndQuestions",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  kxString longLine;
                  // Forty times eleven characters make one line of 440, far wider than 800 pixels,
                  // so the text has to wrap for the message to fit. The last message uses it
                  // twice, with a line break between.
                  for (int word = 0; word < 40; ++word)
                    longLine += "conversion ";
                  kxCheckBoxDialogQt check(Main(application), "Proceed?", "Do not ask again", "Question");
                  CheckNextModal(controls);
                  check.exec();
                  kxPreCrashCautionDialogQt caution(QString::fromStdString(longLine), Main(application));
                  CheckNextModal(controls);
                  caution.exec();
                  // The message box is created inside DisplayInformation, so it can only be
                  // reached by registering the check first.
                  CheckNextModal(controls);
                  kxEnv::DisplayInformation(longLine + "\n" + longLine, "Information");
                }},
    cWindowCase{"Splash",
                [](kxVoximaFileConverterApplicationQt&, int& controls) {
                  kxSplashScreenQt* splash = kxSplashScreenQt::GetInstance();
                  splash->SetShowEnabled(true);
                  splash->ShowMessage(":/kxVoximaFileConverter/kxSplashVoximaFileConverter.png", "P", "V",
                                      "", "", "", "", "", nullptr, {}, {});
                  // The splash screen does not block its caller, so it is checked directly after
                  // being shown, without a modal callback, and has to be hidden by hand.
                  controls += ExpectFitsTheScreen(splash);
                  splash->hide();
                }},
    cWindowCase{"About",
                [](kxVoximaFileConverterApplicationQt& application, int& controls) {
                  application.ShowAbout();
                  // The About window is the same single instance that the splash case uses, so it
                  // is hidden again afterwards as well.
                  kxSplashScreenQt* about = kxSplashScreenQt::GetInstance();
                  controls += ExpectFitsTheScreen(about);
                  about->hide();
                }}),
  kxTestRowName());

// Return accepts the sheet through its default button wherever the focus is
// on a page, a check box included; Escape cancels it.
TEST(kxScreenFitKeysTest, ReturnAcceptsThePreferencesFromACheckBox)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  for (const auto key : {Qt::Key_Return, Qt::Key_Escape})
  {
    // Neither Accepted (1) nor Rejected (0), so a sheet that never reports an end fails the
    // comparison for both keys.
    int result = -1;
    kxAnswerNextModal([&](QWidget* modal) {
      auto* box = modal->findChild<QCheckBox*>("mEnableLoggingCheckBox");
      ASSERT_NE(box, nullptr);
      // A disabled check box would take neither the focus nor the key, whatever the state of the
      // preferences.
      box->setEnabled(true);
      box->setFocus();
      // Connected before the key is sent, because keyClick delivers it at once and the sheet may
      // finish within that call.
      QObject::connect(static_cast<QDialog*>(modal), &QDialog::finished,
                       [&result](int code) { result = code; });
      QTest::keyClick(box, key);
      // If the key did not close the sheet, ShowPreferences would wait forever. Ending it with -2,
      // which matches neither expected result, turns that into a failed comparison.
      if (modal->isVisible())
        static_cast<QDialog*>(modal)->done(-2);
    });
    application.ShowPreferences("Settings");
    EXPECT_EQ(result, key == Qt::Key_Return ? QDialog::Accepted : QDialog::Rejected) << key;
  }
}
} // namespace
