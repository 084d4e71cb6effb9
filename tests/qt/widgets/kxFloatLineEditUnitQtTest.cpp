#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxFixDecimalPointKeyStrokeEventFilter.h"
#include "kxFloatLineEditUnitQt.h"
#include "kxTestRowName.h"

namespace
{
constexpr uint64_t kLength = 2;

kxApplicationUnitImpl& Units()
{
  static kxApplicationUnitImpl* units = [] {
    auto* made = new kxApplicationUnitImpl();
    kxApplicationUnit::SetImpl(made);
    return made;
  }();
  return *units;
}

// A float field made while the default locale is German, in a process whose
// own locale writes "." (as the test program's does); lengths are stored in
// micrometres and shown in micrometres.
class kxFloatLineEditUnitQtTest : public testing::Test
{
protected:
  // Made before the field.
  struct cSetting
  {
    cSetting()
    {
      QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
      Units().SetInternalLengthUnit("um");
      Units().SetDisplayUnits("um", "s");
    }
    ~cSetting() { QLocale::setDefault(QLocale::c()); }
  } mSetting;
  kxFloatLineEditUnitQt mField{nullptr};
  QLineEdit* mEdit = mField.findChild<QLineEdit*>("mValueLineEdit");

  void Type(const QString& text)
  {
    mEdit->setFocus();
    mEdit->selectAll();
    QTest::keyClicks(mEdit, text);
  }
};
} // namespace

TEST_F(kxFloatLineEditUnitQtTest, ShownValueUsesTheFieldsLocaleAndIsAcceptable)
{
  mField.SetValue(1.5f, kLength);
  EXPECT_EQ("1,50", mEdit->text().toStdString());
  EXPECT_TRUE(mEdit->hasAcceptableInput());
  EXPECT_EQ("QLineEdit { }", mEdit->styleSheet().toStdString());
  EXPECT_FALSE(mField.findChild<QLabel*>("mUnitLabel")->isHidden());
}

TEST_F(kxFloatLineEditUnitQtTest, TypedGermanNumberIsStoredWhenEditingEnds)
{
  mField.SetValue(1.0f, kLength);
  QSignalSpy changed(&mField, &kxFloatLineEditUnitQt::ValueChanged);
  Type("2,5");
  QTest::keyClick(mEdit, Qt::Key_Return);
  EXPECT_FLOAT_EQ(2.5f, mField.GetValue());
  EXPECT_EQ(1, changed.count());
  EXPECT_EQ("2,50", mEdit->text().toStdString());
}

TEST_F(kxFloatLineEditUnitQtTest, GroupSeparatorMarksTheTextInvalidAndKeepsTheValue)
{
  mField.SetValue(1.0f, kLength);
  mEdit->setText("1.000,5");
  EXPECT_FALSE(mField.UpdateValidityStyle());
  EXPECT_NE(std::string::npos, mEdit->styleSheet().toStdString().find("red"));
  EXPECT_FLOAT_EQ(1.0f, mField.GetValue());
}

TEST_F(kxFloatLineEditUnitQtTest, DisplayUnitChangeRerendersWithoutValueChanged)
{
  mField.SetValue(1.5f, kLength);
  QSignalSpy changed(&mField, &kxFloatLineEditUnitQt::ValueChanged);
  Units().SetDisplayUnits("nm", "s");
  EXPECT_EQ("1500", mEdit->text().toStdString());
  EXPECT_TRUE(mEdit->hasAcceptableInput());
  EXPECT_EQ(0, changed.count());
}

TEST_F(kxFloatLineEditUnitQtTest, RangeBoundsAreOrdered)
{
  mField.SetValue(5.0f, 0);
  mField.SetRange(10.0f, 1.0f);
  EXPECT_TRUE(mEdit->hasAcceptableInput());
  mField.SetMinimum(20.0f);
  EXPECT_FALSE(mEdit->hasAcceptableInput());
  EXPECT_TRUE(mField.findChild<QLabel*>("mUnitLabel")->isHidden());
}

TEST_F(kxFloatLineEditUnitQtTest, PeriodKeyTypesTheDecimalCommaOnlyInNumberFields)
{
  kxFixDecimalPointKeyStrokeEventFilter filter(nullptr);
  qApp->installEventFilter(&filter);
  mField.SetValue(0.0f, kLength);
  Type("3.5");
  QLineEdit plain;
  QTest::keyClicks(&plain, "3.5");
  qApp->removeEventFilter(&filter);
  EXPECT_EQ("3,5", mEdit->text().toStdString());
  EXPECT_EQ("3.5", plain.text().toStdString());
}

