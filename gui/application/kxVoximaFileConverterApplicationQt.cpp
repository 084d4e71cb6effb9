#include "kxVoximaFileConverterApplicationQt.h"

#include <algorithm>
#include <memory>

#include <QElapsedTimer>
#include <QThread>

#include "kxApplicationQt.h"
#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxCommandLine.h"
#include "kxCrashReporter.h"
#include "kxEnv.h"
#include "kxEnvImplBase.h"
#include "kxEnvUtils.h"
#include "kxEnvUtilsImplQt.h"
#include "kxEventLogger.h"
#include "kxEventLoggerBase.h"
#include "kxFileConversionQueue.h"
#include "kxFileLockRegister.h"
#include "kxFileReaderSeriesAdjustable2DialogQt.h"
#include "kxFileWriterMovieFromSlicesDialog.h"
#include "kxFileWriterMovieFromSlicesDialogQt.h"
#include "kxFileWriterOlympusCellRDialog.h"
#include "kxFileWriterOlympusCellRDialogQt.h"
#include "kxFileWriterOmeTiffDialog.h"
#include "kxFileWriterOmeTiffDialogQt.h"
#include "kxFileWriterVoxima5Dialog.h"
#include "kxFileWriterVoxima5DialogQt.h"
#include "kxSplashScreenQt.h"
#include "kxFixDecimalPointKeyStrokeEventFilter.h"
#include "kxFont.h"
#include "kxLogger.h"
#include "kxPreferences.h"
#include "kxProgressStatusBarQt.h"
#include "kxRegistry.h"
#include "kxStoppableThreadQt.h"
#include "kxStringConvert.h"
#include "kxSysInfo.h"
#include "kxThreadBridgeQt.h"
#include "kxUsageDataEventRegistryQt.h"
#include "kxUsageDataStore.h"
#include "kxUserFolders.h"
#include "kxVersionApplication.h"
#include "kxVoximaFileConverterEnvFactoryQt.h"
#include "kxVoximaFileConverterMainWindowQt.h"
#include "kxWebServiceConnection.h"
#include "kxWebServiceHooks.h"

static void kxInitApplicationResources()
{
  Q_INIT_RESOURCE(kxgui);
  Q_INIT_RESOURCE(kxthemes);
}

// One bridge onto the GUI thread for the rest of the process, however many
// application objects a test makes.
static kxThreadBridge* kxGuiThreadBridge()
{
  static kxThreadBridge* bridge = new kxThreadBridgeQt;
  return bridge;
}

// The core has registered the version record by now.
static QString kxMakeApplicationName()
{
  return QString::fromStdString(kxVersionApplication::GetNameMajorMinorText() +
                                kxVersionApplication::GetReleaseType(kxVersionApplication::GetSuffix()));
}

