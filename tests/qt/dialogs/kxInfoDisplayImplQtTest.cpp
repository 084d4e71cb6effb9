#include <thread>

#include <QAbstractButton>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

#include "kxApplicationQt.h"
#include "kxInfoDisplayImplQt.h"
#include "kxPreferencesApplication.h"
#include "kxQtTestSupport.h"
#include "kxSectionContainer.h"

namespace
{
void PressStandardButton(QWidget* modal, QMessageBox::StandardButton button)
{
  auto* box = qobject_cast<QMessageBox*>(modal);
  ASSERT_NE(nullptr, box);
  box->button(button)->click();
}

void PressDialogButton(QWidget* modal, QDialogButtonBox::StandardButton button)
{
  auto* buttons = modal->findChild<QDialogButtonBox*>();
  ASSERT_NE(nullptr, buttons);
  buttons->button(button)->click();
}

void CloseWindow(QWidget* modal)
{
  modal->close();
}

void PressEscape(QWidget* modal)
{
  QTest::keyClick(modal, Qt::Key_Escape);
}
} // namespace

struct kxQuestionRow
{
  std::function<void(QWidget*)> mAnswer;
  bool mYes;
  friend void PrintTo(const kxQuestionRow& row, std::ostream* os) { *os << row.mYes; }
};

class kxQuestionTest : public testing::TestWithParam<kxQuestionRow>
{
};

TEST_P(kxQuestionTest, QuestionIsTrueOnlyForYes)
{
  kxAnswerNextModal(GetParam().mAnswer);
  EXPECT_EQ(GetParam().mYes, kxInfoDisplayImplQt().DisplayQuestion("Go on?", "Question"));
}

INSTANTIATE_TEST_SUITE_P(
  Answers, kxQuestionTest,
  testing::Values(kxQuestionRow{[](QWidget* m) { PressStandardButton(m, QMessageBox::Yes); }, true},
                  kxQuestionRow{[](QWidget* m) { PressStandardButton(m, QMessageBox::No); }, false},
                  kxQuestionRow{CloseWindow, false}));

struct kxCancelRow
{
  std::function<void(QWidget*)> mAnswer;
  int32_t mResult;
  friend void PrintTo(const kxCancelRow& row, std::ostream* os) { *os << row.mResult; }
};

class kxQuestionWithCancelTest : public testing::TestWithParam<kxCancelRow>
{
};

TEST_P(kxQuestionWithCancelTest, AnswersCountYesNoAndEverythingElse)
{
  kxAnswerNextModal(GetParam().mAnswer);
  EXPECT_EQ(GetParam().mResult, kxInfoDisplayImplQt().DisplayQuestionWithCancel("Save?", "Question"));
}

INSTANTIATE_TEST_SUITE_P(
  Answers, kxQuestionWithCancelTest,
  testing::Values(kxCancelRow{[](QWidget* m) { PressStandardButton(m, QMessageBox::Yes); }, 0},
                  kxCancelRow{[](QWidget* m) { PressStandardButton(m, QMessageBox::No); }, 1},
                  kxCancelRow{[](QWidget* m) { PressStandardButton(m, QMessageBox::Cancel); }, 2},
                  kxCancelRow{PressEscape, 2}));

TEST(kxInfoDisplayImplQtTest, CheckBoxQuestionStoresTheStateOnOkAndCreatesItsSection)
{
  kxSectionContainer container;
  kxAnswerNextModal([](QWidget* modal) {
    modal->findChild<QCheckBox*>()->setChecked(true);
    PressDialogButton(modal, QDialogButtonBox::Ok);
  });
  EXPECT_TRUE(kxInfoDisplayImplQt().DisplayCheckBoxQuestion("Keep?", "Remember", "Questions", "Keep",
                                                            container, "Question"));
  EXPECT_EQ("true", container.GetParameter("Questions", "Keep"));
}

TEST(kxInfoDisplayImplQtTest, CancelledCheckBoxQuestionLeavesTheContainerAlone)
{
  kxSectionContainer container;
  kxAnswerNextModal([](QWidget* modal) { PressDialogButton(modal, QDialogButtonBox::Cancel); });
  EXPECT_FALSE(kxInfoDisplayImplQt().DisplayCheckBoxQuestion("Keep?", "Remember", "Questions", "Keep",
                                                             container, "Question"));
  EXPECT_TRUE(container.IsEmpty());
}

TEST(kxInfoDisplayImplQtTest, InformationCheckBoxReportsItsStateAlsoWhenClosedByTheWindow)
{
  kxAnswerNextModal([](QWidget* modal) {
    modal->findChild<QCheckBox*>()->setChecked(false);
    CloseWindow(modal);
  });
  EXPECT_FALSE(kxInfoDisplayImplQt().DisplayCheckBoxInformation("Info", "Again", true, "Info"));
}

TEST(kxInfoDisplayImplQtTest, DelayedErrorFromAnyThreadIsShownOnTheGuiThread)
{
  std::thread worker([] { kxInfoDisplayImplQt().DisplayDelayedError("Disk full", "Saving"); });
  worker.join();
  QString shown;
  kxAnswerNextModal([&](QWidget* modal) {
    shown = qobject_cast<QMessageBox*>(modal)->text();
    PressStandardButton(modal, QMessageBox::Ok);
  });
  QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty(), 10000);
  EXPECT_EQ("Disk full", shown.toStdString());
  EXPECT_EQ("Saving", kxApplicationQt::GetDelayedErrorCaption());
}

// The warning with id 0 asks above a limit of 10.
class kxPreCrashWarningTest : public testing::Test
{
protected:
  void SetUp() override
  {
    kxSectionContainer& preferences = *kxPreferencesApplication::GetInstance()->GetSectionContainer();
    kxParameterSection& warnings = preferences.GetOrCreateSection("Warnings");
    warnings.SetParameter("0_show", "true");
    warnings.SetParameter("0_limit", "10");
    warnings.SetParameter("0_message", "Many spheres");
  }

  static bool Ask(uint64_t value) { return kxInfoDisplayImplQt().DisplayPreCrashWarning(0, value); }
  static kxString Show()
  {
    return kxPreferencesApplication::GetInstance()->GetSectionContainer()->GetParameter("Warnings",
                                                                                        "0_show");
  }
};

TEST_F(kxPreCrashWarningTest, AsksAboveTheLimitAndOkRaisesItForTheRun)
{
  EXPECT_TRUE(Ask(10));
  kxAnswerNextModal([](QWidget* modal) { PressDialogButton(modal, QDialogButtonBox::Ok); });
  EXPECT_TRUE(Ask(20));
  EXPECT_TRUE(Ask(20));
  kxAnswerNextModal([](QWidget* modal) { PressDialogButton(modal, QDialogButtonBox::Cancel); });
  EXPECT_FALSE(Ask(21));
  EXPECT_EQ("true", Show());
}

TEST_F(kxPreCrashWarningTest, DoNotShowAgainIsStoredAndSilencesLaterQuestions)
{
  kxAnswerNextModal([](QWidget* modal) {
    modal->findChild<QCheckBox*>()->click();
    PressDialogButton(modal, QDialogButtonBox::Cancel);
  });
  EXPECT_FALSE(Ask(1000));
  EXPECT_EQ("false", Show());
  EXPECT_TRUE(Ask(2000));
}