namespace
{
struct cTypedCase
{
  const char* mName;
  QLocale::Language mLanguage;
  const char* mTyped;
  bool mAcceptable;
  // After Return; the field's value was 7 before.
  float mStored;
};

// A field made in the row's locale, typed into key by key.
class kxFloatLineEditTypedTest : public testing::TestWithParam<cTypedCase>
{
protected:
  struct cSetting
  {
    explicit cSetting(QLocale::Language language)
    {
      QLocale::setDefault(
        QLocale(language, language == QLocale::German ? QLocale::Germany : QLocale::AnyCountry));
      Units().SetInternalLengthUnit("um");
      Units().SetDisplayUnits("um", "s");
    }
    ~cSetting() { QLocale::setDefault(QLocale::c()); }
  } mSetting{GetParam().mLanguage};
  kxFloatLineEditUnitQt mField{nullptr};
  QLineEdit* mEdit = mField.findChild<QLineEdit*>("mValueLineEdit");
};
} // namespace

// Nothing typed is dropped: a text that is no number stays, marked, and the
// value stays; a decimal comma counts where the locale writes ".", unless it
// may be a group separator.
TEST_P(kxFloatLineEditTypedTest, KeepsEveryTypedCharacterAndStoresOnlyNumbers)
{
  const cTypedCase& row = GetParam();
  mField.SetValue(7.0f, kLength);
  QSignalSpy changed(&mField, &kxFloatLineEditUnitQt::ValueChanged);
  mEdit->setFocus();
  mEdit->clear();
  QTest::keyClicks(mEdit, row.mTyped);
  EXPECT_EQ(mEdit->text().toStdString(), row.mTyped);
  EXPECT_EQ(mEdit->hasAcceptableInput(), row.mAcceptable);
  EXPECT_EQ(mEdit->styleSheet().contains("red"), !row.mAcceptable);
  QTest::keyClick(mEdit, Qt::Key_Return);
  EXPECT_FLOAT_EQ(mField.GetValue(), row.mStored);
  EXPECT_EQ(changed.count(), row.mAcceptable ? 1 : 0);
}

INSTANTIATE_TEST_SUITE_P(
  Texts, kxFloatLineEditTypedTest,
  testing::Values(cTypedCase{"CPoint", QLocale::C, "1.5", true, 1.5f},
                  cTypedCase{"CComma", QLocale::C, "1,5", true, 1.5f},
                  cTypedCase{"CCommaBeforeThreeDigitsOfAFraction", QLocale::C, "0,125", true, 0.125f},
                  cTypedCase{"CCommaWithExponent", QLocale::C, "2,5e1", true, 25.0f},
                  cTypedCase{"CCommaThatMayGroup", QLocale::C, "1,500", false, 7.0f},
                  cTypedCase{"CPointAndComma", QLocale::C, "1,000.5", false, 7.0f},
                  cTypedCase{"CTwoCommas", QLocale::C, "1,5,2", false, 7.0f},
                  cTypedCase{"CLetters", QLocale::C, "1.5um", false, 7.0f},
                  cTypedCase{"CNegative", QLocale::C, "-2", true, -2.0f},
                  cTypedCase{"GermanComma", QLocale::German, "1,5", true, 1.5f},
                  cTypedCase{"GermanPoint", QLocale::German, "1.5", false, 7.0f},
                  cTypedCase{"GermanGroup", QLocale::German, "1.000,5", false, 7.0f}),
  kxTestRowName());

// Where 0 stands for an unknown value the field is empty, not "0,00", and
// not marked; a typed value shows as usual and 0 empties it again.
TEST_F(kxFloatLineEditUnitQtTest, UnknownZeroShowsAnEmptyUnmarkedField)
{
  mField.SetZeroShownEmpty(true);
  mField.SetValue(0.0f, kLength);
  EXPECT_TRUE(mEdit->text().isEmpty());
  EXPECT_EQ("QLineEdit { }", mEdit->styleSheet().toStdString());
  Type("2,5");
  QTest::keyClick(mEdit, Qt::Key_Return);
  EXPECT_FLOAT_EQ(2.5f, mField.GetValue());
  EXPECT_EQ("2,50", mEdit->text().toStdString());
  mField.SetValue(0.0f, kLength);
  EXPECT_TRUE(mEdit->text().isEmpty());
}
