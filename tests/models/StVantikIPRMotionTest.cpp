// Motion, calibration and status sequences of the keyword-protocol model
// against a scripted transport: command texts, read time-outs, status
// capture, status letters and error numbers.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "models/FakeTransport.h"
#include "models/st_VantikIPR.h"

using namespace ortax;
using ortax::test::FakeTransport;

namespace {

// Each test gets a model tied to a scripted transport with four axes and two TVR axes. The move,
// calibration and read time-outs all differ, so a test can tell from readTimeouts which one a read
// used.
struct Motion : ::testing::Test {
  Tst_VantikIPR m;
  FakeTransport t;
  void SetUp() override {
    m.Transport = &t;
    m.AxisCount = 4;
    m.TvrAxisCount = 2;
    // With 1 cached, a waiting move writes no "!autostatus 1" first, and a non-waiting one writes
    // "!autostatus 0". Tests that set the cache to 0 expect the extra "!autostatus 1" line.
    m.AutoStatusCache = 1;  // as right after connecting
    m.MoveTimeout = 7000;
    m.CalibTimeout = 6000;
    m.ReadTimeout = 900;
  }
  // Returns the ErrorNumber of an EVKCmdError thrown by f, or 0 when f returns normally; any other
  // exception type propagates and fails the test.
  template <typename F>
  int32_t ErrorOf(F f) {
    try {
      f();
    } catch (const EVKCmdError& e) {
      return e.ErrorNumber;
    }
    return 0;
  }
};

// One table row: the axis count for a fresh model, the reply lines queued before the call, the
// call itself, and the exact text it must write.
struct TextCase {
  const char* name;
  int axes;
  std::vector<std::string> replies;
  std::function<void(Tst_VantikIPR&)> call;
  const char* expected;  // every line written, joined
};

}  // namespace

