#include <QLineEdit>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include "kxApplicationUnit.h"
#include "kxApplicationUnitImpl.h"
#include "kxFloatSpinboxQt.h"
#include "kxIndexedRowPushButton.h"

namespace
{
void InstallUnits()
{
  static kxApplicationUnitImpl units;
  kxApplicationUnit::SetImpl(&units);
}
} // namespace

TEST(kxFloatSpinboxQtTest, StepsStayInsideTheRangeAndTypedTextSetsTheValue)
{
  InstallUnits();
  kxFloatSpinboxQt spin(nullptr);
  spin.SetRange(2.0f, -1.0f);
  spin.SetStep(0.75f);
  QSignalSpy finished(&spin, &QAbstractSpinBox::editingFinished);
  spin.stepBy(10);
  EXPECT_FLOAT_EQ(2.0f, spin.GetValue());
  EXPECT_EQ(1, finished.count());
  spin.SetValue(-5.0f);
  EXPECT_FLOAT_EQ(-1.0f, spin.GetValue());
  QLineEdit* edit = spin.findChild<QLineEdit*>();
  edit->setText("1.5");
  emit edit->textEdited("1.5");
  EXPECT_FLOAT_EQ(1.5f, spin.GetValue());
  edit->setText("7");
  emit edit->textEdited("7");
  EXPECT_NE(std::string::npos, spin.styleSheet().toStdString().find("red"));
  EXPECT_FLOAT_EQ(1.5f, spin.GetValue());
}

TEST(kxIndexedRowPushButtonTest, ClickReportsTheCurrentRow)
{
  kxIndexedRowPushButton button("Remove", nullptr, 3);
  QSignalSpy clicked(&button, SIGNAL(clicked(int)));
  button.SetRow(5);
  button.click();
  ASSERT_EQ(1, clicked.count());
  EXPECT_EQ(5, clicked.at(0).at(0).toInt());
}