kxVoximaFileConverterApplicationQt::kxVoximaFileConverterApplicationQt(int& argc, char** argv)
  : QApplication(argc, argv), kxVoximaFileConverterApplication(), mSuccessColor(0, 255, 0, 50),
    mFailureColor(255, 0, 0, 50), mEventLogger(std::make_unique<kxEventLoggerBase>())
{
  kxApplicationQt::SetApplication(this);
  kxThreadBridge::SetInstance(kxGuiThreadBridge());
  kxInitApplicationResources();
  const kxFont& font = kxFont::GetDefaultFont();
  QApplication::setFont(
    QFont(QString::fromStdString(font.mFamily.mValue), static_cast<int>(font.mSize.mValue)));
  installEventFilter(new kxFixDecimalPointKeyStrokeEventFilter(this));
  QCoreApplication::setApplicationName(kxMakeApplicationName());
  QCoreApplication::setOrganizationName(kMakerFolderName);
  QCoreApplication::setOrganizationDomain("tarnhold.example");

  kxConnectWebService();
  CheckSelfRegistration();

  // The splash stays up until the main window shows or start-up ends.
  kxSplashScreenQt* splash = kxSplashScreenQt::GetInstance();
  splash->SetShowEnabled(true);
  splash->ShowMessage(
    ":/kxVoximaFileConverter/kxSplashVoximaFileConverter.png", kxVersionApplication::GetName(),
    kxVersionApplication::GetVersionText(), GetPreference("Web", "URL"), GetPreference("Web", "URLText"),
    GetPreference("Web", "MailLink"), GetPreference("Web", "MailText"), "", nullptr, {}, {});

  kxEnv::SetEnvImpl(kxEnvImplBase::Instance());
  kxEnv::SetFactory(kxVoximaFileConverterEnvFactoryQt::GetInstance());
  std::shared_ptr<kxSysInfo> sysInfo(kxEnv::GetFactory()->CreateSysInfo());
  SetPreference("DataBlockCaching", "DataCacheSize",
                kxToString(ComputeDataCacheSize(sysInfo->GetTotalPhysicalMemory())));

  auto* envUtils = new kxEnvUtilsImplQt;
  kxEnvUtils::SetEnvUtilsImpl(envUtils);
  kxApplicationUnit::SetImpl(new kxApplicationUnitImpl);
  kxFileConversionQueue::Init(kxEnvImplBase::Instance(), envUtils);
  connect(this, &QApplication::lastWindowClosed, this, &QCoreApplication::quit);

  const uint32_t processors = sysInfo->GetNumberOfProcessors();
  SetPreference("Graphics", "NumberOfThreads", kxToString(processors == 0 ? 1u : processors));

  InitPreferences();
  kxEventLogger::SetImpl(mEventLogger.get());
  bool usageEnabled = false;
  const kxString usage = GetPreference("DataCollection", "UsageDataEnabled");
  if (!usage.empty())
    kxFromString(usage, usageEnabled);
  kxEventLogger::SetEnabled(usageEnabled);

  if (!RunStartupDialog())
  {
    splash->hide();
    RequestEnd(0);
    return;
  }

  mMainWindow = new kxVoximaFileConverterMainWindowQt(this, mSuccessColor, mFailureColor);
  kxApplicationQt::SetMainWidget(mMainWindow);
  auto* seriesDialog = new kxFileReaderSeriesAdjustable2DialogQt(mMainWindow);
  kxFileReaderSeriesAdjustable2Dialog::SetInstance(seriesDialog);
  seriesDialog->SetVoxelSizeEnabled(true);
  kxFileWriterVoxima5Dialog::SetImplementation(new kxFileWriterVoxima5DialogQt(mMainWindow));
  kxFileWriterOmeTiffDialog::SetImplementation(new kxFileWriterOmeTiffDialogQt(mMainWindow));
  kxFileWriterMovieFromSlicesDialog::SetImplementation(
    new kxFileWriterMovieFromSlicesDialogQt(mMainWindow));
  kxFileWriterOlympusCellRDialog::SetImplementation(new kxFileWriterOlympusCellRDialogQt(mMainWindow));

  kxUsageDataStore::Instance();
  kxUsageDataStore::Init("This is my host ID", applicationName().toStdString(),
                         std::make_shared<kxUsageDataEventRegistryQt>());
  mUsageDataStarted = true;

  // The command line comes before the window is shown, so that help, version
  // and a bad option end the program without it ever appearing.
  const kxCommandLine commandLine = ParseCommandLine(argc, argv);
  splash->hide();
  if (mEndRequested)
    return;

  mMainWindow->RestoreGeometry();
  mMainWindow->RequestUserInterfaceUpdate();
  ShowMainWindow();
  mMainWindowShown = true;
  AddCommandLineInputs(commandLine);

  if (const auto& startHelp = kxWebServiceHooks::HelpTopicLoadingStart())
  {
    startHelp(kxVersionApplication::GetMajorMinorText());
    mHelpLoadingStarted = true;
  }
  ObserveConversionQueue();
  StartUploadThreads();
}

kxVoximaFileConverterApplicationQt::~kxVoximaFileConverterApplicationQt()
{
  // Each step runs even when an earlier one failed; none may end the process.
  RunShutdownStep(
    "crash annotation",
    [] {
      kxCrashReporter::AddModuleAnnotations(
        {{"application_exit", "~kxVoximaFileConverterApplicationQt"}});
    });
  RunShutdownStep("upload threads", [this] { StopUploadThreads(); });
  if (mHelpLoadingStarted)
    RunShutdownStep(
      "help topics",
      [] {
        if (const auto& stopHelp = kxWebServiceHooks::HelpTopicLoadingStop())
          stopHelp();
      });
  RunShutdownStep("lock files", [] { kxFileLockRegister::Shutdown(); });
  // A start that ended before the window showed (help, version, a bad option)
  // leaves the stored geometry alone.
  if (mMainWindow && mMainWindowShown)
    RunShutdownStep("window geometry", [this] { mMainWindow->SaveGeometry(); });
  RunShutdownStep(
    "writer dialogs",
    [] {
      kxFileWriterVoxima5Dialog::DeleteImplementation();
      kxFileWriterOmeTiffDialog::DeleteImplementation();
      kxFileWriterMovieFromSlicesDialog::DeleteImplementation();
      kxFileWriterOlympusCellRDialog::DeleteImplementation();
    });
  RunShutdownStep("preferences", [this] { StorePreferences(); });

  // Nobody may hear from the queue once it stops: the window and its queue
  // view detach first, then the core, then the queue shuts down.
  RunShutdownStep("conversion queue", [this] {
    if (mMainWindow)
      mMainWindow->DetachFromQueue();
    DetachAll();
    kxFileConversionQueue::GetInstance()->Shutdown();
  });
  RunShutdownStep("main window", [this] {
    kxApplicationQt::SetMainWidget(nullptr);
    // The series dialog is a child of the window: the model must not keep it.
    if (mMainWindow)
      kxFileReaderSeriesAdjustable2Dialog::SetInstance(nullptr);
    delete mMainWindow;
    mMainWindow = nullptr;
  });
  kxEventLogger::SetImpl(nullptr);
  mEventLogger.reset();
}

