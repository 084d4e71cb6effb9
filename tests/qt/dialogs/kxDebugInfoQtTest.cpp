#include <iostream>
#include <thread>
#include <vector>

#include <QSpinBox>
#include <QTextEdit>

#include <gtest/gtest.h>

#include "kxDebugInfoQt.h"
#include "kxScopedEnvironmentVariable.h"

namespace
{
// The panel's model with a record of what it would display.
class cRecordingDebugInfo : public kxDebugInfo
{
public:
  std::vector<std::pair<kxString, kxColorRGB>> mShown;
  void AppendText(const kxString& text, const kxColorRGB& color) override
  {
    mShown.emplace_back(text, color);
  }
};

const kxColorRGB kBlue{0.0f, 0.0f, 1.0f};
const kxColorRGB kLevelOne{0.0f, 0.4f, 0.9f};
const kxColorRGB kOtherLevels{0.0f, 0.6f, 0.8f};
} // namespace

TEST(kxDebugInfoTest, EmptyTraceVariableTracesLevelZeroOnly)
{
  kxScopedEnvironmentVariable trace("KX_TRACE", "");
  cRecordingDebugInfo panel;
  panel.TraceMessage(0, "zero");
  panel.TraceMessage(1, "one");
  ASSERT_EQ(1u, panel.mShown.size());
  EXPECT_EQ("zero", panel.mShown[0].first);
  EXPECT_EQ(kBlue, panel.mShown[0].second);
}

TEST(kxDebugInfoTest, TraceLevelFromTheVariableChoosesLevelsAndColours)
{
  kxScopedEnvironmentVariable trace("KX_TRACE", "2");
  cRecordingDebugInfo panel;
  for (int32_t level : {0, 1, 2, 3, -1})
    panel.TraceMessage(level, "level");
  ASSERT_EQ(4u, panel.mShown.size());
  EXPECT_EQ(kBlue, panel.mShown[0].second);
  EXPECT_EQ(kLevelOne, panel.mShown[1].second);
  EXPECT_EQ(kOtherLevels, panel.mShown[2].second);
  EXPECT_EQ(kOtherLevels, panel.mShown[3].second);
}

TEST(kxDebugInfoTest, StandardOutputArrivesInBlocksWithoutLineEndsAndIsRestored)
{
  std::streambuf* original = std::cout.rdbuf();
  cRecordingDebugInfo panel;
  panel.SetShowStdOutput(true);
  std::cout << "written" << std::endl;
  std::cout << 'x';
  std::cout << "\r\n";
  panel.SetShowStdOutput(false);
  EXPECT_EQ(original, std::cout.rdbuf());
  ASSERT_EQ(2u, panel.mShown.size());
  EXPECT_EQ("written", panel.mShown[0].first);
  EXPECT_EQ("", panel.mShown[1].first);
}

TEST(kxDebugInfoTest, ButtonActionsRunAndIndexesBeyondTheButtonsAreIgnored)
{
  static int plainRuns = 0;
  static void* argumentSeen = nullptr;
  cRecordingDebugInfo panel;
  int argument = 0;
  panel.SetDebugButton(
    0, "Plain", [] { ++plainRuns; });
  panel.SetDebugButton(
    1, "With", [](void* context) { argumentSeen = context; }, &argument);
  panel.SetDebugButton(12, "Beyond", [] { ++plainRuns; });
  panel.RunDebugAction(0);
  panel.RunDebugAction(1);
  panel.RunDebugAction(12);
  EXPECT_EQ(1, plainRuns);
  EXPECT_EQ(&argument, argumentSeen);
  EXPECT_EQ("Plain", panel.GetDebugButtonName(0));
  EXPECT_EQ("", panel.GetDebugButtonName(12));
  EXPECT_FALSE(panel.HasDebugAction(2));
}

TEST(kxDebugInfoQtTest, TraceLevelAboveTheSpinBoxRangeIsClampedByTheWindow)
{
  kxScopedEnvironmentVariable trace("KX_TRACE", "150");
  kxDebugInfoQt panel(nullptr);
  EXPECT_EQ(99, panel.GetTraceLevel());
  EXPECT_TRUE(panel.findChild<QSpinBox*>()->isEnabled());
}

TEST(kxDebugInfoQtTest, TextFromTheGuiThreadShowsTheWindowAndOtherThreadsAreDropped)
{
  kxDebugInfoQt panel(nullptr);
  std::thread worker([&] { panel.DebugMessage("from worker"); });
  worker.join();
  EXPECT_FALSE(panel.IsVisible());
  panel.DebugMessage("from gui");
  EXPECT_TRUE(panel.IsVisible());
  EXPECT_EQ("from gui", panel.findChild<QTextEdit*>()->toPlainText().toStdString());
}
