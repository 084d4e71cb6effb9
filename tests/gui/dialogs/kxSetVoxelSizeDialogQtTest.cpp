/*
 * Checks a dialog that edits the X, Y and Z voxel size of one or several inputs. The sizes are
 * aggregated and prefill three line edits; each edit is judged as it is typed, which sets the
 * field's colour, the Save button and the line of text above the fields. GetVoxelSize has a value
 * only after Save was accepted, and within it an axis without a value means that the inputs keep
 * their own sizes. Two tables of cases carry the rules for typed text and for the messages, and
 * the single tests cover prefilling, reopening, cancelling and layout.
 */
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "kxSetVoxelSizeDialogQt.h"
#include "kxTestRowName.h"

namespace
{
// Each vector is the size of one input, with 0 for an axis that is missing. Taking a std::vector
// lets the tests pass nested braces.
kxVoxelSize kxMakeAggregate(std::vector<kxVector3> sizes)
{
  return kxVoxelSize::Aggregate(sizes);
}

QPushButton* kxSaveButton(kxSetVoxelSizeDialogQt& dialog)
{
  return dialog.findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Save);
}

// One text typed into the X field and what must come of it. Where Save stays disabled, mStored is
// unused beyond being empty, because no result exists to compare.
struct cTypedCase
{
  const char* mName;
  // X known from the files (0.5, prefilled) or missing.
  bool mAxisSet;
  const char* mTyped;
  bool mSaveEnabled;
  // X of the result after Save: none keeps each input's current size, 0
  // gives back the file's own.
  std::optional<float> mStored;
};

class kxVoxelSizeTypedTest : public testing::TestWithParam<cTypedCase>
{
};
} // namespace

// Every typed character stays in the field; what is no positive size marks
// the field and keeps Save disabled. A decimal comma counts unless it may
// be a group separator.
TEST_P(kxVoxelSizeTypedTest, KeepsTheTextAndStoresOnlyPositiveSizes)
{
  const cTypedCase& row = GetParam();
  // Y and Z are always known, so only the X field can keep Save disabled.
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{row.mAxisSet ? 0.5f : 0.0f, 0.5f, 2.0f}}), nullptr);
  QLineEdit* x = dialog.GetLineEdit(0);
  // The field may be prefilled, and the typed text would otherwise be added to it. Keys are sent
  // one by one, so a validator that swallowed characters would show up in the text comparison.
  x->clear();
  QTest::keyClicks(x, row.mTyped);
  EXPECT_EQ(x->text().toStdString(), row.mTyped);
  EXPECT_EQ(kxSaveButton(dialog)->isEnabled(), row.mSaveEnabled);
  EXPECT_EQ(x->styleSheet(), row.mSaveEnabled ? "QLineEdit { background: rgba(0, 255, 0, 50); }"
                                              : "QLineEdit { background: rgba(255, 0, 0, 50); }");
  // Clicking a disabled button does nothing, so in the rejected cases the dialog must still have
  // no result.
  kxSaveButton(dialog)->click();
  const std::optional<kxSetVoxelSizeDialogQt::cSize> size = dialog.GetVoxelSize();
  ASSERT_EQ(size.has_value(), row.mSaveEnabled);
  if (size)
  {
    // Compares presence separately, since the next check replaces a missing value by -1 on both
    // sides and could not tell it from a stored -1.
    EXPECT_EQ((*size)[0].has_value(), row.mStored.has_value());
    EXPECT_FLOAT_EQ((*size)[0].value_or(-1.0f), row.mStored.value_or(-1.0f));
  }
}

