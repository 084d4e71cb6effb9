#include <sys/stat.h>

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>

#include <fstream>
#include <set>

#include <gtest/gtest.h>

#include "kxContextHelpQt.h"
#include "kxEnvUtilsImplQt.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesAdjustable2DialogQt.h"
#include "kxFileWriterVoxima5DialogQt.h"
#include "kxGuiTestSupport.h"
#include "kxInstalledLayout.h"
#include "kxQtEventWait.h"
#include "kxQtModalAnswer.h"
#include "kxTestSandbox.h"
#include "kxSetVoxelSizeDialogQt.h"
#include "kxTreePropertySheetQt.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "ui_kxVoximaFileConverterMainWindowQt.h"

// Takes the place of the desktop's program for "file:" addresses: records
// what would have been opened.
class kxOpenedPages : public QObject
{
  Q_OBJECT

public:
  kxOpenedPages()
  {
    kxEnvUtilsImplQt::SetUrlOpener("");
    QDesktopServices::setUrlHandler("file", this, "Open");
  }
  ~kxOpenedPages() override { QDesktopServices::unsetUrlHandler("file"); }

  // The local page opened since the last call, relative to the program's
  // folder; "" when none was.
  QString Take()
  {
    QString page = mPage;
    mPage.clear();
    return page;
  }

public slots:
  void Open(const QUrl& url)
  {
    mPage = QDir(QCoreApplication::applicationDirPath()).relativeFilePath(url.toLocalFile());
  }

private:
  QString mPage;
};

namespace
{
// The local pages that "Show Help" of `window` and of the widgets inside it
// (not of other windows it owns) would open.
void kxCollectHelpPages(QWidget* window, std::set<kxString>& pages)
{
  QList<QWidget*> widgets = window->findChildren<QWidget*>();
  widgets.prepend(window);
  for (QWidget* widget : widgets)
  {
    if (widget->window() != window)
      continue;
    for (QAction* action : widget->actions())
      if (auto* help = qobject_cast<kxContextHelpQt*>(action->parent()))
        pages.insert(kxContextHelpQt::GetLocalPage(help->GetTopic()));
  }
}

// F1 shows at once that the help is on its way: the busy pointer is up while
// the opener looks for a program, and down again when its failure is told.
TEST(kxHelpPagesTest, FOneIsBusyUntilTheOpenerAnswers)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  const std::string folder = kxTestSandbox::MakeFolder("help-opener");
  // The opener holds on until the test lets it fail, as a slow one does.
  std::ofstream(folder + "opener") << "#!/bin/sh\nwhile [ ! -e '" << folder
                                   << "go' ]; do sleep 0.01; done\nexit 3\n";
  ASSERT_EQ(::chmod((folder + "opener").c_str(), 0700), 0);
  kxEnvUtilsImplQt::SetUrlOpener(folder + "opener");
  QWidget* table = application.GetMainWindow()->GetForm().mFileTableWidget;
  table->setFocus();
  QTest::keyClick(table, Qt::Key_F1);
  ASSERT_NE(QApplication::overrideCursor(), nullptr);
  EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::BusyCursor);

  QString told;
  bool busyWhenTold = true;
  kxAnswerNextModal([&](QWidget* modal) {
    told = static_cast<QMessageBox*>(modal)->text();
    busyWhenTold = QApplication::overrideCursor() != nullptr;
    static_cast<QDialog*>(modal)->accept();
  });
  std::ofstream(folder + "go");
  EXPECT_TRUE(kxWaitFor([&] { return !told.isEmpty(); }, 10000));
  EXPECT_TRUE(told.startsWith("No program could show the help page.")) << told.toStdString();
  EXPECT_FALSE(busyWhenTold);
  EXPECT_EQ(QApplication::overrideCursor(), nullptr);
  kxEnvUtilsImplQt::SetUrlOpener("");
}

