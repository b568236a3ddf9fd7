// Meander scans: the points and commands of each mode, the soft-limit
// check, the ".mdr" file, and runs on the scripted API.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "automation/Maeander.h"
#include "automation/MaeanderThread.h"
#include "automation/ProgTestSupport.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using Points = std::vector<std::pair<int32_t, int32_t>>;

// Collects the (Ix, Iy) of each step from Forward until a step reports Ended. The Ended step
// itself is not recorded, so the start point never appears either. The maxSteps cap ends the loop
// even if a stepper never reports Ended.
Points Walk(TMaeanderStepper& s, int maxSteps = 100) {
  Points p;
  for (int i = 0; i < maxSteps; ++i) {
    const TMaeStep step = s.Forward();
    if (step.Ended) break;
    p.emplace_back(step.Ix, step.Iy);
  }
  return p;
}

// Every test builds on these lengths: X steps are 2 and Y steps are 3. PosB -0.5 is the offset the
// unidirectional row start is approached from (the MoveAbs to 9.5 from a start X of 10).
TMaeanderPars Pars(int32_t cx, int32_t cy, bool uniDir = false) {
  TMaeanderPars p;
  p.CountX = cx;
  p.CountY = cy;
  p.LenX = 2;
  p.LenY = 3;
  p.UniDir = uniDir;
  p.PosB = -0.5;
  return p;
}

// The counts are steps, not points. CountX 2 gives columns 0..2, so each row has three points.
// Serpentine runs row 1 backwards, (2,1) to (0,1), while unidirectional begins row 1 again at
// (0,1).
TEST(Maeander, PointsOfEachMode) {
  struct TCase {
    const char* name;
    TMaeanderPars pars;
    Points points;
  };
  const std::vector<TCase> cases = {
      {"serpentine", Pars(2, 1), {{1, 0}, {2, 0}, {2, 1}, {1, 1}, {0, 1}}},
      {"unidirectional", Pars(2, 1, true), {{1, 0}, {2, 0}, {0, 1}, {1, 1}, {2, 1}}},
      {"one row", Pars(3, 0), {{1, 0}, {2, 0}, {3, 0}}},
      {"one column", Pars(0, 2), {{0, 1}, {0, 2}}},
  };
  for (const TCase& c : cases) {
    // Only the indexes are compared here, so the start position only has to be a valid vector.
    TMaeanderStepper s(c.pars, {10, 20, 30, 0});
    EXPECT_EQ(Walk(s), c.points) << c.name;
  }
}

// An op reads as kind, vector, axis, value. For Pars(1,1) the scan is X +2 to (1,0), Y +3 to
// (1,1), then X -2 to (0,1). That ends at X 10+2-2 = 10 and Y 20+3 = 23.
TEST(Maeander, CommandsOfTheSerpentineAndItsSwap) {
  TMaeanderStepper s(Pars(1, 1), {10, 20, 30, 0});
  EXPECT_EQ(s.Forward().Ops, (std::vector<TMaeOp>{{TMaeOp::MoveRelSingleAxis, {}, 1, 2}}));
  EXPECT_EQ(s.Forward().Ops, (std::vector<TMaeOp>{{TMaeOp::MoveRelSingleAxis, {}, 2, 3}}));
  const TMaeStep last = s.Forward();
  EXPECT_EQ(last.Ops, (std::vector<TMaeOp>{{TMaeOp::MoveRelSingleAxis, {}, 1, -2}}));
  EXPECT_EQ(last.Target, (TAxisVector{10, 23, 30, 0}));

  // With SwapXY the first step moves axis 2 by LenX (Y 20+2 = 22). The row step then moves axis 1
  // by LenY (X 10+3 = 13).
  TMaeanderPars swapped = Pars(1, 1);
  swapped.SwapXY = true;
  TMaeanderStepper t(swapped, {10, 20, 30, 0});
  const TMaeStep first = t.Forward();
  EXPECT_EQ(first.Ops, (std::vector<TMaeOp>{{TMaeOp::MoveRelSingleAxis, {}, 2, 2}}));  // Y steps by LenX
  EXPECT_EQ(first.Target, (TAxisVector{10, 22, 30, 0}));
  EXPECT_EQ(t.Forward().Target, (TAxisVector{13, 22, 30, 0}));
}