TEST_F(Motion, CommandTexts) {
  // Waiting moves read one end-of-move line and write nothing more. Non-waiting moves first write
  // "!autostatus 0", because the cache is 1. MoveRelShort switches to "!autostatus 3". TVR waits
  // poll "?tvrostatus" instead. TVR values get three decimals: 1234.56789 becomes "1234.568".
  // Integral values print bare, e.g. "10". Fractional values get four decimals by default:
  // 3.123456 becomes "3.1235". SetInputTrigMove(0, true) neither reads nor waits. Hand-wheel mode
  // 0 reads one line; mode 3 reads none.
  const TextCase cases[] = {
      {"MoveAbs 2 axes waits", 2, {"@@."}, [](auto& m) { m.MoveAbs({10, 20, 0, 0}, true); },
       "!moa 10 20\r"},
      {"MoveAbs without wait switches autostatus off", 3, {},
       [](auto& m) { m.MoveAbs({1.5, 2.25, 3.123456, 9}, false); },
       "!autostatus 0\r!moa 1.5000 2.2500 3.1235\r"},
      {"MoveRel all axes", 4, {"@@@@."}, [](auto& m) { m.MoveRel({-1, 0, 0.5, 2}, true); },
       "!mor -1 0 0.5000 2\r"},
      {"dimension 0 and 1 decimals", 3, {"@@@."},
       [](auto& m) {
         // Axes 1 and 2 follow their Dimension here: 10.6 with 0 becomes "11" and 2.26 with 1
         // becomes "2.3". Axis 3, with Dimension 2, still gets four decimals: "3.2500".
         m.Dimension = {0, 1, 2, 2};
         m.MoveAbs({10.6, 2.26, 3.25, 0}, true);
       },
       "!moa 11 2.3 3.2500\r"},
      {"MoveRelSingleAxis dimension 1", 4, {"@@@@."},
       [](auto& m) {
         // Dimension index 1 is axis 2 ("y"), so 0.5 prints as "0.5" rather than "0.5000".
         m.Dimension[1] = 1;
         m.MoveRelSingleAxis(2, 0.5, true);
       },
       "!mor y 0.5\r"},
      {"MoveAbsSingleAxis with factor", 4, {"@@@@."},
       [](auto& m) {
         // Axis 4 is written as "a" and its factor 2 scales 5 to 10.
         m.AxisFactor = {1, 1, 1, 2};
         m.MoveAbsSingleAxis(4, 5, true);
       },
       "!moa a 10\r"},
      {"MoveEx count 2", 4, {"@@@@."}, [](auto& m) { m.MoveEx({1, 2, 3, 4}, 0, false, true, 2); },
       "!moa 1 2\r"},
      {"invalid axis sends nothing", 4, {},
       [](auto& m) {
         // Axis numbers outside 1..AxisCount write nothing and consume no reply, so the expected
         // text is empty. This covers 5 and 0 here, 7 for MoveEx and 9 for the TVR call.
         m.MoveAbsSingleAxis(5, 1, true);
         m.MoveRelSingleAxis(0, 1, true);
         m.MoveEx({1, 2, 3, 4}, 7, false, true, 4);
         m.MoveAbsTVROSingleAxis(9, 1, true);
       },
       ""},
      {"MoveSequence waits and reads the position", 2, {"@@.", "1 2"},
       [](auto& m) { m.MoveSequence(3, true); }, "!mss 3\r?pos\r"},
      {"MoveSequence without wait", 2, {}, [](auto& m) { m.MoveSequence(4, false); },
       "!autostatus 0\r!mss 4\r"},
      {"MoveRelShort", 2, {"ok"}, [](auto& m) { m.MoveRelShort(); }, "!autostatus 3\rm\r"},
      {"StopAxes", 2, {}, [](auto& m) { m.StopAxes(); }, "a\r"},
      {"SetDigJoyOff", 2, {"@@."}, [](auto& m) { m.SetDigJoyOff(); },
       "!speed 0 0 0 0\r!speed 0\r"},
      {"MoveAbsTVRO", 4, {}, [](auto& m) { m.MoveAbsTVRO({1.5, 2, 3, 4}, false); },
       "!tvromoa 1.5 2\r"},
      {"MoveRelTVROSingleAxis waits", 4, {"@@", },
       [](auto& m) { m.MoveRelTVROSingleAxis(2, 1234.56789, true); },
       "!tvromor y 1234.568\r?tvrostatus\r"},
      {"SetPos with factors", 2, {}, [](auto& m) {
         // Factor 2 on axis 1 turns 10 into "20". Only two values are written because AxisCount is
         // 2.
         m.AxisFactor = {2, 1, 1, 1};
         m.SetPos({10, 0.5, 0, 0});
       },
       "!pos 20 0.5\r"},
      {"SetPosTVRO", 4, {}, [](auto& m) { m.SetPosTVRO({1, 2, 3, 4}); }, "!tvropos 1 2\r"},
      {"SetInputTrigMove waits", 2, {"@@."}, [](auto& m) { m.SetInputTrigMove(2, true); },
       "!itm 2\r"},
      {"SetInputTrigMove 0 never waits", 2, {}, [](auto& m) { m.SetInputTrigMove(0, true); },
       "!itm 0\r"},
      {"hand wheel off reads its line", 2, {"@@."}, [](auto& m) { m.SetHandWheelMode(0); },
       "!hw 0\r"},
      {"hand wheel on", 2, {}, [](auto& m) { m.SetHandWheelMode(3); }, "!hw 3\r"},
      {"GetPosEx", 2, {"1 2"}, [](auto& m) { m.GetPosEx(true); }, "!encpos 1\r?pos\r"},
      {"GetPosSingleAxis", 2, {"3"}, [](auto& m) { m.GetPosSingleAxis(2); }, "?pos y\r"},
      {"GetPosSingleAxis invalid", 2, {}, [](auto& m) { EXPECT_EQ(m.GetPosSingleAxis(6), 0.0); },
       ""},
      {"GetSnapshotPosArray", 2, {"1 2"}, [](auto& m) { m.GetSnapshotPosArray(3); }, "?snsa 3\r"},
      {"GetSnapshotPos", 2, {"1 2"}, [](auto& m) { m.GetSnapshotPos(); }, "?snsp\r"},
      {"GetPosTVRO", 4, {"1 2"}, [](auto& m) { EXPECT_EQ(m.GetPosTVRO()[1], 2.0); },
       "?tvropos\r"},
  };
  // Every row builds its own model and port, so Dimension, AxisFactor and cache changes in one row
  // cannot reach the next.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tst_VantikIPR model;
    FakeTransport port;
    model.Transport = &port;
    model.AxisCount = static_cast<uint8_t>(c.axes);
    model.TvrAxisCount = 2;
    model.AutoStatusCache = 1;
    for (const auto& r : c.replies) port.Reply(r);
    c.call(model);
    EXPECT_EQ(port.Joined(), c.expected);
    // This fails a row whose call reads fewer lines than were scripted for it.
    EXPECT_TRUE(port.replies.empty()) << "every scripted reply is read";
  }
}

