#pragma once

#include <functional>
#include <memory>

#include "kxString.h"

class QObject;
class QWidget;
class kxPreferences;
class kxStoppableThreadQt;

// The places where the web-service client joins the program's start-up and
// shutdown. kxConnectWebService fills them when the application object is
// made, before any is used; an empty one leaves its part out and the program
// runs without it.
class kxWebServiceHooks
{
public:
  // The crash-report and usage-data upload threads, created unstarted with
  // the application object as Qt parent.
  static std::function<kxStoppableThreadQt*(QObject* parent)>& CrashReportUploaderCreator();
  static std::function<kxStoppableThreadQt*(QObject* parent)>& UsageDataUploaderCreator();
  // Installs the factory of HTTP sessions; true on success.
  static std::function<bool()>& HttpSessionFactoryRegistration();
  // Starts loading the help-topic table for a version ("10.2") in the
  // background; the stop hook aborts it and joins it within a bound.
  static std::function<void(const kxString& version)>& HelpTopicLoadingStart();
  static std::function<void()>& HelpTopicLoadingStop();
};

// The first-run consent dialog: run once during start-up when its factory
// is registered.
class kxStartupDialog
{
public:
  virtual ~kxStartupDialog();
  // True when consent is decided (already, or by Start); false on Exit.
  virtual bool Run() = 0;
};

using kxStartupDialogFactory = std::function<kxStartupDialog*(const std::shared_ptr<kxPreferences>& view,
                                                              int32_t edition, QWidget* parent)>;

// Called by kxConnectWebService at start-up; false for an empty factory,
// which registers nothing.
bool kxRegisterStartupDialogFactory(kxStartupDialogFactory factory);
bool kxIsStartupDialogFactoryRegistered();
// Null when no factory is registered.
kxStartupDialog* kxNewStartupDialog(const std::shared_ptr<kxPreferences>& view, int32_t edition,
                                    QWidget* parent);
