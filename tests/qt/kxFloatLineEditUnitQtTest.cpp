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

namespace
{
constexpr uint64_t kLength = 2;

// A float field made while the default locale is German, in a process whose
// own locale writes "." (as the test program's does); lengths are stored in
// micrometres and shown in micrometres.
class kxFloatLineEditUnitQtTest : public testing::Test
{
protected:
  static kxApplicationUnitImpl& Units()
  {
    static kxApplicationUnitImpl* units = [] {
      auto* made = new kxApplicationUnitImpl();
      kxApplicationUnit::SetImpl(made);
      return made;
    }();
    return *units;
  }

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
