// The emulator's motion, calibration, axis states, power stages and
// confirmations, driven over its pseudo-terminal like the program drives a
// controller. Moves that must last are long and stopped; the others run
// fast so that the whole run stays short.
#include "support/EmuProcess.h"
#include "tools/EmuPtyClient.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

namespace ortax::test {
namespace {

// Asks `query` until it answers `expect` (or 10 s pass); returns the last answer.
std::string PollUntil(PtyClient& c, const std::string& query, const std::string& expect) {
  // The deadline is fixed once on the steady clock, so each 20 ms pause and each query count
  // against the same 10 s. A query started just before the deadline can still wait its own 5 s for
  // a reply. On timeout the last answer is returned, so the caller's EXPECT_EQ shows what the
  // emulator was saying.
  const auto deadline = Clock::now() + std::chrono::seconds(10);
  std::string got;
  while (Clock::now() < deadline) {
    got = c.Query(query);
    if (got == expect) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return got;
}

// One line to send and the single reply line it should produce.
struct Case {
  const char* send;
  const char* expect;
};

// strtod stops at the first character that is not part of a number. "10 -20 5" gives 10, so a full
// "?pos" reply yields the X value, and text with no number gives 0.
double Num(const std::string& s) { return std::strtod(s.c_str(), nullptr); }

// EmuProcess runs the emulator, and PtyClient opens its device as the program would. Every test
// that talks to it follows this pattern.
TEST(EmuMotionTest, MoveTakesTimeShowsItsWayAndStopsWhereItIs) {
  EmuProcess emu;  // default speed: 100 units take 5 s
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  // With autostatus on, the end of a move or a stop sends an unasked status line. The reads below
  // count on that line arriving after the query replies.
  c.Send("!autostatus 1");
  // Sent in one write: both queries see the move just started.
  c.SendRaw("!moa 100 0 0\r?statusaxis\r?sysstat\r");
  // No status line comes when a move starts, so the first line read is the reply to ?statusaxis
  // and the second is the reply to ?sysstat.
  EXPECT_EQ(c.ReadLine().value_or(""), "M@@-.") << "only the axis that travels moves";
  EXPECT_EQ(c.ReadLine().value_or(""), "6 6 6");
  // At 100 units in 5 s, 100 ms covers about 2 units. X is then past 0 and still far from 100, and
  // the next query finds it no further back.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const double p1 = Num(c.Query("?pos x"));
  const double p2 = Num(c.Query("?pos x"));
  EXPECT_GT(p1, 0.0);
  EXPECT_GE(p2, p1);
  EXPECT_LT(p2, 100.0);
  c.Send("a");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.") << "the stop ends the move with one status line";
  // The whole "?pos" reply is kept as text so later replies can be compared byte for byte. Num
  // takes only its X value.
  const std::string frozen = c.Query("?pos");
  const double x = Num(frozen);
  EXPECT_GE(x, p2);
  EXPECT_LT(x, 100.0);
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  // A stopped axis must not creep: the same text 100 ms later proves the position is frozen.
  EXPECT_EQ(c.Query("?pos"), frozen);
  EXPECT_EQ(c.Query("?statusaxis"), "@@@-.");
  EXPECT_EQ(c.Query("?hwcount"), frozen);
  // A relative move counts from where the axis stopped.
  ASSERT_TRUE(emu.ControlOk("speed 0"));
  c.Send("!mor x 1");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  EXPECT_DOUBLE_EQ(Num(c.Query("?pos x")), x + 1);
}

TEST(EmuMotionTest, StatusLineComesAtTheEndOfTheMoveOnlyWithAutostatus) {
  // Four axes make four letters in the status line. At 200 units/s these short moves end quickly.
  EmuProcess emu({"--speed", "200", "--axes", "4"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!autostatus 1");
  c.Send("!moa 10 -20 5 1");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@@.");
  EXPECT_EQ(c.Query("?pos"), "10 -20 5 1") << "the line comes when the axes are there";
  c.Send("!mor y 4.5");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@@.");
  // Y was -20 after the first move, and the relative 4.5 brings it to -15.5.
  EXPECT_EQ(c.Query("?pos y"), "-15.5");

  // "*" leaves an axis where it is.
  c.Send("!moa 3 * * 2");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@@.");
  c.Send("!mor * 1 * *");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@@.");
  // X was set to 3 and the fourth axis to 2 by the absolute move, while Z stayed at 5. The
  // relative move then took Y from -15.5 to -14.5.
  EXPECT_EQ(c.Query("?pos"), "3 -14.5 5 2");

  // With autostatus off no line marks the end of the move, so the test polls ?statusaxis until
  // every axis shows "@".
  c.Send("!autostatus 0");
  c.Send("!moa 0 0 0 0");
  EXPECT_EQ(PollUntil(c, "?statusaxis", "@@@@."), "@@@@.");
  EXPECT_EQ(c.Query("?err"), "0") << "no status line came before the reply";
  EXPECT_EQ(c.Query("?pos"), "0 0 0 0");
}

TEST(EmuMotionTest, PotentiometerScalesTheSpeed) {
  EmuProcess emu({"--speed", "1000"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  // Without the potentiometer, 1000 units/s would cover the whole 100 in 0.1 s. At 10 units/s, 100
  // ms covers only about 1 unit, so X must stay well under 50.
  ASSERT_TRUE(emu.ControlOk("poti 1"));  // 10 units/s while the potentiometer is on
  c.Send("!pot 1");
  c.SendRaw("!moa 100\r");
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_LT(Num(c.Query("?pos x")), 50.0);
  // Autostatus is off in this test, so the stop sends no line and there is nothing to read before
  // the next command.
  c.Send("a");
  c.Send("!pot 0");
  // The potentiometer is off again, so the move back runs at full speed. Polling ends as soon as
  // all axes are idle.
  c.Send("!moa 0");
  EXPECT_EQ(PollUntil(c, "?statusaxis", "@@@-."), "@@@-.");
  EXPECT_EQ(c.Query("?pos x"), "0");
}

TEST(EmuMotionTest, CalibrationAndRangeMeasurementTakeTimeAndSetLettersAndLimits) {
  // The calibration takes 300 ms, long enough for the queries sent in the same write to see it
  // running.
  EmuProcess emu({"--travel", "150", "--cal-time", "300"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!autostatus 1");
  c.Send("!pos 7 8 9");
  // Three lines follow: the ?statusaxis reply "MMM-.", the ?sysstat reply "9 9 9" while
  // calibrating, and then the status line when calibration ends.
  c.SendRaw("!cal\r?statusaxis\r?sysstat\r");
  EXPECT_EQ(c.ReadLine().value_or(""), "MMM-.");
  EXPECT_EQ(c.ReadLine().value_or(""), "9 9 9");
  EXPECT_EQ(c.ReadLine().value_or(""), "AAA-.");
  // The positions set to 7 8 9 before are zeroed by the calibration.
  EXPECT_EQ(c.Query("?pos"), "0 0 0");
  EXPECT_EQ(c.Query("?statuslimit"), "AAA-----000-000-");
  EXPECT_EQ(c.Query("?sysstat"), "6 6 6");
  // From here on, calibration and range measurement end at once, so their status lines can be read
  // without waiting.
  ASSERT_TRUE(emu.ControlOk("caltime 0"));

  // Y keeps the limits it was given.
  c.Send("!nosetlimit 0 1 0");
  c.Send("!lim x 1 2");
  c.Send("!lim y -5 5");
  c.Send("!rm");
  EXPECT_EQ(c.ReadLine().value_or(""), "DDD-.");
  EXPECT_EQ(c.Query("?pos"), "150 150 150");
  // X was given limits 1 2, but its nosetlimit flag is 0. The range measurement therefore replaces
  // them with 0 and the travel of 150, while Y, flagged 1, keeps -5 5.
  EXPECT_EQ(c.Query("?lim x"), "0 150");
  EXPECT_EQ(c.Query("?lim y"), "-5 5");
  // The first group of four keeps the calibration letters, and the second group now holds the
  // range-measurement letters.
  EXPECT_EQ(c.Query("?statuslimit"), "AAA-DDD-000-000-");

  // One axis alone; the others keep their letters.
  c.Send("!cal z");
  // Only Z goes from "D" to "A", and X and Y keep the "D" from the range measurement.
  EXPECT_EQ(c.ReadLine().value_or(""), "DDA-.");
  // Calibration confirms itself even with autostatus off.
  c.Send("!autostatus 0");
  c.Send("!cal x");
  EXPECT_EQ(c.ReadLine().value_or(""), "ADA-.");
  // The next reply is ?err's own, so the calibration line was the only unasked line.
  EXPECT_EQ(c.Query("?err"), "0");
}

TEST(EmuMotionTest, InjectedFaultsEndMovesAndCalibrationsWithTheirLetters) {
  EmuProcess emu({"--speed", "500", "--cal-time", "0"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!autostatus 1");
  // The fault applies to the next move only. Y stops on its upper switch halfway, at 5 of the 10.
  ASSERT_TRUE(emu.ControlOk("limit y"));
  c.Send("!moa 10 10 10");
  EXPECT_EQ(c.ReadLine().value_or(""), "@S@-.");
  EXPECT_EQ(c.Query("?err"), "12");
  EXPECT_EQ(c.Query("?pos"), "10 5 10") << "Y stopped on the switch halfway";
  EXPECT_EQ(c.Query("?statuslimit"), "--------000-010-") << "upper switch of Y pressed";
  c.Send("!moa 10 -10 10");  // the fault was for one move only
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  EXPECT_EQ(c.Query("?statuslimit"), "--------000-000-");
  ASSERT_TRUE(emu.ControlOk("limit x"));
  // X goes from 10 toward 6 and stops on its lower switch. The first letter is "S", and only the
  // lower-switch digit of X is set.
  c.Send("!mor x -4");
  EXPECT_EQ(c.ReadLine().value_or(""), "S@@-.");
  EXPECT_EQ(c.Query("?statuslimit"), "--------100-000-") << "lower switch of X pressed";

  // The next calibration of X fails. X gets "E" and error 14, while Y and Z calibrate normally and
  // get "A".
  ASSERT_TRUE(emu.ControlOk("calfail x"));
  c.Send("!cal");
  EXPECT_EQ(c.ReadLine().value_or(""), "EAA-.");
  EXPECT_EQ(c.Query("?err"), "14");
  // The failed X loses its calibration letter ("-"), and Y and Z keep "A".
  EXPECT_EQ(c.Query("?statuslimit"), "-AA-----000-000-");
  c.Send("!cal x");
  EXPECT_EQ(c.ReadLine().value_or(""), "AAA-.");

  // rfind from position 0 matches only at the start, so this checks that the control reply begins
  // with "error".
  EXPECT_EQ(emu.Control("limit a").rfind("error", 0), 0u) << "no fourth axis";
}

TEST(EmuMotionTest, JoystickAndEmergencyStopRefuseMotion) {
  EmuProcess emu({"--cal-time", "0"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!autostatus 1");
  // Switching the joystick on while an axis moves is refused with 31.
  c.SendRaw("!moa 100\r!joy 1\r?joy\r");
  // The move is still running, so no status line has come yet and this first line is ?joy's "0".
  // The joystick stayed off.
  EXPECT_EQ(c.ReadLine().value_or(""), "0");
  c.Send("a");
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  // The refusal of !joy 1 left error 31 for ?err to report after the stop's status line.
  EXPECT_EQ(c.Query("?err"), "31");

  c.Send("!joy 2");
  // The joystick mode shows as axis state 8 on every axis.
  EXPECT_EQ(c.Query("?sysstat"), "8 8 8");
  c.Send("!cal");
  EXPECT_EQ(c.ReadLine().value_or(""), "JJJ-.");
  EXPECT_EQ(c.Query("?err"), "11");
  c.Send("!joy 0");
  // Leaving joystick mode sends a status line when autostatus is on.
  EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");

  // The joystick switched on from outside shows as "M" in ?joy. Moves are then refused with "J"
  // just as with !joy.
  ASSERT_TRUE(emu.ControlOk("joymanual 1"));
  EXPECT_EQ(c.Query("?joy"), "M");
  c.Send("!mor 1 1 1");
  EXPECT_EQ(c.ReadLine().value_or(""), "JJJ-.");
  ASSERT_TRUE(emu.ControlOk("joymanual 0"));

  const std::string before = c.Query("?pos");
  // While the emergency stop is on, ?status reports ERR 27, and a move is refused with "F" on the
  // axis asked to move.
  ASSERT_TRUE(emu.ControlOk("estop 1"));
  EXPECT_EQ(c.Query("?status"), "ERR 27");
  c.Send("!mor x 1");
  EXPECT_EQ(c.ReadLine().value_or(""), "F@@-.");
  EXPECT_EQ(c.Query("?err"), "27");
  ASSERT_TRUE(emu.ControlOk("estop 0"));
  EXPECT_EQ(c.Query("?status"), "OK");
  EXPECT_EQ(c.Query("?pos"), before) << "refused moves do not move";
}

TEST(EmuMotionTest, ACardFamilyControllerLeavesJoystickModeWithoutAStatusLine) {
  // Its model does not wait for one: a line sent anyway would answer the
  // next query.
  EmuProcess emu({"--identity", "PE"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  c.Send("!autostatus 1");
  c.Send("!joy 1");
  c.Send("!joy 0");
  // Autostatus is on, yet !joy 0 sent no line, so this query reads its own reply and not a stray
  // status line.
  EXPECT_EQ(c.Query("?joy"), "0");
  EXPECT_EQ(c.Query("?status"), "OK");
}

TEST(EmuMotionTest, PowerStagesAndAxisStates) {
  // Power-stage changes take 150 ms to settle, and moves finish at once.
  EmuProcess emu({"--settle", "150", "--speed", "0"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  const Case queries[] = {{"?pa", "1 1 1"}, {"?pa z", "1"}, {"?sysstat", "6 6 6"}, {"?sysstat y", "6"},
                          {"?pa a", "ERR 1"}, {"?sysstat q", "ERR 6"}, {"?configmaxaxis", "3"},
                          {"?needautokomm", "0 0 0"}};
  // Each reply is compared whole. The error cases come back as "ERR n" in place of the answer, and
  // the streamed message names the query that failed.
  for (const auto& tc : queries) EXPECT_EQ(c.Query(tc.send), tc.expect) << tc.send;

  // Soft off, sent with CR LF: the stage passes through "changing".
  c.SendRaw("!pa y 2\r\n?sysstat y\r\n?pa\r\n");
  EXPECT_EQ(c.ReadLine().value_or(""), "15");
  EXPECT_EQ(c.ReadLine().value_or(""), "1 2 1");
  EXPECT_EQ(PollUntil(c, "?sysstat", "6 5 6"), "6 5 6");
  c.Send("!autostatus 1");
  c.Send("!moa 1 1 1");
  // Y's power stage is off, so the move is refused with "F" for Y only, leaving error 29.
  EXPECT_EQ(c.ReadLine().value_or(""), "@F@-.");
  EXPECT_EQ(c.Query("?err"), "29");

  c.Send("!standby 1");
  // Standby switches every stage to 0, and leaving it restores 1 on each axis.
  EXPECT_EQ(c.Query("?pa"), "0 0 0");
  EXPECT_EQ(c.Query("?standby"), "1");
  c.Send("!standby 0");
  EXPECT_EQ(c.Query("?pa"), "1 1 1");
  c.Send("!pa 2 2");  // fewer values than axes: the others stay
  EXPECT_EQ(c.Query("?pa"), "2 2 1");
  c.Send("!pa 0");  // one value: every axis
  EXPECT_EQ(c.Query("?pa"), "0 0 0");
  c.Send("!pa 1");
  // Switching every stage on again passes through the changing state, so the test polls until all
  // three read 6.
  EXPECT_EQ(PollUntil(c, "?sysstat", "6 6 6"), "6 6 6");
  // The value 3 is rejected with error 5, and the stages keep their values.
  c.Send("!pa y 3");
  EXPECT_EQ(c.Query("?err"), "5");

  // The control line forces Z into state 12 from outside, and !quit brings it back to 6.
  ASSERT_TRUE(emu.ControlOk("axisstate z 12"));
  EXPECT_EQ(c.Query("?sysstat z"), "12");
  c.Send("!quit");  // acknowledges the error state
  EXPECT_EQ(c.Query("?sysstat z"), "6");
  c.Send("!configurated x 0");
  EXPECT_EQ(c.Query("?sysstat x"), "1");
  // ?autokomm y reads 0 while the command runs and 1 once it has finished. Neither step leaves an
  // error.
  c.SendRaw("!autokomm y\r?autokomm y\r");
  EXPECT_EQ(c.ReadLine().value_or(""), "0");
  EXPECT_EQ(PollUntil(c, "?autokomm y", "1"), "1");
  EXPECT_EQ(c.Query("?err"), "0");
}

TEST(EmuMotionTest, ValidCommandsConfirmAfterTheirTime) {
  // Confirmations take 150 ms.
  EmuProcess emu({"--valid-delay", "150"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.Query("?validconfig"), "1");
  // Sent in one write, the query sees the confirmation still pending and reads 0.
  c.SendRaw("!validconfig\r?validconfig\r");
  EXPECT_EQ(c.ReadLine().value_or(""), "0");
  EXPECT_EQ(PollUntil(c, "?validconfig", "1"), "1");

  // The forms the program sends: one axis (with or without a value), all
  // axes by flags; the query drops the value.
  c.SendRaw("!validpar y 1\r?validpar y\r?validpar\r");
  EXPECT_EQ(c.ReadLine().value_or(""), "0");
  // Only Y is pending, so the all-axes query reads 1 0 1.
  EXPECT_EQ(c.ReadLine().value_or(""), "1 0 1");
  EXPECT_EQ(PollUntil(c, "?validpar 1 1 1", "1 1 1"), "1 1 1");
  // Flags 1 1 1 start a confirmation on every axis at once, so all three read 0 until the delay
  // passes.
  c.SendRaw("!validpar 1 1 1\r?validpar\r");
  EXPECT_EQ(c.ReadLine().value_or(""), "0 0 0");
  EXPECT_EQ(PollUntil(c, "?validpar", "1 1 1"), "1 1 1");
  EXPECT_EQ(c.Query("?err"), "0");
  // An unknown axis letter gives error 6.
  c.Send("!validpar q");
  EXPECT_EQ(c.Query("?err"), "6");
}

TEST(EmuMotionTest, RunTimeCountsHoursPastADay) {
  EmuProcess emu({"--rtime-hours", "100"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  const std::string t = c.Query("?rtime");
  // Thirteen characters fit hours:minutes:seconds with three-digit hours, a '.' at index 9 and
  // three characters after it, as in "100:00:" plus "SS" plus '.'.
  ASSERT_EQ(t.size(), 13u) << t;
  EXPECT_EQ(t.substr(0, 7), "100:00:") << t;
  EXPECT_EQ(t[9], '.') << t;
  ASSERT_TRUE(emu.ControlOk("rtime 25.5"));
  // 25.5 hours gives 25 hours and 30 minutes. Hours below 100 keep two digits, and 0 pads to
  // "00:00:".
  EXPECT_EQ(c.Query("?rtime").substr(0, 6), "25:30:");
  ASSERT_TRUE(emu.ControlOk("rtime 0"));
  EXPECT_EQ(c.Query("?rtime").substr(0, 6), "00:00:");
}

TEST(EmuMotionTest, OldControllerProbeAndStatusLinesBeforeReplies) {
  {
    EmuProcess emu;
    PtyClient c(emu.path());
    ASSERT_TRUE(c.ok());
    c.SendRaw(std::string("U\x07") + "b\rUP\r");
    // A current controller answers the probe sequence with "ERR", and the later ?err still reads
    // 0.
    EXPECT_EQ(c.ReadLine().value_or(""), "ERR");
    EXPECT_EQ(c.Query("?ver"), "Vers:VK3-EMU 1.00");
    EXPECT_EQ(c.Query("?err"), "0");

    // A controller that still reports when it is asked.
    ASSERT_TRUE(emu.ControlOk("statusbefore 1"));
    c.Send("?ver");
    EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
    EXPECT_EQ(c.ReadLine().value_or(""), "Vers:VK3-EMU 1.00");
    EXPECT_EQ(c.Query("?ver"), "Vers:VK3-EMU 1.00") << "only the next reply";
    // sendstatus makes the emulator send one status line unasked.
    ASSERT_TRUE(emu.ControlOk("sendstatus"));
    EXPECT_EQ(c.ReadLine().value_or(""), "@@@-.");
  }
  // The old protocol refuses ?ver with "ERR" and answers the probe sequence with the version given
  // by --version.
  EmuProcess old({"--old-protocol", "--version", "VK2-OLD 0.90"});
  PtyClient c(old.path());
  ASSERT_TRUE(c.ok());
  EXPECT_EQ(c.Query("?ver"), "ERR");
  c.SendRaw(std::string("U\x07") + "b\rUP\r");
  EXPECT_EQ(c.ReadLine().value_or(""), "VK2-OLD 0.90");
}

// Every command of the full configuration transfer after connecting is
// accepted (in the order it is sent, on a 3-axis controller).
TEST(EmuMotionTest, AcceptsTheConfigurationTransfer) {
  EmuProcess emu({"--cal-time", "0"});
  PtyClient c(emu.path());
  ASSERT_TRUE(c.ok());
  const char* commands[] = {
      "!autostatus 1", "!axis 1 1 1", "!vel 10 2.5 12.5", "!velfac 1 0.1 1", "!accel 1 1 1",
      "!dim 2 2 2", "!pitch 4 4 4", "!gear 1 1 1", "!axisdir 0 0 0", "!xycomp 0", "!cur 0 0 0",
      "!reduction 0.5 0.5 0.5", "!lim x 0 100", "!limctr x 1", "!limctr y 0", "!limctr z 1",
      "!nosetlimit 1 0 0", "!swact x 1 0 0", "!swact y 1 1 1", "!swact z 0 0 1", "!swpol x 1 1 1",
      "!swpol y 0 1 0", "!swpol z 1 1 1", "!tvrf 1 1 1", "!tvr 0 0 0", "!axis 1 1 1",
      "!encmask 1 0 0", "!encperiod x 0.02", "!encperiod y 0", "!encperiod z 0", "!encref 0 0 0",
      "!twi 0.001 0 0", "!ctrc 2", "!ctrs 1 1 1", "!ctrf 1 1 1", "!ctrd 2", "!ctrt 0", "!ctr 1 0 0",
      "!triga x", "!trigm 0", "!trigs 5", "!trigd 1", "!trig 1", "!snsl 0", "!snsm 0", "!sns 0",
      "!joydir 1 1 1", "!encpos 0", "!poscon 1", "!configmaxaxis 3", "!configurated y 1",
  };
  // Each command is followed by ?err. A setter that replied would misalign every later read, and a
  // rejected one would show here with its name.
  for (const char* cmd : commands) {
    c.Send(cmd);
    EXPECT_EQ(c.Query("?err"), "0") << cmd;
  }
  // After the whole transfer, the encoder positions still read 0 and the position control set by
  // !poscon reads back 1.
  EXPECT_EQ(c.Query("?enc"), "0 0 0");
  EXPECT_EQ(c.Query("?poscon"), "1");
}

}  // namespace
}  // namespace ortax::test
