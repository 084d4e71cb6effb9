/*
 * Fills the voxel-size dialog from an aggregate of sizes, types into its line edits, clicks Save
 * or Cancel and reads the answer from GetVoxelSize. The answer is empty until Save is clicked, and
 * a component of 0 in it means that the axis was left as it was. The validator that judges an
 * entry is also tested alone, against a table of texts. The dialog is never shown; its buttons are
 * found by object name and clicked directly.
 */
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include "kxSetVoxelSizeDialogQt.h"

namespace
{
struct cValidatorCase
{
  // Drives both SetAcceptStar and SetAcceptEmpty, so a row cannot allow one without the other.
  bool mAxisSet;
  const char* mText;
  QValidator::State mState;
};

class kxVoxelSizeValidatorTest : public testing::TestWithParam<cValidatorCase>
{
};

// Each vector is one x, y, z size. An axis that is 0 in one of them comes out as missing, and one
// whose values differ as "*".
kxVoxelSize kxMakeAggregate(std::vector<kxVector3> sizes)
{
  return kxVoxelSize::Aggregate(sizes);
}

// The lookup uses the object name from the form, so renaming the button box there makes findChild
// return null and the tests crash.
QPushButton* kxSaveButton(kxSetVoxelSizeDialogQt& dialog)
{
  return dialog.findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Save);
}
} // namespace

TEST_P(kxVoxelSizeValidatorTest, JudgesTheEntry)
{
  const cValidatorCase& row = GetParam();
  kxSetVoxelSizeDialogQt::cVoxelSizeValidator validator;
  QLocale locale(QLocale::English, QLocale::UnitedStates);
  // Without group separators a comma has no place in a US English number, which is why "1,5" is
  // Invalid.
  locale.setNumberOptions(QLocale::RejectGroupSeparator);
  validator.setLocale(locale);
  validator.SetAcceptStar(row.mAxisSet);
  validator.SetAcceptEmpty(row.mAxisSet);
  QString text = row.mText;
  // QValidator::validate takes text and cursor position by non-const reference, so both have to be
  // variables.
  int position = 0;
  EXPECT_EQ(validator.validate(text, position), row.mState) << row.mText;
}

// Intermediate lets the user go on typing: "0" may still become "0.3". A minus sign can lead to no
// valid size, so even "-0" is Invalid. A known axis does not make "0" acceptable.
INSTANTIATE_TEST_SUITE_P(
  Entries, kxVoxelSizeValidatorTest,
  testing::Values(cValidatorCase{true, "*", QValidator::Acceptable},
                  cValidatorCase{false, "*", QValidator::Invalid},
                  cValidatorCase{true, "", QValidator::Acceptable},
                  cValidatorCase{false, "", QValidator::Intermediate},
                  cValidatorCase{false, "0", QValidator::Intermediate},
                  cValidatorCase{false, "0.0", QValidator::Intermediate},
                  cValidatorCase{false, "00.000", QValidator::Intermediate},
                  cValidatorCase{false, ".", QValidator::Intermediate},
                  cValidatorCase{true, "0", QValidator::Intermediate},
                  cValidatorCase{false, "-0", QValidator::Invalid},
                  cValidatorCase{false, "-0.0", QValidator::Invalid},
                  cValidatorCase{false, "-0.25", QValidator::Invalid},
                  cValidatorCase{false, "0.3", QValidator::Acceptable},
                  cValidatorCase{false, "1e-3", QValidator::Acceptable},
                  cValidatorCase{false, "1,5", QValidator::Invalid},
                  cValidatorCase{false, "abc", QValidator::Invalid}),
  [](const testing::TestParamInfo<cValidatorCase>& info) {
    // The index keeps the names unique, as many rows share a prefix: the first two become Set0 and
    // Missing1.
    return std::string(info.param.mAxisSet ? "Set" : "Missing") + std::to_string(info.index);
  });

TEST(kxSetVoxelSizeDialogQtTest, PrefilledAxesMayStayAndKeepTheFilesValues)
{
  // Three decimals are shown, so 0.32456 appears as "0.325"; saving that text would change the
  // file's value.
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.32456f, 0.5f, 2.0f}}), nullptr);
  EXPECT_EQ(dialog.GetLineEdit(0)->text(), "0.325");
  EXPECT_EQ(dialog.GetLineEdit(1)->text(), "0.500");
  EXPECT_EQ(dialog.GetLineEdit(2)->text(), "2.000");
  EXPECT_TRUE(kxSaveButton(dialog)->isEnabled());
  EXPECT_EQ(dialog.GetLineEdit(0)->styleSheet(), "QLineEdit { background: rgba(0, 255, 0, 50); }");
  EXPECT_FALSE(dialog.GetVoxelSize().has_value());
  kxSaveButton(dialog)->click();
  const std::optional<kxVector3> size = dialog.GetVoxelSize();
  ASSERT_TRUE(size.has_value());
  // Untouched entries keep each file's exact value, not a rounded copy.
  EXPECT_EQ(size->x, 0.0f);
  EXPECT_EQ(size->y, 0.0f);
  EXPECT_EQ(size->z, 0.0f);
}

TEST(kxSetVoxelSizeDialogQtTest, AMissingAxisNeedsAPositiveSize)
{
  // One size lacks x, so x must be typed although the other has 0.2. Both agree on y, and z is 2
  // against 3, hence "*".
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.0f, 0.5f, 2.0f}, {0.2f, 0.5f, 3.0f}}),
                                nullptr);
  QLineEdit* x = dialog.GetLineEdit(0);
  EXPECT_EQ(x->text(), "");
  EXPECT_EQ(dialog.GetLineEdit(2)->text(), "*");
  EXPECT_FALSE(kxSaveButton(dialog)->isEnabled());
  EXPECT_EQ(x->styleSheet(), "QLineEdit { background: rgba(255, 0, 0, 50); }");
  x->setText("0");
  EXPECT_FALSE(kxSaveButton(dialog)->isEnabled());
  x->setText("0.3");
  EXPECT_TRUE(kxSaveButton(dialog)->isEnabled());
  // Typing over a prefilled axis replaces it, while the untouched "*" of z is returned as 0.
  dialog.GetLineEdit(1)->setText("0.75");
  kxSaveButton(dialog)->click();
  const std::optional<kxVector3> size = dialog.GetVoxelSize();
  ASSERT_TRUE(size.has_value());
  EXPECT_FLOAT_EQ(size->x, 0.3f);
  EXPECT_FLOAT_EQ(size->y, 0.75f);
  EXPECT_EQ(size->z, 0.0f);
}

TEST(kxSetVoxelSizeDialogQtTest, CancelGivesNoSize)
{
  // All axes are known, so Save would be possible here; the missing answer comes from Cancel
  // alone.
  kxSetVoxelSizeDialogQt dialog(kxMakeAggregate({{0.5f, 0.5f, 2.0f}}), nullptr);
  dialog.findChild<QDialogButtonBox*>("mButtonBox")->button(QDialogButtonBox::Cancel)->click();
  EXPECT_FALSE(dialog.GetVoxelSize().has_value());
}
