/*
 * Plugs the web client, the first-run dialog and the online help into the hooks that the
 * application object uses. Connecting only stores callables: no session factory is registered, no
 * thread is made and no table is loaded until start-up calls the hook concerned. It therefore has
 * to run before CheckSelfRegistration and StartUploadThreads.
 */
#include "kxWebServiceConnection.h"

#include <memory>

#include "kxContextHelpIDLookupTable.h"
#include "kxContextHelpIDLookupTableAsync.h"
#include "kxContextHelpQt.h"
#include "kxCrashReportUploaderQt.h"
#include "kxInternetSessionQt.h"
#include "kxPreferences.h"
#include "kxUploadThreadAdapterQt.h"
#include "kxUsageDataUploaderQt.h"
#include "kxVoximaFileConverterStartupDialogQt.h"
#include "kxWebServiceHooks.h"

namespace
{
// The consent dialog keeps a raw pointer to the view: the view lives as long
// as the dialog.
class kxStartupDialogQtHolder : public kxStartupDialog
{
public:
  kxStartupDialogQtHolder(const std::shared_ptr<kxPreferences>& view, int32_t edition, QWidget* parent)
    : mView(view),
      mDialog(std::make_unique<kxVoximaFileConverterStartupDialogQt>(mView.get(), edition != 0, parent))
  {
  }

  bool Run() override { return mDialog->Run(); }

private:
  // Declared before mDialog, so it is built first and destroyed last; swapping the two would leave
  // the dialog with a dangling pointer during destruction.
  std::shared_ptr<kxPreferences> mView;
  std::unique_ptr<kxVoximaFileConverterStartupDialogQt> mDialog;
};
} // namespace

void kxConnectWebService()
{
  kxWebServiceHooks::HttpSessionFactoryRegistration() = &kxInternetSessionQt::RegisterFactory;
  // The uploaders read the consent when made: after the first-run dialog.
  kxWebServiceHooks::CrashReportUploaderCreator() = [](QObject* parent) -> kxStoppableThreadQt* {
    return new kxUploadThreadAdapterQt(new kxCrashReportUploaderQt(nullptr), parent);
  };
  kxWebServiceHooks::UsageDataUploaderCreator() = [](QObject* parent) -> kxStoppableThreadQt* {
    return new kxUploadThreadAdapterQt(new kxUsageDataUploaderQt(nullptr), parent);
  };
  // The version is set first so that the load starts with it in place.
  kxWebServiceHooks::HelpTopicLoadingStart() = [](const kxString& version) {
    kxContextHelpIDLookupTable::SetVersion(version);
    kxContextHelpIDLookupTableAsync::StartLoading();
  };
  kxWebServiceHooks::HelpTopicLoadingStop() = &kxContextHelpIDLookupTableAsync::StopLoading;
  kxRegisterStartupDialogFactory(
    [](const std::shared_ptr<kxPreferences>& view, int32_t edition, QWidget* parent) -> kxStartupDialog* {
      return new kxStartupDialogQtHolder(view, edition, parent);
    });
  kxContextHelpQt::SetTopicLookup([](const kxString& topic) -> kxString {
    const std::shared_ptr<const kxContextHelpIDLookupTable> table =
      kxContextHelpIDLookupTableAsync::Get(false);
    // The table may not be there yet, or at all; the topic then has no address, the same answer as
    // for a target that is not a web address.
    if (!table)
      return "";
    const kxContextHelpTarget found = table->Lookup(topic);
    return found.kind == kxContextHelpTarget::KindWebAddress ? found.target : kxString();
  });
}