void kxVoximaFileConverterApplicationQt::RunShutdownStep(const char* name,
                                                         const std::function<void()>& step) noexcept
{
  try
  {
    step();
  }
  catch (const std::exception& exception)
  {
    kxLogger::LogError(kxString("Shutdown step '") + name + "' failed: " + exception.what());
  }
  catch (...)
  {
    kxLogger::LogError(kxString("Shutdown step '") + name + "' failed: unknown exception");
  }
}

void kxVoximaFileConverterApplicationQt::ShowMainWindow()
{
  mMainWindow->show();
  // The analysis of the command line's inputs keeps the event loop from
  // running; without a paint now the window stays black until it ends. The
  // window system exposes the window asynchronously; one it never exposes
  // (minimised, say) is not waited for long. The widget's mapped flag, not the
  // window's exposed flag, is what lets a repaint through: after a hide the
  // exposed flag stays set until the server's unmap arrives.
  QElapsedTimer waited;
  waited.start();
  while (!mMainWindow->testAttribute(Qt::WA_Mapped) && waited.elapsed() < 2000)
  {
    processEvents(QEventLoop::ExcludeUserInputEvents);
    QThread::msleep(1);
  }
  mMainWindow->repaint();
}

int kxVoximaFileConverterApplicationQt::Run()
{
  // An exit requested before the event loop runs is lost by the loop itself;
  // honour it here.
  if (mEndRequested)
    return mRequestedExitCode;
  return exec();
}

void kxVoximaFileConverterApplicationQt::RequestEnd(int exitCode)
{
  if (mEndRequested)
    return;
  mEndRequested = true;
  mRequestedExitCode = exitCode;
  QCoreApplication::exit(exitCode);
}

uint32_t kxVoximaFileConverterApplicationQt::ComputeDataCacheSize(uint32_t megabytes)
{
  uint32_t size = std::min<uint32_t>(megabytes / 4, 8000);
  size = std::max<uint32_t>(size, 2000);
  const double limit = static_cast<double>(megabytes) * 0.8;
  if (limit < static_cast<double>(size))
    size = static_cast<uint32_t>(limit);
  return size;
}

bool kxVoximaFileConverterApplicationQt::RunStartupDialog()
{
  const std::shared_ptr<kxPreferences> view = MakePreferencesView();
  std::unique_ptr<kxStartupDialog> dialog(kxNewStartupDialog(view, 0, nullptr));
  // Without a registered dialog (reported by the self-registration check)
  // the program runs without asking.
  if (!dialog)
    return true;
  if (!dialog->Run())
    return false;
  SetPreferences(view->GetValues());
  return true;
}

std::shared_ptr<kxPreferences> kxVoximaFileConverterApplicationQt::MakePreferencesView()
{
  kxSectionContainer forced;
  kxRegistry::MergeForcedSettings(forced, organizationName().toStdString(),
                                  applicationName().toStdString());
  return std::make_shared<kxPreferences>(*GetPreferences(), forced);
}

void kxVoximaFileConverterApplicationQt::UpdateUserInterface()
{
  if (mMainWindow)
    mMainWindow->RequestUserInterfaceUpdate();
}

uint64_t kxVoximaFileConverterApplicationQt::ListFiles(uint64_t kept)
{
  return mMainWindow ? mMainWindow->ListFiles(kept) : kxVoximaFileConverterApplication::ListFiles(kept);
}

void kxVoximaFileConverterApplicationQt::OnPreferencesChanged()
{
  ApplyStyleSheet();
}

void kxVoximaFileConverterApplicationQt::DisplayErrorMessage(const kxString& message,
                                                             const kxString& title)
{
  if (mMainWindow)
    mMainWindow->ShowErrorMessage(QString::fromStdString(message), QString::fromStdString(title));
}

void kxVoximaFileConverterApplicationQt::ShowNotice(const kxString& text)
{
  if (mMainWindow)
    mMainWindow->GetStatusBar()->SetNotice(QString::fromStdString(text));
}

void kxVoximaFileConverterApplicationQt::ShowModal()
{
  if (mMainWindow)
    emit mMainWindow->SignalShowModal();
}

void kxVoximaFileConverterApplicationQt::HideModal()
{
  if (mMainWindow)
    emit mMainWindow->SignalHideModal();
}

kxVoximaFileConverterMainWindowQt* kxVoximaFileConverterApplicationQt::GetMainWindow() const
{
  return mMainWindow;
}

const QColor& kxVoximaFileConverterApplicationQt::GetSuccessColor() const
{
  return mSuccessColor;
}
