/*
 * Runs the units facade against a table of calls and expected texts, once while nothing is
 * installed and once with a real implementation behind it. GetOperations binds the table to the
 * facade singleton but defers the calls, so the same entries serve both the failure test and the
 * success test. The answers hold only after a test has set the units and precision they assume.
 * InstallImpl creates a single implementation per process, and the last test relies on it to show
 * that a second one is refused.
 */
#include <functional>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxFacadeTestSupport.h"
#include "kxNumberText.h"
#include "kxStringConvert.h"
#include "kxStringTools.h"

// The facade keeps its first implementation for the rest of the process;
// ctest runs every test in a process of its own.

namespace
{
// One facade operation and the text of its answer with display units "mm"
// and "min" and precision 4.
struct cOperation
{
  // Also forms the expected failure text, so overloads of one operation share a name.
  const char* mName;
  std::function<kxString()> mCall;
  // Compared only when an implementation is installed; the failure test ignores it.
  kxString mAnswer;
};

// Prints four decimals with a plain point, unlike FormatValue, whose answers use the user's
// decimal point.
kxString Text(float value)
{
  return kxToString(value, 4);
}

kxString Text(const kxVector3& value)
{
  return kxToString(value);
}

// The answers follow from um inside and mm and min outside: 1500 um gives 1.5 mm, and 120 gives 2
// min because the internal time unit is the second. Kind 3 divides by 1000 twice, so 1500 becomes
// 0.0015. The uint64_t casts select the numeric overload rather than the enum or unit name one.
std::vector<cOperation> GetOperations()
{
  // Must succeed with nothing installed, because the failure test builds the table before it
  // expects any error.
  kxApplicationUnit& units = kxApplicationUnit::GetInstance();
  // Captured by copy below, since the lambdas outlive this function; units may be captured by
  // reference because it names the singleton.
  const kxVector3 internal{1500.0f, 3000.0f, 4500.0f};
  const kxVector3 displayed{1.5f, 3.0f, 4.5f};
  const kxString point(1, kxGetUserDecimalPoint());
  return {
    {"GetLengthUnitName", [&units] { return units.GetLengthUnitName(); }, "mm"},
    {"GetTimeUnitName", [&units] { return units.GetTimeUnitName(); }, "min"},
    {"GetInternalLengthUnitName", [&units] { return units.GetInternalLengthUnitName(); }, "um"},
    {"GetLengthUnitNames", [&units] { return kxJoin(units.GetLengthUnitNames(), " "); }, "m mm um nm"},
    {"GetTimeUnitNames", [&units] { return kxJoin(units.GetTimeUnitNames(), " "); },
     "d h min s ms us ns"},
    {"Convert", [&units] { return Text(units.Convert("um", "nm", "s", 2.0f, 2)); }, "2000.0000"},
    {"FromInternal", [&units] { return Text(units.FromInternal(1500.0f, uint64_t(3))); }, "0.0015"},
    {"FromInternal", [&units] { return Text(units.FromInternal(120.0f, eQuantityKindTime)); }, "2.0000"},
    {"FromInternal", [&units, internal] { return Text(units.FromInternal(internal, uint64_t(2))); },
     "1.500 3.000 4.500"},
    {"FromInternal",
     [&units, internal] { return Text(units.FromInternal(internal, eQuantityKindLength)); },
     "1.500 3.000 4.500"},
    {"ToInternal", [&units] { return Text(units.ToInternal(1.5f, uint64_t(2))); }, "1500.0000"},
    {"ToInternal", [&units] { return Text(units.ToInternal(2.0f, eQuantityKindTime)); }, "120.0000"},
    {"ToInternal", [&units, displayed] { return Text(units.ToInternal(displayed, uint64_t(2))); },
     "1500.000 3000.000 4500.000"},
    {"ToInternal", [&units, displayed] { return Text(units.ToInternal(displayed, eQuantityKindLength)); },
     "1500.000 3000.000 4500.000"},
    {"ToInternal", [&units] { return Text(units.ToInternal(2.0f, "h")); }, "7200.0000"},
    {"GetUnitText", [&units] { return units.GetUnitText(eQuantityKindSpeed, true); }, "mm/min"},
    {"GetQuantityUnitText", [&units] { return units.GetQuantityUnitText(7, false); }, "mm/min^2"},
    {"FormatValue", [&units] { return units.FormatValue(1.23456f, 2); }, "1" + point + "235"},
    {"FormatValue", [&units] { return units.FormatValue(1.23456f, 2, -2); }, "1" + point + "23"},
    {"FormatInternalValue", [&units] { return units.FormatInternalValue(1500.0f, 2); },
     "1" + point + "500"},
    {"GetLastDigitExponent", [&units] { return kxToString(units.GetLastDigitExponent(0.0125f)); }, "-4"},
    {"ParseUnitText", [&units] { return kxToString(units.ParseUnitText("um/s")); }, "6"},
    {"GetSubject", [&units] { return kxString(units.GetSubject() ? "subject" : ""); }, "subject"},
    // The setters repeat the state that the test set, so they change nothing.
    {"SetDisplayUnits",
     [&units] {
       units.SetDisplayUnits("mm", "min");
       // The empty text only fills the common signature; what counts is that the setter returns
       // without throwing.
       return kxString();
     },
     ""},
    {"SetInternalLengthUnit",
     [&units] {
       units.SetInternalLengthUnit("um");
       return kxString();
     },
     ""},
    {"SetPrecision",
     [&units] {
       units.SetPrecision(4);
       return kxString();
     },
     ""},
  };
}

// The static local runs its initializer once, so repeated calls return the same object. It is
// never deleted, because the facade keeps the pointer until the process ends.
kxApplicationUnitImpl& InstallImpl()
{
  static kxApplicationUnitImpl* impl = [] {
    auto* created = new kxApplicationUnitImpl();
    kxApplicationUnit::SetImpl(created);
    return created;
  }();
  return *impl;
}
} // namespace

