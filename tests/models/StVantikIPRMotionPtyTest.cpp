// Moves, calibration, range measurement and position reads through the
// serial transport and the controller emulator over a pseudo-terminal.
#include <gtest/gtest.h>

#include <string>

#include "transport/if_RS232t.h"
#include "models/st_VantikIPR.h"
#include "support/EmuProcess.h"

using namespace ortax;
using ortax::test::EmuProcess;

namespace {

class MotionOverPty : public ::testing::Test {
 protected:
  // Motion and calibration end at once unless a test asks for timed motion.
  explicit MotionOverPty(const std::string& speed = "0")
      : emu({"--axes", "3", "--travel", "150", "--speed", speed, "--cal-time", "0"}) {
    port.OpenSerial(emu.path(), 115200, false);
    model.Transport = &port;
    model.SetAxisCount(3);
    // generous bounds for a loaded machine; a lost line still fails the test
    model.ReadTimeout = 5000;
    model.MoveTimeout = 10000;
    model.CalibTimeout = 10000;
  }

  EmuProcess emu;
  TIFACE_RS232T port;
  Tst_VantikIPR model;
};

}  // namespace

TEST_F(MotionOverPty, MoveAndWaitThenReadThePosition) {
  model.MoveAbs({10, -2.5, 3, 0}, true);
  EXPECT_EQ(model.LastPos, (TAxisVector{10, -2.5, 3, 0}));
  EXPECT_EQ(model.GetPos(), (TAxisVector{10, -2.5, 3, 0}));

  model.MoveRelSingleAxis(2, 0.5, true);
  EXPECT_EQ(model.GetPosSingleAxis(2), -2.0);

  model.MoveRelMasked({1, 1, 1, 0}, true, {1, 0, 1, 0});
  EXPECT_EQ(model.GetPos(), (TAxisVector{11, -2, 4, 0}));
  model.MoveAbsMasked({0, 7, 0, 0}, true, {0, 1, 1, 0});
  EXPECT_EQ(model.GetPos(), (TAxisVector{11, 7, 0, 0}));

  // a move without waiting, then polling for the stop
  model.MoveAbs({1, 2, 3, 0}, false);
  EXPECT_TRUE(model.WaitForAxisStop(7, 10000));
  EXPECT_EQ(model.GetPos(), (TAxisVector{1, 2, 3, 0}));
  EXPECT_EQ(model.GetStatus(), "OK\r");
  EXPECT_EQ(model.GetError(), 0);
}

TEST_F(MotionOverPty, MoveOutsideTheLimitsReportsTheControllerError) {
  model.SetLimit(1, -10, 10);
  model.SetLimitControl(1, true);
  try {
    model.MoveAbs({50, 0, 0, 0}, true);
    FAIL() << "the move was accepted";
  } catch (const EVKCmdError& e) {
    EXPECT_EQ(e.ErrorNumber, 4132);
  }
  EXPECT_EQ(model.GetPos()[0], 0.0);
}

TEST_F(MotionOverPty, CalibrationAndRangeMeasurement) {
  model.MoveAbs({5, 6, 7, 0}, true);
  model.Calibrate(false);
  EXPECT_EQ(model.GetPos(), (TAxisVector{0, 0, 0, 0}));
  EXPECT_EQ(model.GetStatusLimit().substr(0, 3), "AAA");

  model.RMeasure(true);
  EXPECT_EQ(model.GetPos(), (TAxisVector{150, 150, 150, 0}));
  model.RMeasure(true);  // already measured: nothing is sent, nothing waited for

  model.CalibrateEx(2);
  EXPECT_EQ(model.GetPosSingleAxis(2), 0.0);
  model.RMeasureEx(5);
  EXPECT_EQ(model.GetActiveAxes(), 7) << "active axes restored";
  EXPECT_EQ(model.GetError(), 0);
}

TEST_F(MotionOverPty, JoystickOnAndOff) {
  model.SetJoystickMode(1);
  EXPECT_EQ(model.GetJoystick(), 1);
  model.SetJoystickMode(0);
  EXPECT_EQ(model.GetJoystick(), 0);
  model.SetJoystickMode(0);  // already off
  model.SetHandWheelMode(0);
  model.MoveAbs({1, 1, 1, 0}, true);
  EXPECT_EQ(model.GetPos(), (TAxisVector{1, 1, 1, 0}));
}

namespace {
class TimedMotionOverPty : public MotionOverPty {
 protected:
  // 100 units per second: a 20-unit move lasts 0.2 s
  TimedMotionOverPty() : MotionOverPty("100") {}
};
}  // namespace

TEST_F(TimedMotionOverPty, WaitsForTheEndOfARealMove) {
  model.MoveAbs({20, 0, 0, 0}, true);
  EXPECT_EQ(model.GetPos()[0], 20.0) << "the status line came at the end of the move";

  // without waiting: the axis is still moving, WaitForAxisStop polls until it rests
  model.MoveRel({-20, 0, 0, 0}, false);
  EXPECT_TRUE(model.WaitForAxisStop(1, 10000));
  EXPECT_EQ(model.GetPos()[0], 0.0);

  // a wait shorter than the move ends with false, not with success
  model.MoveAbs({300, 0, 0, 0}, false);  // three seconds of travel
  EXPECT_FALSE(model.WaitForAxisStop(1, 1));
  model.StopAxes();
  EXPECT_TRUE(model.WaitForAxisStop(1, 10000));
  EXPECT_LT(model.GetPos()[0], 300.0) << "stopped on the way";
}
