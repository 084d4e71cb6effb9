/*
 * Holds the callables through which the web client is reached, so start-up code need not depend on
 * it. Each accessor returns a reference to a function-local static, which is empty until
 * kxConnectWebService assigns it and is created on first use, whatever the order of static
 * initialisation.
 */
#include "kxWebServiceHooks.h"

std::function<kxStoppableThreadQt*(QObject*)>& kxWebServiceHooks::CrashReportUploaderCreator()
{
  static std::function<kxStoppableThreadQt*(QObject*)> creator;
  return creator;
}

std::function<kxStoppableThreadQt*(QObject*)>& kxWebServiceHooks::UsageDataUploaderCreator()
{
  static std::function<kxStoppableThreadQt*(QObject*)> creator;
  return creator;
}

std::function<bool()>& kxWebServiceHooks::HttpSessionFactoryRegistration()
{
  static std::function<bool()> registration;
  return registration;
}

std::function<void(const kxString&)>& kxWebServiceHooks::HelpTopicLoadingStart()
{
  static std::function<void(const kxString&)> start;
  return start;
}

std::function<void()>& kxWebServiceHooks::HelpTopicLoadingStop()
{
  static std::function<void()> stop;
  return stop;
}

kxStartupDialog::~kxStartupDialog() = default;

static kxStartupDialogFactory& kxStartupDialogFactoryInstance()
{
  static kxStartupDialogFactory factory;
  return factory;
}

bool kxRegisterStartupDialogFactory(kxStartupDialogFactory factory)
{
  // Refused before the assignment, so an empty factory does not displace one registered earlier.
  if (!factory)
    return false;
  kxStartupDialogFactoryInstance() = std::move(factory);
  return true;
}

bool kxIsStartupDialogFactoryRegistered()
{
  return static_cast<bool>(kxStartupDialogFactoryInstance());
}

kxStartupDialog* kxNewStartupDialog(const std::shared_ptr<kxPreferences>& view, int32_t edition,
                                    QWidget* parent)
{
  const kxStartupDialogFactory& factory = kxStartupDialogFactoryInstance();
  // Calling an empty std::function throws, so the test turns a missing factory into a null result.
  return factory ? factory(view, edition, parent) : nullptr;
}
