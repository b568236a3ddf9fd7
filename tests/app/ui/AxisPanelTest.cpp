// The right-hand axis panel against the controller emulator: the position
// captions, periodic polling while an axis moves and its suspension while
// a read is in flight, the position source sent as "!encpos", the editors
// and the potentiometer switch, and the settings it keeps.
#include <QCheckBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/MainSettings.h"
#include "app/ui/AxisPanel.h"
#include "app/ui/FakeMainContext.h"
#include "app/ui/VKEdit.h"
#include "link/VKComm.h"
#include "support/EmuProcess.h"
#include "support/TempDir.h"
#include "support/ui/QtWait.h"

namespace ortax {
namespace {

using test::WaitFor;

// Lines the emulator received, in order ("rx" lines of its log).
std::vector<std::string> ReceivedLines(const std::string& logFile) {
  std::vector<std::string> lines;
  const std::string log = test::ReadFileBytes(logFile);
  size_t pos = 0;
  while (pos < log.size()) {
    size_t end = log.find('\n', pos);
    if (end == std::string::npos) end = log.size();
    const std::string line = log.substr(pos, end - pos);
    const size_t rx = line.find(" rx ");
    if (rx != std::string::npos) lines.push_back(line.substr(rx + 4));
    pos = end + 1;
  }
  return lines;
}

int CountOf(const std::vector<std::string>& lines, const std::string& text) {
  int n = 0;
  for (const std::string& l : lines) n += l == text ? 1 : 0;
  return n;
}

void Pump(int ms) {
  QElapsedTimer t;
  t.start();
  while (t.elapsed() < ms) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

class AxisPanelTest : public ::testing::Test {
 protected:
  void SetUp() override { panel.show(); }
  // Starts the emulator with its log and connects the context to it.
  void Connect(std::vector<std::string> options) {
    options.insert(options.end(), {"--log", logFile});
    emu = std::make_unique<test::EmuProcess>(options);
    ASSERT_EQ(ctx.ConnectSerial(emu->path()), 0);
    panel.SetConnected(true, ctx.CurrentGeneration());
  }
  std::vector<std::string> Received() {
    // A query answered after everything sent before it: the log holds all.
    std::string reply;
    ctx.api.SendString("?ver\r", reply, true, 2000);
    return ReceivedLines(logFile);
  }

  test::TempDir dir;
  const std::string logFile = dir.file("emu.log");
  std::unique_ptr<test::EmuProcess> emu;
  test::FakeMainContext ctx;
  TAxisPanel panel{ctx};
};

TEST(AxisPanelCaption, LetterValueWithEightDigitsTheAxisDecimalsAndUnit) {
  struct Case {
    char letter;
    double value;
    int digits;
    const char* unit;
    const char* expected;
  };
  const Case cases[] = {
      {'X', 12.5, 4, "[mm]", "X = 12.5000 [mm]"},
      {'Y', -3.25, 1, "[µm]", "Y = -3.2 [µm]"},  // halfway to the even neighbour
      {'Z', 123456.789, 4, "[µm]", "Z = 123456.7900 [µm]"},     // eight significant digits
      {'A', -0.00001, 4, "[°]", "A = 0.0000 [°]"},             // no sign on a zero
      {'X', 1234567891.0, 0, "[Ink]", "X = 1.2345679e+09 [Ink]"},  // more than eight integer digits
      {'Y', 7.0, 0, "[Ink]", "Y = 7 [Ink]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(TAxisPanel::FormatPositionCaption(c.letter, c.value, c.digits, c.unit), c.expected) << c.value;
  }
}

TEST_F(AxisPanelTest, ShowPositionsCaptionsTheAxesOfTheControllerAndIgnoresAVectorWhileShowing) {
  Connect({"--axes", "3"});
  panel.PositionDigits = [this](int axis) {
    // A vector arriving while one is shown (here: from inside) is ignored.
    panel.ShowPositions({99, 99, 99, 99});
    return axis == 2 ? 1 : 3;
  };
  panel.ShowPositions({1.5, -2.25, 3, 4});
  const std::string unit = ctx.api.GetDimensionUnit(1);
  EXPECT_EQ(panel.PositionCaption(1).toStdString(), "X = 1.500 " + unit);
  EXPECT_EQ(panel.PositionCaption(2).toStdString(), "Y = -2.2 " + ctx.api.GetDimensionUnit(2));
  EXPECT_EQ(panel.PositionCaption(3).toStdString(), "Z = 3.000 " + ctx.api.GetDimensionUnit(3));
  EXPECT_EQ(panel.PositionCaption(4), QStringLiteral("A"));  // beyond the axis count
  EXPECT_EQ(panel.PositionsShown(), 1);
  EXPECT_EQ(panel.PositionLabel(1)->font().pointSize(), 19);
  EXPECT_TRUE(panel.PositionLabel(1)->font().bold());

  // RefreshPositions reads the controller's positions.
  panel.PositionDigits = nullptr;
  TAxisVector target{4, 5, 6, 0};
  ASSERT_EQ(ctx.api.MoveAbs(target, true), 0);
  panel.RefreshPositions();
  EXPECT_NEAR(panel.LastPositions()[1], 5.0, 1e-6);
  EXPECT_TRUE(panel.PositionCaption(2).startsWith(QStringLiteral("Y = 5.0"))) << panel.PositionCaption(2).toStdString();
}

TEST_F(AxisPanelTest, PollingShowsPositionsWhileAnAxisMovesAndStopsWhenUnticked) {
  // Ticked before connecting: the thread starts with the connection.
  panel.SetConnected(false, false);
  QTest::mouseClick(panel.chk_PollPos, Qt::LeftButton);
  EXPECT_TRUE(ctx.settings.PollPos);
  EXPECT_FALSE(panel.Polling());
  Connect({"--axes", "2", "--speed", "10"});
  ASSERT_TRUE(panel.Polling());
  panel.SetPollInterval(100);

  TAxisVector target{30, 0, 0, 0};
  ASSERT_EQ(ctx.api.MoveAbs(target, false), 0);
  // Positions on the way arrive while the move runs.
  ASSERT_TRUE(WaitFor([&] { return panel.LastPositions()[0] > 0.5 && panel.LastPositions()[0] < 29.5; }));
  const int seen = panel.PositionsShown();
  ASSERT_TRUE(WaitFor([&] { return panel.PositionsShown() > seen + 1; }));

  QTest::mouseClick(panel.chk_PollPos, Qt::LeftButton);
  EXPECT_FALSE(panel.Polling());
  EXPECT_FALSE(ctx.settings.PollPos);
  const int stopped = panel.PositionsShown();
  Pump(400);  // a vector read before the stop is not shown any more
  EXPECT_EQ(panel.PositionsShown(), stopped);

  // Disconnecting stops a ticked poll too.
  QTest::mouseClick(panel.chk_PollPos, Qt::LeftButton);
  EXPECT_TRUE(panel.Polling());
  ctx.api.Disconnect();
  panel.SetConnected(false, false);
  EXPECT_FALSE(panel.Polling());
}

TEST_F(AxisPanelTest, SuspendWaitsForAReadInFlightAndDropsItsVector) {
  Connect({"--axes", "2"});
  // The late answer still counts: the read in flight delivers a vector.
  ASSERT_EQ(ctx.api.SetCommandTimeout(5000, 90000, 120000), 0);
  ASSERT_TRUE(emu->ControlOk("delay 1500"));
  QTest::mouseClick(panel.chk_PollPos, Qt::LeftButton);  // polls at once
  ASSERT_TRUE(panel.Polling());
  ASSERT_TRUE(WaitFor([&] { return CountOf(ReceivedLines(logFile), "?pos") > 0; }, 5000));

  panel.SuspendPolling();
  // The read that was in flight has been answered before Suspend returned.
  const std::string log = test::ReadFileBytes(logFile);
  EXPECT_NE(log.find(" tx ", log.rfind(" rx ?pos")), std::string::npos) << log;
  Pump(300);
  EXPECT_EQ(panel.PositionsShown(), 0);

  ASSERT_TRUE(emu->ControlOk("delay 0"));
  panel.SetPollInterval(50);
  panel.SuspendPolling();  // counted
  panel.ResumePolling();
  EXPECT_EQ(panel.PollingSuspensions(), 1);
  Pump(300);
  EXPECT_EQ(panel.PositionsShown(), 0);
  panel.ResumePolling();
  EXPECT_EQ(panel.PollingSuspensions(), 0);
  EXPECT_TRUE(WaitFor([&] { return panel.PositionsShown() > 0; }));
}

TEST_F(AxisPanelTest, PositionSourceIsSentAsEncposFlagsToCurrentControllers) {
  Connect({"--identity", "PP", "--axes", "3"});
  ASSERT_TRUE(ctx.CurrentGeneration());
  EXPECT_TRUE(panel.EditDecel->isEnabled());
  QTest::mouseClick(panel.rbtn_y_ist, Qt::LeftButton);
  EXPECT_TRUE(panel.PosSourceEncoder[1]);
  EXPECT_EQ(ctx.settings.PosSource, (std::array<bool, 4>{false, true, false, false}));
  QTest::mouseClick(panel.rbtn_x_ist, Qt::LeftButton);
  QTest::mouseClick(panel.rbtn_y_soll, Qt::LeftButton);
  const std::vector<std::string> rx = Received();
  // At connecting, then one line a click, one flag an axis.
  EXPECT_EQ(CountOf(rx, "!encpos 0 0 0"), 1);
  EXPECT_EQ(CountOf(rx, "!encpos 0 1 0"), 1);
  EXPECT_EQ(CountOf(rx, "!encpos 1 1 0"), 1);
  EXPECT_EQ(CountOf(rx, "!encpos 1 0 0"), 1);
  std::string reply;
  ASSERT_EQ(ctx.api.SendString("?encpos\r", reply, true, 2000), 0);
  EXPECT_EQ(reply.substr(0, 1), "1");
}

TEST_F(AxisPanelTest, OlderControllersGetNoEncposAndNoDeceleration) {
  Connect({"--axes", "3"});
  ASSERT_FALSE(ctx.CurrentGeneration());
  EXPECT_FALSE(panel.EditDecel->isEnabled());
  QTest::mouseClick(panel.rbtn_z_ist, Qt::LeftButton);
  EXPECT_TRUE(panel.PosSourceEncoder[2]);
  for (const std::string& line : Received()) EXPECT_EQ(line.find("encpos"), std::string::npos) << line;
}

TEST_F(AxisPanelTest, LeavingAnEditorRowSendsThatAxisAndThePotiSwitchIsSent) {
  Connect({"--axes", "3"});
  const size_t before = Received().size();
  TVKEdit* y = panel.EditVel->Edit(2);
  const double factor = panel.EditVel->Factor(2);
  ASSERT_NE(factor, 0);
  y->selectAll();
  QTest::keyClicks(y, "7");
  y->Leave();
  ASSERT_TRUE(WaitFor([&] {
    for (const std::string& l : ReceivedLines(logFile)) {
      if (l.rfind("!vel y ", 0) == 0) return true;
    }
    return false;
  }));
  // Rows go out one by one ("!vel <axis> <value>"), never as a whole vector
  // that would carry the other rows' values along.
  std::vector<std::string> rx = Received();
  for (size_t i = before; i < rx.size(); ++i) {
    const std::string& l = rx[i];
    if (l.rfind("!vel", 0) == 0) {
      EXPECT_EQ(std::count(l.begin(), l.end(), ' '), 2) << l;
      EXPECT_NE(std::string("xyz").find(l[5]), std::string::npos) << l;
    }
  }
  EXPECT_NEAR(panel.VelAccel().Vel[1], 7.0, 1e-9);  // what the operator typed is what the controller gets

  QTest::mouseClick(panel.chk_Poti, Qt::LeftButton);
  EXPECT_TRUE(ctx.settings.Poti);
  rx = Received();
  EXPECT_EQ(CountOf(rx, "!pot 1"), 1);

  // Without a connection nothing is sent, the settings still follow.
  ctx.api.Disconnect();
  panel.SetConnected(false, false);
  QTest::mouseClick(panel.chk_Poti, Qt::LeftButton);
  EXPECT_FALSE(ctx.settings.Poti);
}

TEST(AxisPanelSettings, SettingsFillTheControlsWithoutSendingAndAreWrittenBack) {
  test::FakeMainContext ctx;
  ctx.settings.Poti = true;
  ctx.settings.PollPos = true;
  ctx.settings.PosSource = {false, true, false, true};
  TAxisPanel panel(ctx);
  panel.ReadSettings();
  EXPECT_TRUE(panel.chk_Poti->isChecked());
  EXPECT_TRUE(panel.chk_PollPos->isChecked());
  EXPECT_FALSE(panel.Polling());  // not connected
  EXPECT_TRUE(panel.rbtn_x_soll->isChecked());
  EXPECT_TRUE(panel.rbtn_y_ist->isChecked());
  EXPECT_TRUE(panel.rbtn_a_ist->isChecked());
  EXPECT_EQ(panel.PosSourceEncoder, ctx.settings.PosSource);

  panel.chk_PollPos->setChecked(false);
  panel.rbtn_a_soll->click();
  TMainSettings& s = ctx.settings;
  s.PollPos = true;
  panel.WriteSettings();
  EXPECT_FALSE(s.PollPos);
  EXPECT_EQ(s.PosSource, (std::array<bool, 4>{false, true, false, false}));

  // The connection text: CR ends a line, and nothing in it is markup.
  panel.SetConnectionText("VANTIK-3 (Vers. <b>1.0</b>)\rIF: RS-232\r\nSN:42");
  EXPECT_EQ(panel.lbl_ConnectionInfo->text(), QStringLiteral("VANTIK-3 (Vers. <b>1.0</b>)\nIF: RS-232\nSN:42"));
  EXPECT_EQ(panel.lbl_ConnectionInfo->textFormat(), Qt::PlainText);
}

}  // namespace
}  // namespace ortax