// A comma followed by exactly three digits may be a group separator, so "1,500" is refused;
// "0,125" passes because no group follows a lone zero, and "1,5" because one digit makes no group.
// 1e-50 is too small for a float at all, while 1e-40 still fits one but lies below the accepted
// 0.00001. For a known axis, "*" and the unchanged "0.500" both mean keep, whereas an empty field
// stores 0 to return to the file's size. For a missing axis, a star or blanks give nothing to
// store and keep Save disabled.
INSTANTIATE_TEST_SUITE_P(
  Texts, kxVoxelSizeTypedTest,
  testing::Values(cTypedCase{"Point", false, "1.5", true, 1.5f},
                  cTypedCase{"Comma", false, "1,5", true, 1.5f},
                  cTypedCase{"CommaBeforeAFractionOfThreeDigits", false, "0,125", true, 0.125f},
                  cTypedCase{"Exponent", false, "1e-3", true, 0.001f},
                  cTypedCase{"Small", false, "0.0001", true, 0.0001f},
                  cTypedCase{"BlanksAround", false, " 0.5 ", true, 0.5f},
                  cTypedCase{"OnlyBlanksForAMissingAxis", false, "  ", false, std::nullopt},
                  cTypedCase{"TooSmallForASize", false, "1e-50", false, std::nullopt},
                  cTypedCase{"SmallerThanMicroscopesMake", false, "1e-40", false, std::nullopt},
                  cTypedCase{"SmallestMicroscopesMake", false, "0.00001", true, 0.00001f},
                  cTypedCase{"LargerThanMicroscopesMake", false, "2e5", false, std::nullopt},
                  cTypedCase{"CommaThatMayGroup", false, "1,500", false, std::nullopt},
                  cTypedCase{"PointAndComma", false, "1,000.5", false, std::nullopt},
                  cTypedCase{"TwoCommas", false, "1,2,5", false, std::nullopt},
                  cTypedCase{"Negative", false, "-0.25", false, std::nullopt},
                  cTypedCase{"Zero", false, "0,0", false, std::nullopt},
                  cTypedCase{"Letters", false, "abc", false, std::nullopt},
                  cTypedCase{"StarForAMissingAxis", false, "*", false, std::nullopt},
                  cTypedCase{"StarKeepsTheCurrentSizes", true, "*", true, std::nullopt},
                  cTypedCase{"TheShownTextKeepsTheCurrentSizes", true, "0.500", true, std::nullopt},
                  cTypedCase{"EmptyGivesBackTheFiles", true, "", true, 0.0f},
                  cTypedCase{"CommaOverAKnownAxis", true, "2,5", true, 2.5f}),
  kxTestRowName());

TEST(kxSetVoxelSizeDialogQtTest, PrefilledAxesMayStayAndKeepTheCurrentSizes)
{
  // The fields show three significant digits, so 0.32456 reads "0.325" and 2 reads "2.00". Saving
  // that text back would lose digits, which is why an untouched field must store nothing.
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.32456f, 0.5f, 2.0f}}), nullptr);
  EXPECT_EQ(dialog.GetLineEdit(0)->text(), "0.325");
  EXPECT_EQ(dialog.GetLineEdit(1)->text(), "0.500");
  EXPECT_EQ(dialog.GetLineEdit(2)->text(), "2.00");
  EXPECT_TRUE(kxSaveButton(dialog)->isEnabled());
  EXPECT_EQ(dialog.GetLineEdit(0)->styleSheet(), "QLineEdit { background: rgba(0, 255, 0, 50); }");
  // Acceptable fields alone give no result; it appears only once Save is clicked.
  EXPECT_FALSE(dialog.GetVoxelSize().has_value());
  kxSaveButton(dialog)->click();
  const std::optional<kxSetVoxelSizeDialogQt::cSize> size = dialog.GetVoxelSize();
  ASSERT_TRUE(size.has_value());
  // Untouched entries keep each exact size, not a rounded copy.
  EXPECT_EQ(*size, (kxSetVoxelSizeDialogQt::cSize{std::nullopt, std::nullopt, std::nullopt}));
}

// A size stored from the dialog opens again as it was entered, acceptable.
TEST(kxSetVoxelSizeDialogQtTest, ASmallStoredSizeReopensAcceptable)
{
  // With three fixed decimals, sizes like these would be shown as "0.000" and turn the reopened
  // field red.
  for (const char* typed : {"0.0001", "0.00004", "2e-5"})
  {
    kxSetVoxelSizeDialogQt first(kxMakeAggregate({{0.0f, 0.5f, 2.0f}}), nullptr);
    first.GetLineEdit(0)->clear();
    QTest::keyClicks(first.GetLineEdit(0), typed);
    kxSaveButton(first)->click();
    // value() throws when Save stored nothing, which fails the test here instead of comparing a
    // made-up size.
    const float stored = first.GetVoxelSize().value()[0].value();

    kxSetVoxelSizeDialogQt again(kxMakeAggregate({{stored, 0.5f, 2.0f}}), nullptr);
    bool ok = false;
    // The shown text must parse back to the same float, so it needs enough digits after the
    // leading zeros.
    EXPECT_FLOAT_EQ(again.GetLineEdit(0)->text().toFloat(&ok), stored) << typed;
    EXPECT_TRUE(ok) << again.GetLineEdit(0)->text().toStdString();
    EXPECT_TRUE(again.IsAxisValid(0)) << typed;
    EXPECT_TRUE(kxSaveButton(again)->isEnabled()) << typed;
  }
}