TEST(Maeander, UnidirectionalRowStartsComeFromTheSameSide) {
  TMaeanderStepper s(Pars(2, 1, true), {10, 20, 0, 0});
  s.Forward();
  s.Forward();
  const TMaeStep rowStart = s.Forward();
  EXPECT_EQ(rowStart.Ops, (std::vector<TMaeOp>{{TMaeOp::MoveAbs, {9.5, 23, 0, 0}, 0, 0},
                                               {TMaeOp::MoveRelSingleAxis, {}, 1, 0.5}}));
  EXPECT_EQ(s.Forward().Ops, (std::vector<TMaeOp>{{TMaeOp::MoveRelSingleAxis, {}, 1, 2}}));
  // Back within the row, then back over the row start to the last point
  // of the row before (the point the scan came from).
  EXPECT_EQ(s.Back().Ops, (std::vector<TMaeOp>{{TMaeOp::MoveRelSingleAxis, {}, 1, -2}}));
  // Going back over the row start is a single absolute move to the last point of row 0: X 10 + 2·2
  // = 14 at Y 20.
  const TMaeStep over = s.Back();
  EXPECT_EQ(std::make_pair(over.Ix, over.Iy), std::make_pair(2, 0));
  EXPECT_EQ(over.Ops, (std::vector<TMaeOp>{{TMaeOp::MoveAbs, {14, 20, 0, 0}, 0, 0}}));
}

// With MCmd, a SetDistance precedes a MoveRelShort only when the step direction differs from the
// last one. Steps in the same direction send MoveRelShort alone.
TEST(Maeander, MCommandsSetTheDistanceWhenTheDirectionChanges) {
  TMaeanderPars p = Pars(2, 1);
  p.MCmd = true;
  TMaeanderStepper s(p, {});
  const TMaeOp shortStep{TMaeOp::MoveRelShort, {}, 0, 0};
  EXPECT_EQ(s.Forward().Ops, (std::vector<TMaeOp>{{TMaeOp::SetDistance, {2, 0, 0, 0}, 0, 0}, shortStep}));
  EXPECT_EQ(s.Forward().Ops, (std::vector<TMaeOp>{shortStep}));
  // The Y step into row 1; its ops are not checked. The following X step of row 1 runs in -X,
  // hence distance -2.
  s.Forward();  // next row
  EXPECT_EQ(s.Forward().Ops, (std::vector<TMaeOp>{{TMaeOp::SetDistance, {-2, 0, 0, 0}, 0, 0}, shortStep}));
  // A step back changes the direction again.
  EXPECT_EQ(s.Back().Ops, (std::vector<TMaeOp>{{TMaeOp::SetDistance, {2, 0, 0, 0}, 0, 0}, shortStep}));
}

// Back at the start point ends the scan. After one Forward, Back returns to the start without
// ending, and a further Back then ends.
TEST(Maeander, PreviousAtTheFirstPointEndsTheScan) {
  TMaeanderStepper s(Pars(2, 1), {});
  EXPECT_TRUE(s.Back().Ended);
  s.Forward();
  EXPECT_FALSE(s.Back().Ended);
  EXPECT_TRUE(s.AtStart());
  EXPECT_TRUE(s.Back().Ended);
}

// Pars(10,10) spans X 10·2 = 20 and Y 10·3 = 30. From (90, 80) the far corner is (110, 110), so
// both axes exceed 100. From the origin the whole scan stays within [0, 100].
TEST(Maeander, LimitsCoverTheFarCornerAndTheBacklashApproach) {
  std::array<TAxisLimits, 2> limits{TAxisLimits{true, 0, 100}, TAxisLimits{true, 0, 100}};
  TMaeanderPars p = Pars(10, 10);  // far corner (20, 30) from the origin
  EXPECT_TRUE(MaeanderLimitViolations(p, {0, 0, 0, 0}, limits).empty());
  const auto far = MaeanderLimitViolations(p, {90, 80, 0, 0}, limits);
  ASSERT_EQ(far.size(), 2u);
  EXPECT_EQ(MaeanderLimitText(far),
            "Position außerhalb des Verfahrbereichs (über dem Maximum): X+ (110) [0 .. 100]\n"
            "Position außerhalb des Verfahrbereichs (über dem Maximum): Y+ (110) [0 .. 100]");
  // Unidirectional: each row start is approached from 0.5 below it.
  p.UniDir = true;
  // The unidirectional approach point is 0.2 - 0.5 = -0.3, below the minimum of 0. Only that
  // single X violation is reported.
  const auto pre = MaeanderLimitViolations(p, {0.2, 0, 0, 0}, limits);
  ASSERT_EQ(pre.size(), 1u);
  EXPECT_FALSE(pre[0].Above);
  EXPECT_DOUBLE_EQ(pre[0].Value, -0.3);
  // An inactive axis limit is not checked at all, so the same start then gives no violations.
  limits[0].Active = false;
  EXPECT_TRUE(MaeanderLimitViolations(p, {0.2, 0, 0, 0}, limits).empty());
}