TEST(kxApplicationUnit, EveryOperationFailsWithItsNameWhileNothingIsInstalled)
{
  // Works only if InstallImpl has not run earlier in this process.
  kxApplicationUnit::SetImpl(nullptr);
  for (const auto& operation : GetOperations())
  {
    SCOPED_TRACE(operation.mName);
    EXPECT_EQ(kxFailureOf([&operation] { operation.mCall(); }),
              "kxApplicationUnit::" + kxString(operation.mName) + ": No Implementation found.");
  }
}

TEST(kxApplicationUnit, EveryOperationReachesTheInstalledImplementation)
{
  kxApplicationUnitImpl& impl = InstallImpl();
  kxApplicationUnit& units = kxApplicationUnit::GetInstance();
  EXPECT_EQ(&units, &kxApplicationUnit::GetInstance());

  units.SetDisplayUnits("mm", "min");
  units.SetPrecision(4);
  // Uses nm first so that the getter has to show a changed value; um must then return before the
  // table runs, as its answers depend on it.
  units.SetInternalLengthUnit("nm");
  // Reads the implementation directly, which proves that the facade's setters changed this very
  // object.
  EXPECT_EQ(impl.GetLengthUnitName(), "mm");
  EXPECT_EQ(impl.GetTimeUnitName(), "min");
  EXPECT_EQ(impl.GetInternalLengthUnitName(), "nm");
  units.SetInternalLengthUnit("um");
  EXPECT_EQ(impl.FormatValue(1.5f, 2), "1" + kxString(1, kxGetUserDecimalPoint()) + "500");
  EXPECT_EQ(units.GetSubject(), impl.GetSubject());

  for (const auto& operation : GetOperations())
    EXPECT_EQ(operation.mCall(), operation.mAnswer) << operation.mName;
}

TEST(kxApplicationUnit, TheFirstImplementationStaysAndADifferentOneIsRefusedOnStandardError)
{
  kxApplicationUnitImpl* first = nullptr;
  EXPECT_EQ(kxCaptureStandardError([&] { first = &InstallImpl(); }), "");
  // Setting the same pointer again is accepted silently.
  EXPECT_EQ(kxCaptureStandardError([&] { kxApplicationUnit::SetImpl(first); }), "");

  // Lives on the stack, so the facade must not hold on to it after the refusal.
  kxApplicationUnitImpl other;
  std::ostringstream refusal;
  refusal << "void kxApplicationUnit::SetImpl(" << static_cast<const void*>(&other)
          << "): trying to set different impl\n";
  EXPECT_EQ(kxCaptureStandardError([&] { kxApplicationUnit::SetImpl(&other); }), refusal.str());
  // A change made on the first object shows through the facade, so the refused call did not
  // replace it.
  first->SetDisplayUnits("nm", "s");
  EXPECT_EQ(kxApplicationUnit::GetInstance().GetLengthUnitName(), "nm");
}
