// The correction tables inside the model: loading, the conversions of moves
// and position reads, and bad files that must leave no correction active.
#include <gtest/gtest.h>

#include <string>

#include "models/CorrectionError.h"
#include "models/FakeTransport.h"
#include "models/LinPCorrXY.h"
#include "models/SplCorr.h"
#include "models/st_VantikIPR.h"
#include "support/TempDir.h"

using namespace ortax;
using ortax::test::FakeTransport;
using ortax::test::TempDir;
using ortax::test::WriteFileBytes;

namespace {

// The X table maps 10 to 10.1 and 20 to 20.1, and leaves 0 and 30 fixed.
const char kSplineFile[] =
    "[CorrTblX]\nCount=4\n1=0 0\n2=10 10.1\n3=20 20.1\n4=30 30\n";

// A 3 x 3 grid of spacing 10 whose every node really lies at (+0.1, -0.2).
const char kXYFile[] =
    "[Options]\nCorrectionXY=1\nXCount=3\nYCount=3\nXDistance=10\nYDistance=10\n"
    "XOffset=0\nYOffset=0\n[CorrTbl]\n"
    "0 0=0.1 -0.2\n10 0=10.1 -0.2\n20 0=20.1 -0.2\n"
    "0 10=0.1 9.8\n10 10=10.1 9.8\n20 10=20.1 9.8\n"
    "0 20=0.1 19.8\n10 20=10.1 19.8\n20 20=20.1 19.8\n";

// Each test drives a real model over a scripted transport. Its replies must be queued before every
// call that reads.
struct Wiring : ::testing::Test {
  TempDir dir;
  Tst_VantikIPR m;
  FakeTransport t;
  void SetUp() override {
    m.Transport = &t;
    m.AxisCount = 4;
    m.AutoStatusCache = 1;
    // diagnostics of points outside the grid are not wanted in test output
    SetCorrectionDebugOutput(nullptr);
  }
  void TearDown() override {
    // TearDown restores a sink that prints to stderr. SetUp's nullptr silences the diagnostics
    // during the test.
    SetCorrectionDebugOutput([](const std::string& line) { fprintf(stderr, "%s\n", line.c_str()); });
  }
  std::string Write(const std::string& name, const std::string& text) {
    std::string path = dir.file(name);
    WriteFileBytes(path, text);
    return path;
  }
  // "No correction" means both flags are off and both table pointers are null.
  void ExpectNoCorrection() {
    EXPECT_FALSE(m.SplineCorrectionOn);
    EXPECT_FALSE(m.XYCorrectionOn);
    EXPECT_EQ(m.SplineCorrection, nullptr);
    EXPECT_EQ(m.XYCorrection, nullptr);
  }
};

}  // namespace

TEST_F(Wiring, SplineCorrectsTargetsReadingsAndRelativeDistances) {
  // With two axes, each move command carries two values.
  m.AxisCount = 2;
  m.LoadCorrection(Write("spline.ini", kSplineFile));
  ASSERT_TRUE(m.SplineCorrectionOn);
  EXPECT_FALSE(m.XYCorrectionOn);

  t.Reply("@@.");
  m.MoveAbs({10, 10, 0, 0}, true);
  // The corrected X is written with four decimals, and the uncorrected Y as given.
  EXPECT_EQ(t.written.back(), "!moa 10.1000 10\r") << "only X has a table";

  t.Reply("20.1 3");
  // The read 20.1 goes through Inverse back to 20.
  EXPECT_EQ(m.GetPos(), (TAxisVector{20, 3, 0, 0}));

  t.Reply("@@.");
  m.MoveRel({10, 1, 0, 0}, true);
  // The target is 20 + 10 = 30 in user terms, which maps to 30. The distance sent is the corrected
  // difference 30 - 20.1 = 9.9.
  EXPECT_EQ(t.written.back(), "!mor 9.9000 1\r") << "distance taken around the last position";
  EXPECT_EQ(m.LastPos, (TAxisVector{30, 4, 0, 0}));

  t.Reply("40");
  // The read 40 lies beyond the table's last point, 30.
  EXPECT_EQ(m.GetPosSingleAxis(1), 40) << "outside the table: unchanged";

  m.UnloadCorrection();
  ExpectNoCorrection();
  t.Reply("@@.");
  m.MoveAbs({10, 10, 0, 0}, true);
  EXPECT_EQ(t.written.back(), "!moa 10 10\r");
}