TEST(kxSetVoxelSizeDialogQtTest, AMissingAxisNeedsAPositiveSize)
{
  // X is missing in the first input only, and that is enough to leave the field empty and
  // required. Y agrees and is shown. Z differs, 2 against 3, and shows a star.
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.0f, 0.5f, 2.0f}, {0.2f, 0.5f, 3.0f}}), nullptr);
  QLineEdit* x = dialog.GetLineEdit(0);
  EXPECT_EQ(x->text(), "");
  EXPECT_EQ(dialog.GetLineEdit(2)->text(), "*");
  EXPECT_FALSE(kxSaveButton(dialog)->isEnabled());
  EXPECT_EQ(x->styleSheet(), "QLineEdit { background: rgba(255, 0, 0, 50); }");
  x->setText("0");
  EXPECT_FALSE(kxSaveButton(dialog)->isEnabled());
  x->setText("0.3");
  EXPECT_TRUE(kxSaveButton(dialog)->isEnabled());
  dialog.GetLineEdit(1)->setText("0.75");
  kxSaveButton(dialog)->click();
  const std::optional<kxSetVoxelSizeDialogQt::cSize> size = dialog.GetVoxelSize();
  ASSERT_TRUE(size.has_value());
  // Z was left at the star and carries no value, so the inputs keep their differing 2 and 3.
  EXPECT_EQ(*size, (kxSetVoxelSizeDialogQt::cSize{0.3, 0.75, std::nullopt}));
}

TEST(kxSetVoxelSizeDialogQtTest, CancelGivesNoSize)
{
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.5f, 0.5f, 2.0f}}), nullptr);
  // The prefilled fields are acceptable, so it is the button alone that withholds the result.
  dialog.findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Cancel)->click();
  EXPECT_FALSE(dialog.GetVoxelSize().has_value());
}

// The form is laid out by the fonts at hand: no label is cut short.
TEST(kxSetVoxelSizeDialogQtTest, EveryLabelReadsWhole)
{
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.5f, 0.5f, 2.0f}}), nullptr);
  dialog.show();
  // Widths are final only after the layout has run, which takes a shown dialog and one round of
  // events.
  QCoreApplication::processEvents();
  EXPECT_EQ(dialog.findChild<QLabel*>("mVoxelSizeLabel")->text(), "Voxel Size [µm]:");
  for (QLabel* label : dialog.findChildren<QLabel*>())
    EXPECT_GE(label->width(), label->sizeHint().width()) << label->objectName().toStdString();
  dialog.reject();
}

namespace
{
// One entry and the message expected for it. A null mTyped leaves the prefilled fields alone, and
// mAxis then has no effect.
struct cToldCase
{
  const char* mName;
  kxVector3 mSize;
  int mAxis;
  const char* mTyped;
  const char* mTold;
};

// By name: gtest would print the bytes, padding included, which are unset.
void PrintTo(const cToldCase& row, std::ostream* out)
{
  *out << row.mName;
}

class kxVoxelSizeToldTest : public testing::TestWithParam<cToldCase>
{
};
} // namespace

// The line above the fields asks for missing sizes only when some are
// missing, and says why a red field is red.
TEST_P(kxVoxelSizeToldTest, TheLineAboveTheFieldsSaysWhatIsWanted)
{
  const cToldCase& row = GetParam();
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({row.mSize}), nullptr);
  if (row.mTyped)
  {
    dialog.GetLineEdit(row.mAxis)->clear();
    QTest::keyClicks(dialog.GetLineEdit(row.mAxis), row.mTyped);
  }
  EXPECT_EQ(dialog.findChild<QLabel*>("mTextBox")->text().toStdString(), row.mTold);
}

// An axis that came without a size keeps the request for missing values even after it is filled,
// as in "Entered". Text that is no number and zero share one message, while a positive number out
// of range gets the limits instead. With several red fields the first in X, Y, Z order is named:
// "abc" in Y is passed over as long as X is empty.
INSTANTIATE_TEST_SUITE_P(
  Entries, kxVoxelSizeToldTest,
  testing::Values(
    cToldCase{
      "NoneMissing", {0.5f, 0.5f, 2.0f}, 0, nullptr, "Change the voxel size, or keep the sizes shown."},
    cToldCase{"OneMissing", {0.5f, 0.5f, 0.0f}, 0, nullptr, "Z: a size is needed."},
    cToldCase{
      "Entered", {0.5f, 0.5f, 0.0f}, 2, "1.5", "Unknown voxel size. Please enter the missing values."},
    cToldCase{"NoNumber", {0.5f, 0.5f, 2.0f}, 1, "abc", "Y: \"abc\" is no positive number."},
    cToldCase{"Zero", {0.5f, 0.5f, 2.0f}, 1, "0", "Y: \"0\" is no positive number."},
    cToldCase{"BeyondMicroscopes",
              {0.5f, 0.5f, 2.0f},
              0,
              "1e-40",
              "X: 1e-40 µm is outside 0.00001 to 100000 µm."},
    cToldCase{"FirstRedFieldFirst", {0.0f, 0.5f, 0.0f}, 1, "abc", "X: a size is needed."}),
  kxTestRowName());