// F1 on a control shows the help of the window, or of the preference page,
// that holds it; in a window without a page it does nothing.
TEST(kxHelpPagesTest, FOneShowsThePageOfTheWindowWithTheFocus)
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  kxOpenedPages opened;
  const auto press = [&opened](QWidget* control) {
    control->setFocus();
    QTest::keyClick(control, Qt::Key_F1);
    return opened.Take().toStdString();
  };

  EXPECT_EQ(press(application.GetMainWindow()->GetForm().mFileTableWidget),
            "html/manual/kxvoximafileconvertermainwindowqt.html");
  kxSetVoxelSizeDialogQt voxel(kxVoxelSize::Aggregate({{1.0f, 2.0f, 0.0f}}), application.GetMainWindow());
  EXPECT_EQ(press(voxel.GetLineEdit(2)), "html/manual/kxsetvoxelsizedialogqt.html");

  auto* series = dynamic_cast<kxFileReaderSeriesAdjustable2DialogQt*>(
    kxFileReaderSeriesAdjustable2Dialog::GetInstance());
  ASSERT_NE(series, nullptr);
  EXPECT_EQ(press(series->findChild<QLineEdit*>("mFilePathLineEdit")),
            "html/manual/kxfilereaderseriesadjustable2dialogqt.html");

  kxFileWriterVoxima5DialogQt writer(application.GetMainWindow());
  EXPECT_EQ(press(writer.findChild<QAbstractButton*>()), "");

  const struct
  {
    const char* mPage;
    const char* mControl;
    const char* mHelp;
  } pages[] = {
    {"Settings", "mEnableLoggingCheckBox", "kxvoximafileconverterpreferencesdialogqt"},
    {"File Conversion", nullptr, "kxprloadingqt"},
    {"Bio-Formats", "mConverterLineEdit", "kxprloadingfileformatqt"},
    {"Data Collection", nullptr, "kxprusagedataqt"},
  };
  for (const auto& page : pages)
  {
    std::string fromPage;
    std::string fromTree;
    kxAnswerNextModal([&](QWidget* modal) {
      auto* sheet = static_cast<kxTreePropertySheetQt*>(modal);
      QWidget* shown = sheet->mPrefStackedWidget->currentWidget();
      QWidget* control = page.mControl ? shown->findChild<QWidget*>(page.mControl)
                                       : shown->findChildren<QAbstractButton*>().value(0);
      if (control)
      {
        control->setEnabled(true);
        fromPage = press(control);
      }
      fromTree = press(sheet->mPrefTreeWidget);
      sheet->reject();
    });
    application.ShowPreferences(page.mPage);
    EXPECT_EQ(fromPage, "html/manual/" + std::string(page.mHelp) + ".html") << page.mPage;
    EXPECT_EQ(fromTree, "html/manual/kxtreepropertysheetqt_preferences.html") << page.mPage;
  }
}

// The pages of every window the program shows: the main window, the voxel
// size and series windows and the preference sheet.
std::set<kxString> kxCollectProgramHelpPages()
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  std::set<kxString> pages;
  kxCollectHelpPages(application.GetMainWindow(), pages);
  kxSetVoxelSizeDialogQt voxel(kxVoxelSize::Aggregate({{1.0f, 2.0f, 3.0f}}), application.GetMainWindow());
  kxCollectHelpPages(&voxel, pages);
  auto* series = dynamic_cast<kxFileReaderSeriesAdjustable2DialogQt*>(
    kxFileReaderSeriesAdjustable2Dialog::GetInstance());
  EXPECT_NE(series, nullptr);
  if (series)
    kxCollectHelpPages(series, pages);
  kxAnswerNextModal([&pages](QWidget* modal) {
    kxCollectHelpPages(modal, pages);
    static_cast<QDialog*>(modal)->reject();
  });
  application.ShowPreferences("Settings");
  return pages;
}

// Every window the program shows has the page of its help topic beside the
// program, and every page shipped belongs to one of them.
TEST(kxHelpPagesTest, EveryWindowsHelpTopicHasItsPageBesideTheProgram)
{
  const std::set<kxString> pages = kxCollectProgramHelpPages();
  for (const char* page :
       {"html/manual/kxvoximafileconvertermainwindowqt.html", "html/manual/kxsetvoxelsizedialogqt.html",
        "html/manual/kxtreepropertysheetqt_preferences.html",
        "html/manual/kxvoximafileconverterpreferencesdialogqt.html",
        "html/manual/kxprloadingfileformatqt.html",
        "html/manual/kxfilereaderseriesadjustable2dialogqt.html"})
    EXPECT_EQ(pages.count(page), 1u) << page;
  const QDir program(QCoreApplication::applicationDirPath());
  for (const kxString& page : pages)
    EXPECT_TRUE(QFileInfo(program.filePath(QString::fromStdString(page))).isFile()) << page;
  for (const QString& shipped : QDir(KX_HELP_PAGES_FOLDER).entryList({"*.html"}, QDir::Files))
    EXPECT_EQ(pages.count("html/manual/" + shipped.toStdString()), 1u)
      << shipped.toStdString() << " has no window";
}

// Installed under a prefix, the program finds every page it can ask for in
// the prefix's share folder.
TEST(kxInstalledHelpPagesTest, EveryWindowsPageIsFoundFromTheInstalledProgram)
{
  const std::set<kxString> pages = kxCollectProgramHelpPages();
  ASSERT_FALSE(pages.empty());
  const kxString stage = KX_INSTALL_STAGE_FOLDER;
  const kxString data = kxInstalledLayout::GetDataFolder(stage + "/usr/bin");
  EXPECT_EQ(data, stage + "/usr/share/voxima-file-converter/");
  for (const kxString& page : pages)
    EXPECT_TRUE(QFileInfo(QString::fromStdString(data + page)).isFile()) << page;
}
} // namespace

#include "kxHelpPagesTest.moc"