TEST_F(Wiring, XYGridCorrectsAbsoluteTargetsAndFillsInFromLastPos) {
  // These are the positions that single-axis and relative moves fill in for the other axes.
  m.LastPos = {1, 4, 7, 0};
  m.LoadCorrection(Write("xy.ini", kXYFile));
  ASSERT_TRUE(m.XYCorrectionOn);
  EXPECT_FALSE(m.SplineCorrectionOn);

  t.Reply("@@@@.");
  m.MoveAbsSingleAxis(1, 5, true);
  // X = 5 and Y = 4 (from LastPos) become (5.1, 3.8). Z and A are not part of the grid and go out
  // as they are.
  EXPECT_EQ(t.written.back(), "!moa 5.1000 3.8000 7 0\r");
  EXPECT_EQ(m.LastPos, (TAxisVector{5, 4, 7, 0})) << "user coordinates";

  t.Reply("@@@@.");
  m.MoveRel({1, 1, 0, 0}, true);
  // (5, 4) + (1, 1) = (6, 5) is corrected to (6.1, 4.8). The grid needs both coordinates, so the
  // move is sent as an absolute one.
  EXPECT_EQ(t.written.back(), "!moa 6.1000 4.8000 7 0\r") << "relative becomes absolute";
  EXPECT_EQ(m.LastPos, (TAxisVector{6, 5, 7, 0}));

  t.Reply("@@@@.");
  m.MoveRelSingleAxis(2, 2, true);
  // Y moves from 5 to 7, giving (6, 7) → (6.1, 6.8).
  EXPECT_EQ(t.written.back(), "!moa 6.1000 6.8000 7 0\r");

  t.Reply("@@@@.");
  m.MoveAbs({25, 5, 1, 1}, true);
  EXPECT_EQ(t.written.back(), "!moa 25 5 1 1\r") << "outside the grid: unchanged";

  // position reads: the controller's position as read, LastPos untouched
  const TAxisVector last = m.LastPos;
  t.Reply("12.5");
  // Unlike the spline, the grid is not applied to reads.
  EXPECT_EQ(m.GetPosSingleAxis(2), 12.5);
  t.Reply("1 2 3 4");
  EXPECT_EQ(m.GetPos(), (TAxisVector{1, 2, 3, 4}));
  EXPECT_EQ(m.LastPos, last);

  // an invalid axis never becomes an all-axes move
  t.written.clear();
  m.MoveEx({0, 0, 0, 0}, 5, false, true, 4);
  EXPECT_TRUE(t.written.empty());
}

TEST_F(Wiring, MissingFileAndPathForms) {
  m.LoadCorrection(Write("spline.ini", kSplineFile));
  // A missing file removes the loaded spline without throwing, and an empty path does the same.
  m.LoadCorrection(dir.file("missing.ini"));
  ExpectNoCorrection();
  m.LoadCorrection("");
  ExpectNoCorrection();

  // either directory separator
  std::string path = Write("xy.ini", kXYFile);
  // The last '/' becomes '\\'. The stored FileName comes back in the '/' form.
  path[path.rfind('/')] = '\\';
  m.LoadCorrection(path);
  EXPECT_TRUE(m.XYCorrectionOn);
  ASSERT_NE(m.XYCorrection, nullptr);
  EXPECT_EQ(m.XYCorrection->FileName(), dir.file("xy.ini"));
}

TEST_F(Wiring, BadFilesAreRefusedAndLeaveNoCorrection) {
  const std::string xyHead = "[Options]\nCorrectionXY=1\n";
  struct Case {
    const char* name;
    std::string text;
  } cases[] = {
      {"zero X spacing",
       xyHead + "XCount=2\nYCount=2\nXDistance=0\nYDistance=10\n[CorrTbl]\n0 0=0 0\n"},
      {"negative X spacing",
       xyHead + "XCount=2\nYCount=2\nXDistance=-10\nYDistance=10\n[CorrTbl]\n"
                "0 0=0 0\n-10 0=-10 0\n0 10=0 10\n-10 10=-10 10\n"},
      {"negative Y spacing",
       xyHead + "XCount=2\nYCount=2\nXDistance=10\nYDistance=-10\n[CorrTbl]\n"
                "0 0=0 0\n10 0=10 0\n0 -10=0 -10\n10 -10=10 -10\n"},
      {"huge grid", xyHead + "XCount=100000\nYCount=100000\nXDistance=1\nYDistance=1\n"},
      {"node outside",
       xyHead + "XCount=2\nYCount=2\nXDistance=10\nYDistance=10\n[CorrTbl]\n"
                "0 0=0 0\n10 0=10 0\n0 10=0 10\n10 10=10 10\n30 0=1 1\n"},
      {"spline unsorted", "[CorrTblY]\nCount=3\n1=0 0\n2=20 20\n3=10 10\n"},
      {"spline duplicate point", "[CorrTblX]\nCount=3\n1=0 0\n2=10 10\n3=10 10\n"},
      {"spline corrected values fall", "[CorrTblX]\nCount=3\n1=0 0\n2=10 10\n3=20 5\n"},
      {"spline point missing", "[CorrTblA]\nCount=3\n1=0 0\n2=10 10\n"},
      {"spline point not a number", "[CorrTblX]\nCount=3\n1=0 0\n2=x 10\n3=20 20\n"},
  };
  const std::string good = Write("good.ini", kSplineFile);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from an active spline, so the test shows that a refused file also drops the
    // correction that was already loaded.
    m.LoadCorrection(good);
    ASSERT_TRUE(m.SplineCorrectionOn);
    const std::string path = Write("bad.ini", c.text);
    try {
      m.LoadCorrection(path);
      ADD_FAILURE() << "accepted";
    } catch (const ECorrectionError& e) {
      EXPECT_EQ(std::string(e.what()).rfind("Korrekturtabelle " + path + " fehlerhaft !!", 0), 0u)
          << e.what();
    }
    ExpectNoCorrection();
    // moves go out unconverted afterwards
    t.Reply("@@@@.");
    m.MoveAbs({10, 10, 10, 10}, true);
    // With the good table still active, X = 10 would have gone out as 10.1000.
    EXPECT_EQ(t.written.back(), "!moa 10 10 10 10\r");
  }
}