TEST(Maeander, FileRoundTripAndDamagedValues) {
  test::TempDir dir;
  const std::string f = dir.file("scan.mdr");
  TMaeanderFile out;
  out.CountX = 7;
  out.CountY = 3;
  out.LenX = 0.12346;
  out.LenY = -2.5;
  out.Pause = false;
  out.PauseSeconds = 1.5;
  out.SwapXY = true;
  std::string error;
  ASSERT_TRUE(SaveMaeanderFile(f, out, error)) << error;
  const std::string text = test::ReadFileBytes(f);
  // LenX is stored in units of 1/10000, rounded: 0.12346 gives 1235 and reads back as 0.1235.
  // PauseSeconds 1.5 is stored as Time=1500.
  EXPECT_NE(text.find("LenX=1235"), std::string::npos) << text;  // 1/10000, rounded
  EXPECT_NE(text.find("Time=1500"), std::string::npos) << text;
  TMaeanderFile in;
  ASSERT_TRUE(LoadMaeanderFile(f, in, error)) << error;
  EXPECT_EQ(in.CountX, 7);
  EXPECT_EQ(in.CountY, 3);
  EXPECT_DOUBLE_EQ(in.LenX, 0.1235);
  EXPECT_DOUBLE_EQ(in.LenY, -2.5);
  EXPECT_FALSE(in.Pause);
  EXPECT_DOUBLE_EQ(in.PauseSeconds, 1.5);
  EXPECT_TRUE(in.SwapXY);

  // A count that is not a number, is zero or is negative makes the load fail with an error naming
  // the file kind. CountX keeps the value it had before the load.
  for (const char* bad : {"[Maeander]\r\nCntX=zehn\r\n", "[Maeander]\r\nCntX=0\r\n", "[Maeander]\r\nCntY=-1\r\n"}) {
    test::WriteFileBytes(f, bad);
    TMaeanderFile kept = in;
    EXPECT_FALSE(LoadMaeanderFile(f, kept, error)) << bad;
    EXPECT_NE(error.find("Mäander-Datei"), std::string::npos);
    EXPECT_EQ(kept.CountX, 7);
  }
  // A missing file also fails to load.
  EXPECT_FALSE(LoadMaeanderFile(dir.file("missing.mdr"), in, error));
}

// ---------------------------------------------------------------------------
// runs

class TMaeHost : public TMaeanderHost {
 public:
  // This host ignores status, position and the prev-button state. It records joystick, error and
  // reached events as strings that the tests wait on.
  void StatusText(const std::string&) override {}
  void Position(const TAxisVector&) override {}
  void PrevButton(bool) override {}
  void Joystick(bool on) override { Add(on ? "joy on" : "joy off"); }
  void ErrorBox(const std::string& text) override { Add("error " + text); }
  void Reached(int32_t ix, int32_t iy, const TAxisVector&) override {
    Add("at " + std::to_string(ix) + "," + std::to_string(iy));
  }
  std::vector<std::string> Events() {
    std::lock_guard<std::mutex> l(m_);
    return events_;
  }
  // Waits until event `e` has come `count` times.
  bool WaitFor(const std::string& e, long count = 1) {
    std::unique_lock<std::mutex> l(m_);
    return cv_.wait_for(l, std::chrono::seconds(10),
                        [&] { return std::count(events_.begin(), events_.end(), e) >= count; });
  }