// With the cache at 0, the model first writes "!autostatus 1", then arms the status capture, then
// writes the move, then takes the status line. The events list checks that arming comes before the
// move is written, and that the one read uses MoveTimeout 7000.
TEST_F(Motion, WaitingMoveArmsTheCaptureBeforeWritingAndUsesMoveTimeout) {
  m.AutoStatusCache = 0;
  t.Reply("@@@@.");
  m.MoveAbs({10, 20, 0, 0}, true);
  EXPECT_EQ(t.events,
            (std::vector<std::string>{"w:!autostatus 1\r", "arm", "w:!moa 10 20 0 0\r", "status"}));
  // writeFlags records the flag passed with each write. It is true for this waiting move and false
  // for the non-waiting one checked at 153.
  EXPECT_EQ(t.writeFlags.back(), true);
  EXPECT_EQ(t.readTimeouts, (std::vector<int>{7000}));
  // On success LastPos takes the absolute target.
  EXPECT_EQ(m.LastPos, (TAxisVector{10, 20, 0, 0}));

  // no wait: no capture, no read, write flag false
  t.events.clear();
  // The cache is now 1, so switching autostatus off is written. The relative move adds to LastPos:
  // {10,20,0,0} + {1,1,1,1} = {11,21,1,1}.
  m.MoveRel({1, 1, 1, 1}, false);
  EXPECT_EQ(t.events, (std::vector<std::string>{"w:!autostatus 0\r", "w:!mor 1 1 1 1\r"}));
  EXPECT_EQ(t.writeFlags.back(), false);
  EXPECT_EQ(m.LastPos, (TAxisVector{11, 21, 1, 1}));

  // a failed write leaves no capture armed
  t.failWrites = true;
  // The write throws EWriteIFACE, and the check at 159 shows no capture is left armed.
  EXPECT_THROW(m.MoveAbs({1, 2, 3, 4}, true), EWriteIFACE);
  EXPECT_FALSE(t.StatusCapture.Get());
  EXPECT_EQ(m.LastPos, (TAxisVector{11, 21, 1, 1})) << "nothing moved";
}

// An EReadIFACE on the end-of-move line propagates and LastPos keeps its zero default. The read
// still used MoveTimeout.
TEST_F(Motion, MissingStatusLineIsAReadTimeoutAndKeepsLastPos) {
  t.ReplyReadError("Timeout read");
  EXPECT_THROW(m.MoveAbs({5, 5, 5, 5}, true), EReadIFACE);
  EXPECT_EQ(m.LastPos, (TAxisVector{}));
  EXPECT_EQ(t.readTimeouts.back(), 7000);
}

// Error numbers are read from letters before the first '.': S→4015, T→4013, J→4012, E→4014. F asks
// "?err" and adds the reply to 4100, so 12 gives 4112. Letters after the dot, lines without a dot,
// and unknown or control characters give 0. A long run of '@' still yields 4015 for the S before
// the dot.
TEST_F(Motion, StatusLettersOfTheEndOfMoveLine) {
  struct Case {
    const char* line;
    const char* err;  // reply to "?err" when asked
    int32_t expected;
  } cases[] = {
      {"@@@@.", nullptr, 0},       {"@S@@.", nullptr, 4015}, {"@@T@.", nullptr, 4013},
      {"J@@@.", nullptr, 4012},    {"@@@E.", nullptr, 4014}, {"@F@@.", "12", 4112},
      {"F@@@.", "99", 4199},       {"@@@@.S", nullptr, 0},   {"#%&x.", nullptr, 0},
      {"", nullptr, 0},            {"no dot at all S", nullptr, 0},
      {"\x01\x02\xff\x7f.", nullptr, 0},
      {"@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@@S.", nullptr, 4015},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // Each case clears the queue so that no reply scripted for one case is read in the next.
    t.replies.clear();
    t.Reply(c.line);
    if (c.err) t.Reply(c.err);
    EXPECT_EQ(ErrorOf([&] { m.MoveAbs({1, 2, 3, 4}, true); }), c.expected);
  }
}

