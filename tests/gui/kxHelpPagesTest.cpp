#include <QAction>
#include <QCoreApplication>
#include <QDialog>
#include <QDir>
#include <QFileInfo>

#include <set>

#include <gtest/gtest.h>

#include "kxContextHelpQt.h"
#include "kxFileReaderSeriesAdjustable2Dialog.h"
#include "kxFileReaderSeriesAdjustable2DialogQt.h"
#include "kxGuiTestSupport.h"
#include "kxInstalledLayout.h"
#include "kxVoximaFileConverterApplicationQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"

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

// The pages of every window the program shows: the main window, the series
// window and the preference sheet.
std::set<kxString> kxCollectProgramHelpPages()
{
  kxVoximaFileConverterApplicationQt& application = kxTestApplication();
  std::set<kxString> pages;
  kxCollectHelpPages(application.GetMainWindow(), pages);
  auto* series =
      dynamic_cast<kxFileReaderSeriesAdjustable2DialogQt*>(kxFileReaderSeriesAdjustable2Dialog::GetInstance());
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
  for (const char* page : {"html/manual/kxtreepropertysheetqt_preferences.html",
                           "html/manual/kxvoximafileconverterpreferencesdialogqt.html",
                           "html/manual/kxfilereaderseriesadjustable2dialogqt.html"})
    EXPECT_EQ(pages.count(page), 1u) << page;
  const QDir program(QCoreApplication::applicationDirPath());
  for (const kxString& page : pages)
    EXPECT_TRUE(QFileInfo(program.filePath(QString::fromStdString(page))).isFile()) << page;
  for (const QString& shipped : QDir(KX_HELP_PAGES_FOLDER).entryList({"*.html"}, QDir::Files))
    EXPECT_EQ(pages.count("html/manual/" + shipped.toStdString()), 1u) << shipped.toStdString() << " has no window";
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