 private:
  // Notifies after releasing the lock so waiters can take the mutex at once.
  void Add(std::string e) {
    {
      std::lock_guard<std::mutex> l(m_);
      events_.push_back(std::move(e));
    }
    cv_.notify_all();
  }
  std::mutex m_;
  std::condition_variable cv_;
  std::vector<std::string> events_;
};

// The scripted API starts at zero. The expected moves are two X steps of +2, one Y step of 3, two
// X steps of -2, and then MoveBack's absolute move to the start. The trailing 1 is the wait flag.
TEST(MaeanderThread, RunsTheRasterAndMovesBack) {
  test::TScriptApi api;
  TMaeHost host;
  TMaeanderPars p = Pars(2, 1);
  p.MoveBack = true;
  TMaeanderThread t(p, api, host);
  t.Start();
  t.Join();
  EXPECT_EQ(t.EndReason(), TMaeEnd::Completed);
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{"MoveRelSingleAxis(1, 2, 1)", "MoveRelSingleAxis(1, 2, 1)",
                                                   "MoveRelSingleAxis(2, 3, 1)", "MoveRelSingleAxis(1, -2, 1)",
                                                   "MoveRelSingleAxis(1, -2, 1)", "MoveAbs(0 0 0 0, 1)"}));
}

// Every MoveRelSingleAxis returns 4015. The first move fails, and neither a further point nor the
// move back is sent. The code appears in the failure text, and the failure counts as reported.
TEST(MaeanderThread, AFailedMoveEndsTheScanThere) {
  test::TScriptApi api;
  api.Results["MoveRelSingleAxis"] = 4015;
  TMaeHost host;
  TMaeanderPars p = Pars(3, 3);
  p.MoveBack = true;
  TMaeanderThread t(p, api, host);
  t.Start();
  t.Join();
  EXPECT_EQ(t.EndReason(), TMaeEnd::Failed);
  EXPECT_EQ(api.Moves().size(), 1u) << "no further point, no move back";
  EXPECT_NE(t.FailureText().find("4015"), std::string::npos);
  EXPECT_TRUE(t.FailureReported());
}

// Key-wait mode: the thread reports each point it reaches and waits for Next or Prev. Prev returns
// to (1,0), which is reported a second time.
TEST(MaeanderThread, KeyWaitStepsForwardAndBackAndStopsWithoutMovingBackAfterStopAll) {
  test::TScriptApi api;
  TMaeHost host;
  TMaeanderPars p = Pars(2, 1);
  p.MoveBack = true;
  TMaeanderThread t(p, api, host);
  t.SetWaitMode(true, false, 0);
  t.Start();
  ASSERT_TRUE(host.WaitFor("at 1,0"));
  t.Next();
  ASSERT_TRUE(host.WaitFor("at 2,0"));
  t.Prev();
  ASSERT_TRUE(host.WaitFor("at 1,0", 2));
  t.Stopped = true;  // the operator's stop-all
  // Because Stopped was set before Stop, no move back is made. That leaves three moves: two
  // forward and one back.
  t.Stop();
  t.Join();
  EXPECT_EQ(t.EndReason(), TMaeEnd::Stopped);
  EXPECT_EQ(api.Moves().size(), 3u);
}

// Pausing before Start turns the joystick on; Continue turns it off again. Stop ends the long
// pause at the first point. AbsPos makes that point a MoveAbs, and MoveBack then sends the MoveAbs
// to the start.
TEST(MaeanderThread, TheEndButtonMovesBackAndAPauseWaitsWithTheJoystick) {
  test::TScriptApi api;
  TMaeHost host;
  TMaeanderPars p = Pars(5, 5);
  p.MoveBack = true;
  p.AbsPos = true;
  TMaeanderThread t(p, api, host);
  t.SetWaitMode(false, false, 600);  // a long pause
  t.Pause();
  t.Start();
  ASSERT_TRUE(host.WaitFor("joy on"));
  t.Continue();
  ASSERT_TRUE(host.WaitFor("joy off"));
  t.Stop();  // the end button
  t.Join();
  EXPECT_EQ(t.EndReason(), TMaeEnd::Stopped);
  EXPECT_EQ(api.Moves(), (std::vector<std::string>{"MoveAbs(2 0 0 0, 1)", "MoveAbs(0 0 0 0, 1)"}));
}

}  // namespace
}  // namespace ortax