// An absolute move on some but not all present axes first reads "?pos" ("1 2 3 4"). The unselected
// axes keep those values, so flags {1,0,1,0} send "5 2 7 4". One selected axis uses the
// axis-letter form. Selecting every present axis sends only the targets. No flag sends nothing.
// Relative moves send 0 for unselected axes and add to LastPos: {1,2,3,4} + {5,0,7,0} =
// {6,2,10,4}. Flags only on axes past AxisCount send nothing.
TEST_F(Motion, MaskedMovesMoveOnlyTheSelectedAxes) {
  struct Case {
    const char* name;
    bool relative;
    TAxisFlags flags;
    int axes;
    const char* expected;
    TAxisVector lastPos;
  } cases[] = {
      {"abs two of four keep the others", false, {1, 0, 1, 0}, 4, "?pos\r!moa 5 2 7 4\r",
       {5, 2, 7, 4}},
      {"abs one axis", false, {0, 1, 0, 0}, 4, "!moa y 6\r", {1, 6, 3, 4}},
      {"abs every present axis", false, {1, 1, 0, 0}, 2, "!moa 5 6\r", {5, 6, 7, 8}},
      {"abs none", false, {0, 0, 0, 0}, 4, "", {1, 2, 3, 4}},
      {"rel two of four", true, {1, 0, 1, 0}, 4, "!mor 5 0 7 0\r", {6, 2, 10, 4}},
      {"rel one axis", true, {0, 0, 0, 1}, 4, "!mor a 8\r", {1, 2, 3, 12}},
      {"rel flags beyond the axes", true, {0, 0, 1, 1}, 2, "", {1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tst_VantikIPR model;
    FakeTransport port;
    model.Transport = &port;
    model.AxisCount = static_cast<uint8_t>(c.axes);
    model.AutoStatusCache = 1;
    model.LastPos = {1, 2, 3, 4};
    // Both replies are queued in every case. Cases that never ask "?pos", or never move, leave
    // them unread, and this loop does not check for that.
    port.Reply("1 2 3 4");  // "?pos" when asked
    port.Reply("@@@@.");    // end of the move
    const TAxisVector v{5, 6, 7, 8};
    if (c.relative) {
      model.MoveRelMasked(v, true, c.flags);
    } else {
      model.MoveAbsMasked(v, true, c.flags);
    }
    EXPECT_EQ(port.Joined(), c.expected);
    EXPECT_EQ(model.LastPos, c.lastPos);
  }
}

// The first wait polls once per reply until neither TVR axis shows M: "M@", "MM", then "@@" make
// three polls.
TEST_F(Motion, TvrWaitPollsUntilStillAndTimesOut) {
  t.Reply("M@");
  t.Reply("MM");
  t.Reply("@@");
  m.MoveAbsTVRO({1, 2, 0, 0}, true);
  EXPECT_EQ(t.Joined(), "!tvromoa 1 2\r?tvrostatus\r?tvrostatus\r?tvrostatus\r");

  // still moving when the deadline passes: a time-out, not success
  m.MoveTimeout = 30;
  int idles = 0;
  t.OnIdle = [&] {
    ++idles;
    t.Reply("@M");
  };
  t.Reply("@M");
  try {
    m.MoveRelTVRO({1, 0, 0, 0}, true);
    FAIL() << "no time-out";
  } catch (const EReadIFACE& e) {
    EXPECT_NE(std::string(e.what()).find("TVR"), std::string::npos);
  }
  EXPECT_GT(idles, 0) << "other commands may run between polls";
}

// A reply starting with OK, in any case, is returned unchanged. "ERR n" or "err n" becomes
// EVKCmdError 4100+n with the message fixed for that number. Anything else is an EReadIFACE that
// quotes the reply, with control bytes written as \x escapes. "OK ERR 5" is not accepted, because
// the ERR is not at the start.
TEST_F(Motion, GetStatusRepliesAndErrors) {
  struct Case {
    const char* reply;
    int32_t error;  // 0 ok, -1 read error
    const char* message;
  } cases[] = {
      {"OK", 0, nullptr},
      {"ok\r", 0, nullptr},
      {"ERR 27", 4127, "Stop aktiv!!"},
      {"err 31 OK", 4131, "Joystick lässt sich nicht einschalten, da move aktiv"},
      {"ERR 32", 4132, "Vektor außerhalb des Verfahrbereiches!!"},
      {"OK ERR 5", -1, "No ?status message: \"OK ERR 5\" !!"},
      {"", -1, "No ?status message: \"\" !!"},
      {"gar\x07" "bage", -1, "No ?status message: \"gar\\x07bage\" !!"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.reply);
    t.replies.clear();
    t.Reply(c.reply);
    try {
      // The raw reply comes back, trailing "\r" included, as the "ok\r" case shows.
      EXPECT_EQ(m.GetStatus(), c.reply);
      EXPECT_EQ(c.error, 0);
    } catch (const EVKCmdError& e) {
      EXPECT_EQ(e.ErrorNumber, c.error);
      EXPECT_STREQ(e.what(), c.message);
    } catch (const EReadIFACE& e) {
      EXPECT_EQ(c.error, -1);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
  EXPECT_EQ(t.written.back(), "?status\r");
  EXPECT_EQ(t.readTimeouts.back(), 900);
}

// GetStatusAxis and GetStatusLimit strip blanks and CR. GetStatusTVRO returns the line exactly as
// read.
TEST_F(Motion, StatusQueries) {
  t.Reply("  @A--. \r");
  t.Reply("AAAA----00000000\r");
  t.Reply("M@\r");
  EXPECT_EQ(m.GetStatusAxis(), "@A--.");
  EXPECT_EQ(m.GetStatusLimit(), "AAAA----00000000");
  EXPECT_EQ(m.GetStatusTVRO(), "M@\r") << "untrimmed";
  EXPECT_EQ(t.Joined(), "?statusaxis\r?statuslimit\r?tvrostatus\r");
}

// Mask 3 covers axes 1 and 2. Each poll writes one query, and an M on a masked axis keeps it
// polling, so three replies give three writes before true.
TEST_F(Motion, WaitForAxisStopPollsUntilTheMaskedAxesRest) {
  t.Reply("M@--.");
  t.Reply("@M--.");
  t.Reply("@A--.");
  EXPECT_TRUE(m.WaitForAxisStop(3, 0));
  EXPECT_EQ(t.written.size(), 3u);

  // With mask 1 only the first letter matters, and it is '@', so the M on the other axes is
  // ignored.
  t.Reply("@MMM.");  // only X asked for
  EXPECT_TRUE(m.WaitForAxisStop(1, 5000));
  t.Reply("d@a@.");  // letters in lower case count as well
  EXPECT_TRUE(m.WaitForAxisStop(15, 5000));
}

// F asks "?err" and gives 4100+n. Numbers 27, 14 and 32 have their own texts; 12 and 5 fall into a
// generic prefix. T, S and E raise their numbers without asking "?err". The texts are compared
// exactly and differ from GetStatus's: 32 here has no "!!".
TEST_F(Motion, WaitForAxisStopErrors) {
  struct Case {
    const char* status;
    const char* err;
    int32_t expected;
    const char* message;
  } cases[] = {
      {"@F@@.", "27", 4127, "Stop aktiv!!"},
      {"@F@@.", "14", 4114, "Fehler beim Kalibrieren! Endschalter nicht korrekt freigefahren"},
      {"@F@@.", "32", 4132, "Vektor außerhalb des Verfahrbereiches"},
      {"@F@@.", "12", 4112, "Vantik-Fehlermeldung: "},
      {"@F@@.", "5", 4105, "Vantik-Fehlermeldung:  "},
      {"@T@@.", nullptr, 4013, "Regler-Timeout bei Move-Befehl!!"},
      {"S@@@.", nullptr, 4015, "Endschalter in Verfahrrichtung betätigt!!"},
      {"@@@E.", nullptr, 4014, "Fehler beim Kalibrieren! Endschalter nicht korrekt freigefahren"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.status) + (c.err ? c.err : ""));
    t.replies.clear();
    t.Reply(c.status);
    if (c.err) t.Reply(c.err);
    try {
      m.WaitForAxisStop(15, 1000);
      ADD_FAILURE() << "no error";
    } catch (const EVKCmdError& e) {
      EXPECT_EQ(e.ErrorNumber, c.expected);
      EXPECT_STREQ(e.what(), c.message);
    }
  }
}

// With retry enabled, one read error is followed by a second try, so the error-then-"@@@@." pair
// returns true. A second consecutive error propagates.
TEST_F(Motion, WaitForAxisStopRetriesOnceWhenEnabled) {
  t.ReplyReadError();
  t.Reply("@@@@.");
  EXPECT_TRUE(m.WaitForAxisStop(15, 1000));

  t.ReplyReadError();
  t.ReplyReadError();
  EXPECT_THROW(m.WaitForAxisStop(15, 1000), EReadIFACE) << "one retry only";

  // Both lists are cleared so that the single written line at 357 counts only this call; an EAbort
  // is not retried.
  t.replies.clear();
  t.written.clear();
  t.ReplyAbort();
  t.Reply("@@@@.");
  EXPECT_THROW(m.WaitForAxisStop(15, 1000), EAbort);
  EXPECT_EQ(t.written.size(), 1u) << "the silent abort is not retried";

  t.replies.clear();
  // With retry disabled, the first read error propagates even though a good line is queued after
  // it.
  m.EnableCommandRetry(false);
  t.ReplyReadError();
  t.Reply("@@@@.");
  EXPECT_THROW(m.WaitForAxisStop(15, 1000), EReadIFACE);
}

TEST_F(Motion, WaitForAxisStopEndsAtItsDeadline) {
  // A time-out of its own, and none (then MoveTimeout bounds it); garbage
  // replies never count as stopped.
  for (int32_t timeout : {30, 0}) {
    SCOPED_TRACE(timeout);
    m.MoveTimeout = 30;
    int polls = 0;
    t.replies.clear();
    t.Reply("M@@@.");
    // Between polls OnIdle queues the next entry of a five-entry cycle: a moving line, then lines
    // that are not stops. Only the deadline can end the wait. The static array is indexed by polls
    // % 5.
    t.OnIdle = [&] {
      static const char* const kReplies[] = {"M@@@.", "", "zz", "\x01\x02", "@@"};
      t.Reply(kReplies[polls++ % 5]);
    };
    EXPECT_FALSE(m.WaitForAxisStop(15, timeout));
    EXPECT_GT(polls, 0);
  }
}

// Calibrate and RMeasure read "?axis" for the active axes ("1 1 0 0" is axes 1 and 2). They then
// write "!cal" or "!rm" and need a confirmation line with A (calibrate) or D (range) on every
// active axis. If the first line lacks them, one more line is read; if that also fails, an
// EReadIFACE quotes it. With the check flag, "?statuslimit" comes first. Calibrate looks at
// characters 1–4 and RMeasure at 5–8 of that reply. If every active axis is already done, nothing
// is started; a reply too short ("DD") counts as not done.
TEST_F(Motion, CalibrationSequences) {
  struct Case {
    const char* name;
    std::vector<std::string> replies;
    std::function<void(Tst_VantikIPR&)> call;
    const char* expected;
    int32_t error;  // 0, an EVKCmdError number, or -1 for a read error
    const char* message;
  } cases[] = {
      {"Calibrate runs on the active axes", {"1 1 0 0", "AA@@."},
       [](auto& m) { m.Calibrate(false); }, "?axis\r!cal\r", 0, nullptr},
      {"Calibrate with check, all done", {"1 1 0 0", "AA--DD--00000000"},
       [](auto& m) { m.Calibrate(true); }, "?axis\r?statuslimit\r", 0, nullptr},
      {"Calibrate with check, Y not done", {"1 1 0 0", "A---DD--00000000", "AA@@."},
       [](auto& m) { m.Calibrate(true); }, "?axis\r?statuslimit\r!cal\r", 0, nullptr},
      {"RMeasure with check, all measured", {"1 1 0 0", "--A-DD--00000000"},
       [](auto& m) { m.RMeasure(true); }, "?axis\r?statuslimit\r", 0, nullptr},
      {"RMeasure with check, short reply", {"1 1 0 0", "DD", "DD@@."},
       [](auto& m) { m.RMeasure(true); }, "?axis\r?statuslimit\r!rm\r", 0, nullptr},
      {"confirmed by the second line", {"1 1 0 0", "@@@@.", "AA@@."},
       [](auto& m) { m.Calibrate(false); }, "?axis\r!cal\r", 0, nullptr},
      {"never confirmed", {"1 1 0 0", "@@@@.", "@@@@."}, [](auto& m) { m.Calibrate(false); },
       "?axis\r!cal\r", -1, "No calibration message AnsiString: @@@@.!!"},
      {"range never confirmed", {"1 1 0 0", "AA@@.", "garb\x01" "age"},
       [](auto& m) { m.RMeasure(false); }, "?axis\r!rm\r", -1,
       "No rmeasure message AnsiString: garb\\x01age!!"},
      {"limit switch on an active axis", {"1 1 0 0", "AS@@."}, [](auto& m) { m.Calibrate(false); },
       "?axis\r!cal\r", 4015, nullptr},
      {"letter of an inactive axis is ignored", {"1 1 0 0", "AA@S."},
       [](auto& m) { m.Calibrate(false); }, "?axis\r!cal\r", 0, nullptr},
      {"no reply", {"1 1 0 0"}, [](auto& m) { m.Calibrate(false); }, "?axis\r!cal\r", -1, nullptr},
      {"CalibrateEx one axis", {"@A@@."}, [](auto& m) { m.CalibrateEx(2); }, "!cal y\r", 0, nullptr},
      {"RMeasureEx one axis", {"@@D@."}, [](auto& m) { m.RMeasureEx(4); }, "!rm z\r", 0, nullptr},
      {"CalibrateEx second line checks all axes", {"@@@@.", "S@@A."},
       [](auto& m) { m.CalibrateEx(8); }, "!cal a\r", 4015, nullptr},
      {"RMeasureEx second line checks its axis", {"@@@@.", "S@@D."},
       [](auto& m) { m.RMeasureEx(8); }, "!rm a\r", 0, nullptr},
      {"CalibrateEx restricts and restores", {"1 1 1 0", "A@A@."},
       [](auto& m) { m.CalibrateEx(5); }, "?axis\r!axis 1 0 1 0\r!cal\r!axis 1 1 1 0\r", 0, nullptr},
      {"CalibrateEx restores after a failure", {"1 1 1 0", "A@S@."},
       [](auto& m) { m.CalibrateEx(5); }, "?axis\r!axis 1 0 1 0\r!cal\r!axis 1 1 1 0\r", 4015,
       nullptr},
      {"RMeasureEx all active", {"1 1 0 0", "DD@@."}, [](auto& m) { m.RMeasureEx(15); },
       "?axis\r!rm\r", 0, nullptr},
      {"CalibrateEx no active axis selected", {"1 1 0 0"}, [](auto& m) { m.CalibrateEx(12); },
       "?axis\r", 0, nullptr},
      {"CalibrateEx nothing", {}, [](auto& m) { m.CalibrateEx(0); }, "", 0, nullptr},
  };
  // In the Ex forms, a mask of one bit sends the axis-letter command without "?axis". A wider mask
  // reads "?axis". If the mask is a strict subset of the active axes, it writes the intersection,
  // e.g. 1 1 1 0 with 5 gives "!axis 1 0 1 0". It then writes "!cal" and restores the original
  // axes even after an error. A mask covering all active axes sends plain "!rm". A mask with no
  // active axis stops after "?axis".
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tst_VantikIPR model;
    FakeTransport port;
    model.Transport = &port;
    model.AxisCount = 4;
    model.AutoStatusCache = 1;
    model.CalibTimeout = 6000;
    for (const auto& r : c.replies) port.Reply(r);
    int32_t error = 0;
    std::string message;
    try {
      c.call(model);
    } catch (const EVKCmdError& e) {
      error = e.ErrorNumber;
    } catch (const EReadIFACE& e) {
      error = -1;
      message = e.what();
    }
    EXPECT_EQ(port.Joined(), c.expected);
    EXPECT_EQ(error, c.error);
    if (c.message) {
      EXPECT_EQ(message, c.message);
    }
    // Whenever "!cal" or "!rm" was written, the last read used CalibTimeout 6000.
    if (port.Joined().find("!cal") != std::string::npos ||
        port.Joined().find("!rm") != std::string::npos) {
      EXPECT_EQ(port.readTimeouts.back(), 6000) << "confirmation lines wait CalibTimeout";
    }
  }
}

// Calibration writes "!autostatus 1" first when the cache says autostatus is off.
TEST_F(Motion, CalibrationSwitchesAutostatusOn) {
  m.AutoStatusCache = 0;
  t.Reply("A@@@.");
  m.CalibrateEx(1);
  EXPECT_EQ(t.Joined(), "!autostatus 1\r!cal x\r");
}

// "?joy" answering M gives 4011 whatever the mode. A reply of 0 with mode 0 stops there. Otherwise
// "?statusaxis" is read, and any M gives 4031. Switching on needs "?status" to be OK before "!joy
// n"; ERR 31 gives 4131. Switching off reads "?encpos", writes "!joy 0", then takes one armed
// status line. It rewrites "!encpos 1" only if that was read back as 1. An S there gives 4015.
TEST_F(Motion, JoystickSequences) {
  struct Case {
    const char* name;
    int32_t mode;
    std::vector<std::string> replies;
    const char* expected;
    int32_t error;
  } cases[] = {
      {"off when off", 0, {"0"}, "?joy\r", 0},
      {"switched on by hand", 1, {"M"}, "?joy\r", 4011},
      {"off while switched on by hand", 0, {"M"}, "?joy\r", 4011},
      {"axes moving", 1, {"0", "@M@@."}, "?joy\r?statusaxis\r", 4031},
      {"on", 2, {"0", "@@@@.", "OK"}, "?joy\r?statusaxis\r?status\r!joy 2\r", 0},
      {"on refused", 1, {"0", "@@@@.", "ERR 31"}, "?joy\r?statusaxis\r?status\r", 4131},
      {"off keeps encoder position", 0, {"1", "@@@@.", "1", "@@@@."},
       "?joy\r?statusaxis\r?encpos\r!joy 0\r!encpos 1\r", 0},
      {"off without encoder position", 0, {"1", "@@@@.", "0", "@@@@."},
       "?joy\r?statusaxis\r?encpos\r!joy 0\r", 0},
      {"off reports a limit switch", 0, {"1", "@@@@.", "0", "S@@@."},
       "?joy\r?statusaxis\r?encpos\r!joy 0\r", 4015},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Tst_VantikIPR model;
    FakeTransport port;
    model.Transport = &port;
    model.AxisCount = 4;
    model.AutoStatusCache = 1;
    model.MoveTimeout = 7000;
    for (const auto& r : c.replies) port.Reply(r);
    EXPECT_EQ(ErrorOf([&] { model.SetJoystickMode(c.mode); }), c.error);
    EXPECT_EQ(port.Joined(), c.expected);
    if (std::string(c.expected).find("!joy 0") != std::string::npos) {
      EXPECT_EQ(port.arms, 1);
      // The fourth read is the status line after "!joy 0", and it waits MoveTimeout 7000.
      EXPECT_EQ(port.readTimeouts[3], 7000);
    }
    if (std::string(c.expected).find("!joy 2") != std::string::npos) {
      // After "!joy 2" the transport's own ReadTimeout is left at 500.
      EXPECT_EQ(port.ReadTimeout.load(), 500);
    }
  }
}

// "M" reads as 6, " 2\r" is trimmed to 2, and a non-number throws EConvertError.
TEST_F(Motion, GetJoystick) {
  t.Reply("M");
  t.Reply(" 2\r");
  t.Reply("x");
  EXPECT_EQ(m.GetJoystick(), 6);
  EXPECT_EQ(m.GetJoystick(), 2);
  EXPECT_THROW(m.GetJoystick(), EConvertError);
}

TEST_F(Motion, PositionReadsAndLastPos) {
  // Factor 2 halves controller values: "20 40,5 -1 0" gives {10, 40.5, -1, 0}. A comma is accepted
  // as the decimal mark, and LastPos takes the result.
  m.AxisFactor = {2, 1, 1, 1};
  t.Reply("20 40,5 -1 0\r");
  EXPECT_EQ(m.GetPos(), (TAxisVector{10, 40.5, -1, 0}));
  EXPECT_EQ(m.LastPos, (TAxisVector{10, 40.5, -1, 0}));

  // A bad word, or fewer words than AxisCount, throws EConvertError before LastPos changes.
  t.Reply("1 x 2 3");
  EXPECT_THROW(m.GetPos(), EConvertError);
  t.Reply("1 2");  // too few words for 4 axes
  EXPECT_THROW(m.GetPos(), EConvertError);
  EXPECT_EQ(m.LastPos, (TAxisVector{10, 40.5, -1, 0})) << "a bad reply changes nothing";

  // A single-axis read converts "8" to 4 and updates only LastPos[0].
  t.Reply("8");
  EXPECT_EQ(m.GetPosSingleAxis(1), 4.0);
  EXPECT_EQ(m.LastPos[0], 4.0);

  // relative moves work around the last known position
  t.Reply("@@@@.");
  // A relative step of 1 on axis 1 is written as 2 (factor 2), and LastPos[0] goes from 4 to 5.
  m.MoveRel({1, 0, 0, 0}, true);
  EXPECT_EQ(t.written.back(), "!mor 2 0 0 0\r");
  EXPECT_EQ(m.LastPos[0], 5.0);

  // snapshot positions: converted, LastPos untouched
  t.Reply("4 1 1 1");
  EXPECT_EQ(m.GetSnapshotPos(), (TAxisVector{2, 1, 1, 1}));
  EXPECT_EQ(m.LastPos[0], 5.0);
}

// A waiting input-triggered move arms the capture like a move but waits 86400000 ms, one day,
// instead of MoveTimeout.
TEST_F(Motion, InputTriggeredMoveWaitsOneDay) {
  m.AutoStatusCache = 0;
  t.Reply("@@@@.");
  m.SetInputTrigMove(1, true);
  EXPECT_EQ(t.events, (std::vector<std::string>{"w:!autostatus 1\r", "arm", "w:!itm 1\r", "status"}));
  EXPECT_EQ(t.readTimeouts.back(), 86400000);
}

// MoveRelShort reads its reply with MoveTimeout, so a read error leaves 7000 as the last time-out.
TEST_F(Motion, MoveRelShortReadsItsLineWithMoveTimeout) {
  t.ReplyReadError();
  EXPECT_THROW(m.MoveRelShort(), EReadIFACE);
  EXPECT_EQ(t.readTimeouts.back(), 7000);
}
