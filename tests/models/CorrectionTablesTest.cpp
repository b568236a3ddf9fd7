// Position correction tables: the spline, the per-axis correction file and
// the X/Y grid correction.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "models/LinPCorrXY.h"
#include "models/PolySpline.h"
#include "models/SplCorr.h"
#include "support/TempDir.h"

namespace ortax {
namespace {

using test::TempDir;
using test::WriteFileBytes;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---------------------------------------------------------------- spline

double Eval(const T_PolySpline& s, double x) {
  // Starts as NaN so that a refused Evaluate, which leaves y untouched, also makes the caller's
  // comparison fail, not just the EXPECT_TRUE.
  double y = kNaN;
  EXPECT_TRUE(s.Evaluate(x, y)) << "x = " << x;
  return y;
}

// Points keep the order of xs, so xs must ascend or T_PolySpline refuses them.
std::vector<TSplinePoint> Sample(const std::vector<double>& xs, const std::function<double(double)>& f) {
  std::vector<TSplinePoint> p;
  for (double x : xs) p.push_back({x, f(x)});
  return p;
}

// Each case samples its polynomial at the listed points and then checks the spline at 101 evenly
// spaced positions from the first point to the last. Both ends are included, so the closed range
// of Evaluate is exercised as well.
TEST(PolySpline, ReproducesLinesParabolasAndCubics) {
  // A not-a-knot spline is exact for every polynomial up to degree 3 once it
  // has enough points: a line and a parabola from three points, a cubic from
  // four. Unequal spacings catch mixed-up h[k] in the end conditions.
  struct Case {
    const char* name;
    std::vector<double> xs;
    std::function<double(double)> f;
  };
  const std::vector<Case> cases = {
      {"line, 3 points", {-2, 0.5, 7}, [](double x) { return 2.5 * x - 1; }},
      {"line, 6 points", {0, 1, 3, 3.5, 9, 20}, [](double x) { return -0.75 * x + 4; }},
      {"parabola, 3 points", {0, 1, 3}, [](double x) { return 1 + 3 * x - 1.5 * x * x; }},
      {"parabola, 5 points", {-4, -1, 0, 2.5, 6}, [](double x) { return 0.3 * x * x - x + 2; }},
      {"cubic, 4 points", {0, 1, 2.5, 6}, [](double x) { return x * x * x - 2 * x * x + 0.5; }},
      {"cubic, 7 points", {-3, -2.2, -1, 0, 0.4, 2, 5},
       [](double x) { return 0.1 * x * x * x + x * x - 3 * x + 1; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The spline is built from exact samples, so any error seen below comes from the spline and
    // not from the data.
    const T_PolySpline s(Sample(c.xs, c.f));
    const double x0 = c.xs.front(), x1 = c.xs.back();
    // With k = 100, x is x0 + (x1 - x0), which for these case values is exactly the last point.
    for (int k = 0; k <= 100; ++k) {
      const double x = x0 + (x1 - x0) * k / 100.0;
      // The tolerance grows with the size of the value. For example, where f(x) = 100 it is 1e-9 ·
      // 101 ≈ 1.01e-7.
      EXPECT_NEAR(Eval(s, x), c.f(x), 1e-9 * (1 + std::fabs(c.f(x)))) << "x = " << x;
    }
  }
}

TEST(PolySpline, PassesThroughItsPointsWithContinuousSlopeAndCurvature) {
  // Seven points with spacings from 0.2 to 3, so the pieces have very different lengths.
  const std::vector<TSplinePoint> pts = {{0, 0}, {1, 2}, {1.5, 1}, {4, 3}, {4.2, 5}, {7, -1}, {10, 0}};
  const T_PolySpline s(pts);
  // N() counts pieces, not points: 7 points give 6 pieces.
  ASSERT_EQ(s.N(), 6);
  for (const auto& p : pts) EXPECT_NEAR(Eval(s, p.X), p.Y, 1e-12);
  // Each piece meets the next one with the same value, slope and curvature.
  for (int k = 0; k + 1 < s.N(); ++k) {
    // Piece k is A + B·t + C·t² + D·t³ with t = x - X[k]. Evaluating it at t = h gives its value
    // at the next knot.
    const double h = s.X()[k + 1] - s.X()[k];
    const double value = s.A()[k] + h * (s.B()[k] + h * (s.C()[k] + h * s.D()[k]));
    // The derivative B + 2C·t + 3D·t² is written in Horner form at t = h.
    const double slope = s.B()[k] + h * (2 * s.C()[k] + 3 * h * s.D()[k]);
    // The second derivative divided by 2 is C + 3D·t, so C[k+1] holds half the curvature at knot
    // k+1.
    const double half_curvature = s.C()[k] + 3 * h * s.D()[k];
    EXPECT_NEAR(value, s.A()[k + 1], 1e-9) << "knot " << k + 1;
    EXPECT_NEAR(slope, s.B()[k + 1], 1e-9) << "knot " << k + 1;
    EXPECT_NEAR(half_curvature, s.C()[k + 1], 1e-9) << "knot " << k + 1;
  }
  // Not-a-knot: the third derivative does not jump at the second and the
  // last but one point.
  EXPECT_NEAR(s.D()[0], s.D()[1], 1e-9);
  // D[N-2] and D[N-1] belong to the last two pieces, which meet at the last but one point.
  EXPECT_NEAR(s.D()[s.N() - 2], s.D()[s.N() - 1], 1e-9);
}

TEST(PolySpline, EvaluatesOnlyInsideItsRange) {
  const T_PolySpline s(std::vector<TSplinePoint>{{0, 0}, {10, 10.1}, {20, 20.1}, {30, 30}});
  // 123 is a marker: each refused call below must leave y as it was.
  double y = 123;
  // NaN fails every comparison, and 1e308 is finite but far outside [0, 30]. Both must be refused
  // like the infinities.
  for (double x : {-0.001, 30.001, -kInf, kInf, kNaN, 1e308}) {
    EXPECT_FALSE(s.Evaluate(x, y)) << x;
    EXPECT_EQ(y, 123);
  }
  EXPECT_DOUBLE_EQ(Eval(s, 0), 0);
  EXPECT_DOUBLE_EQ(Eval(s, 30), 30);  // the last point belongs to the last piece

  // Fewer than three points: nothing to evaluate, even at a given point.
  const T_PolySpline two(std::vector<TSplinePoint>{{0, 1}, {1, 2}});
  // An empty point list must construct without throwing, as must a two-point list, and then refuse
  // every evaluation.
  const T_PolySpline none(std::vector<TSplinePoint>{});
  EXPECT_FALSE(two.Evaluate(0.5, y));
  EXPECT_FALSE(two.Evaluate(0, y));
  EXPECT_FALSE(none.Evaluate(0, y));
  EXPECT_EQ(y, 123);
}

// Each case names the expected message part. Point numbers are 1-based: in "descending", the third
// point x = 1 lies below x = 2.
TEST(PolySpline, RefusesPointsThatGiveNoCurve) {
  struct Case {
    const char* name;
    std::vector<TSplinePoint> pts;
    const char* why;
  };
  const std::vector<Case> cases = {
      {"descending", {{0, 0}, {2, 1}, {1, 2}, {3, 3}}, "point 3 does not ascend"},
      {"repeated", {{0, 0}, {1, 1}, {1, 2}, {3, 3}}, "point 3 repeats"},
      {"NaN x", {{0, 0}, {kNaN, 1}, {2, 2}}, "point 2 is not a finite"},
      {"inf y", {{0, 0}, {1, kInf}, {2, 2}}, "point 2 is not a finite"},
      {"overflowing spacing", {{0, 0}, {1e-300, 1e300}, {1e300, 0}, {1.5e300, 1}}, "no finite curve"},
  };
  for (const Case& c : cases) {
    // Reaching the next line means the constructor accepted the points. Only std::invalid_argument
    // is caught, so any other exception type escapes and fails the test.
    try {
      T_PolySpline s(c.pts);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const std::invalid_argument& e) {
      EXPECT_NE(std::string(e.what()).find(c.why), std::string::npos) << c.name << ": " << e.what();
    }
  }
}

// ------------------------------------------------------ per-axis correction

class CorrectionFileTest : public ::testing::Test {
 protected:
  // Every call with the default name overwrites the same corr.ini in the fixture's temporary
  // directory.
  std::string Write(const std::string& text, const std::string& name = "corr.ini") {
    const std::string path = dir_.file(name);
    WriteFileBytes(path, text);
    return path;
  }
  TempDir dir_;
};

// The table uses CRLF line ends, a comma as decimal separator ("10,1"), a double space ("20
// 20.1") and trailing words after the two numbers on point 4. All must load as four points.
const char* const kDesignTable =
    "[Options]\r\nCorrectionXY=0\r\n"
    "[CorrTblX]\r\nCount=4\r\n1=0 0\r\n2=10 10,1\r\n3=20  20.1\r\n4=30 30 measured 2019\r\n";

TEST_F(CorrectionFileTest, SplineTableCorrectsForwardAndBack) {
  // [CorrTblX] feeds axis 1. Axes are numbered 1 to 4 for X, Y, Z and A.
  const TSplCorr corr(Write(kDesignTable));
  EXPECT_TRUE(corr.HasCorrection(1));
  EXPECT_FALSE(corr.HasCorrection(2));
  ASSERT_EQ(corr.Points(1).size(), 4u);
  EXPECT_DOUBLE_EQ(corr.Points(1)[1].Y, 10.1);  // "," read as the decimal separator

  struct Case {
    const char* what;
    double got, want;
  };
  // Forward maps a user value to its corrected value and Inverse maps it back. Values outside the
  // table pass unchanged, while axis numbers outside 1..4 give 0.
  const Case cases[] = {
      {"Forward(1, 10) hits the point", corr.Forward(1, 10), 10.1},
      {"Forward(1, 35) is outside: unchanged", corr.Forward(1, 35), 35},
      {"Forward(1, -5) is outside: unchanged", corr.Forward(1, -5), -5},
      {"Inverse(1, 10.1) hits the point", corr.Inverse(1, 10.1), 10},
      {"Inverse(1, 20.1)", corr.Inverse(1, 20.1), 20},
      {"Inverse(1, 31) is outside: unchanged", corr.Inverse(1, 31), 31},
      {"axis 2 without correction", corr.Forward(2, 7.25), 7.25},
      {"axis 4 without correction, inverse", corr.Inverse(4, -3.5), -3.5},
      {"axis 0 gives 0", corr.Forward(0, 10), 0},
      {"axis 5 gives 0", corr.Inverse(5, 10), 0},
  };
  // 1e-12 is used because the points themselves are hit exactly.
  for (const Case& c : cases) EXPECT_NEAR(c.got, c.want, 1e-12) << c.what;

  // Between the points forward and inverse are close to each other's inverse.
  for (double x = 0.5; x < 30; x += 1.5) {
    // x runs 0.5, 2.0, … 29.0. The round trip only has to come within 0.01 because Inverse is its
    // own spline through the swapped points, not an exact inverse of Forward.
    EXPECT_NEAR(corr.Inverse(1, corr.Forward(1, x)), x, 0.01) << x;
  }
  // A value that is no number is not turned into one.
  EXPECT_TRUE(std::isnan(corr.Forward(1, kNaN)));
}

TEST_F(CorrectionFileTest, SectionsWithoutPointsLeaveTheirAxisUncorrected) {
  // The three sections are Count=0, a section with no Count, and a valid three-point Z table.
  const TSplCorr corr(Write(
      "[CorrTblX]\nCount=0\n[CorrTblY]\n[CorrTblZ]\nCount=3\n1=0 0.5\n2=1 1.5\n3=2 2.5\n"));
  EXPECT_FALSE(corr.HasCorrection(1));
  EXPECT_FALSE(corr.HasCorrection(2));
  EXPECT_TRUE(corr.HasCorrection(3));
  EXPECT_FALSE(corr.HasCorrection(4));
  EXPECT_DOUBLE_EQ(corr.Forward(1, 0.5), 0.5);
  EXPECT_DOUBLE_EQ(corr.Forward(2, 0.5), 0.5);
  // The points (0, 0.5), (1, 1.5) and (2, 2.5) lie on y = x + 0.5, so Forward(3, 0.5) gives 1.0
  // and Inverse(3, 1.0) gives 0.5.
  EXPECT_NEAR(corr.Forward(3, 0.5), 1.0, 1e-12);  // a three-point table: here a straight line
  EXPECT_NEAR(corr.Inverse(3, 1.0), 0.5, 1e-12);
}

TEST_F(CorrectionFileTest, BadSplineFilesAreRefusedNamingFileAndFault) {
  struct Case {
    const char* name;
    const char* text;
    const char* why;
  };
  // The "corrected values fall" case shows that the second column must ascend as well, since
  // Inverse evaluates in that direction. In "huge count", with Count = 2147483647, loading stops
  // at the first absent point, point 4.
  const std::vector<Case> cases = {
      {"count not a number", "[CorrTblX]\nCount=drei\n", "[CorrTblX] Count \"drei\" is not an integer"},
      {"missing point", "[CorrTblA]\nCount=4\n1=0 0\n2=1 1\n4=3 3\n", "[CorrTblA] point 3 of 4 is missing"},
      {"huge count", "[CorrTblX]\nCount=2147483647\n1=0 0\n2=1 1\n3=2 2\n", "point 4 of 2147483647 is missing"},
      {"word not a number", "[CorrTblX]\nCount=3\n1=0 0\n2=1 x\n3=2 2\n", "point 2 \"1 x\" is not two finite"},
      {"one word only", "[CorrTblX]\nCount=3\n1=0 0\n2=1\n3=2 2\n", "point 2 \"1\" is not two finite"},
      {"empty value", "[CorrTblX]\nCount=3\n1=0 0\n2=\n3=2 2\n", "point 2 \"\" is not two finite"},
      {"NaN", "[CorrTblX]\nCount=3\n1=0 0\n2=nan 1\n3=2 2\n", "point 2 \"nan 1\" is not two finite"},
      {"infinite", "[CorrTblX]\nCount=3\n1=0 0\n2=1 inf\n3=2 2\n", "is not two finite"},
      {"unsorted user values", "[CorrTblX]\nCount=3\n1=0 0\n2=2 2\n3=1 1\n", "user values: point 3 does not ascend"},
      {"repeated user value", "[CorrTblX]\nCount=3\n1=0 0\n2=0 1\n3=1 2\n", "user values: point 2 repeats"},
      {"corrected values fall", "[CorrTblX]\nCount=3\n1=0 0\n2=1 2\n3=2 1.5\n",
       "corrected values: point 3 does not ascend"},
      {"fault on a later axis", "[CorrTblX]\nCount=3\n1=0 0\n2=1 1\n3=2 2\n[CorrTblA]\nCount=2\n1=0 0\n",
       "[CorrTblA] point 2 of 2 is missing"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.text);
    try {
      TSplCorr corr(path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ECorrectionError& e) {
      const std::string msg = e.what();
      // rfind(prefix, 0) == 0 is a starts-with test: the message must begin with the fixed prefix
      // naming the file path.
      EXPECT_EQ(msg.rfind("Korrekturtabelle " + path + " fehlerhaft !!", 0), 0u) << c.name << ": " << msg;
      EXPECT_NE(msg.find(c.why), std::string::npos) << c.name << ": " << msg;
      // FileName carries exactly the path given to the constructor.
      EXPECT_EQ(e.FileName, path);
    }
  }
}

TEST_F(CorrectionFileTest, AxesWithOneOrTwoPointsOrNoCountAreLoadedUncorrected) {
  // Count=1, Count=2 and Count=-2 all load without an error, but they leave X, Y and Z
  // uncorrected. Only the three-point A table corrects.
  const TSplCorr corr(Write("[CorrTblX]\nCount=1\n1=5 6\n[CorrTblY]\nCount=2\n1=0 0\n2=10 10.5\n"
                            "[CorrTblZ]\nCount=-2\n[CorrTblA]\nCount=3\n1=0 0\n2=10 10.1\n3=20 20\n"));
  for (int axis = 1; axis <= 3; ++axis) {
    EXPECT_FALSE(corr.HasCorrection(axis)) << axis;
    EXPECT_DOUBLE_EQ(corr.Forward(axis, 5), 5) << axis;
    EXPECT_DOUBLE_EQ(corr.Inverse(axis, 5), 5) << axis;
  }
  // Two points are kept even though they give no correction.
  EXPECT_EQ(corr.Points(2).size(), 2u);
  EXPECT_TRUE(corr.HasCorrection(4));
  EXPECT_NEAR(corr.Forward(4, 10), 10.1, 1e-12);

  TSplCorr set;
  // A two-point list replaces a valid three-point table and switches the correction for axis 2
  // off.
  set.SetAxisPoints(2, {{0, 0}, {10, 10.2}, {20, 20}});
  set.SetAxisPoints(2, {{0, 0}, {10, 10.2}});
  EXPECT_FALSE(set.HasCorrection(2));
  EXPECT_DOUBLE_EQ(set.Forward(2, 10), 10);
}

TEST_F(CorrectionFileTest, MissingOrUnreadableFilesAreRefused) {
  // The first path is a file that does not exist. The second is the temporary directory itself,
  // which exists but is not a readable file.
  for (const std::string& path : {dir_.file("none.ini"), dir_.path()}) {
    try {
      TSplCorr corr(path);
      ADD_FAILURE() << path << ": no error";
    } catch (const ECorrectionError& e) {
      EXPECT_EQ(e.FileName, path);
      // Detail must say something beyond the file name.
      EXPECT_FALSE(e.Detail.empty());
    }
    EXPECT_THROW(TLinPCorrXY xy(path), ECorrectionError) << path;
  }
}

TEST(SplCorr, SetAxisPointsKeepsTheAxisOnBadPoints) {
  TSplCorr corr;
  corr.SetAxisPoints(2, {{0, 0}, {10, 10.2}, {20, 20}});
  // The descending points are refused, and the axis keeps its previous table: Forward(2, 10) is
  // still 10.2. Axis 5 is refused outright.
  EXPECT_THROW(corr.SetAxisPoints(2, {{0, 0}, {10, 10.2}, {5, 20}}), std::invalid_argument);
  EXPECT_THROW(corr.SetAxisPoints(5, {{0, 0}, {1, 1}, {2, 2}}), std::invalid_argument);
  EXPECT_NEAR(corr.Forward(2, 10), 10.2, 1e-12);
  // An empty list removes the axis's table without an error.
  corr.SetAxisPoints(2, {});
  EXPECT_FALSE(corr.HasCorrection(2));
  EXPECT_DOUBLE_EQ(corr.Forward(2, 10), 10);
}

// ------------------------------------------------------------ X/Y grid

// Collects the diagnostic lines of points outside the grid.
class XYCorrectionTest : public CorrectionFileTest {
 protected:
  void SetUp() override {
    // The debug sink is global and this lambda captures the fixture.
    SetCorrectionDebugOutput([this](const std::string& line) { debug_.push_back(line); });
  }
  void TearDown() override {
    // A do-nothing sink replaces the capturing lambda, so later output never writes into a
    // destroyed fixture's vector.
    SetCorrectionDebugOutput([](const std::string&) {});
  }
  std::vector<std::string> debug_;
};

// A 3 x 2 grid, spacing 10 (X) and 5 (Y), node (0, 0) at (100, 50). The
// corrected position of node (c, r) is its nominal one plus (c + 0.1·r,
// 0.01·c - r).
std::string GridFile() {
  // YDistance is given as "5,0" to test the comma decimal for the grid options too.
  std::string text =
      "[Options]\r\nCorrectionXY=1\r\nXCount=3\r\nYCount=2\r\nXDistance=10\r\nYDistance=5,0\r\n"
      "XOffset=100\r\nYOffset=50\r\n[CorrTbl]\r\n; nominal=corrected\r\n";
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      // For example, node (1, 0) becomes the line "110.000000 50.000000=111.000000 50.010000",
      // with std::to_string writing six decimals.
      const double x = 100 + 10 * c, y = 50 + 5 * r;
      text += std::to_string(x) + " " + std::to_string(y) + "=" + std::to_string(x + c + 0.1 * r) + " " +
              std::to_string(y + 0.01 * c - r) + "\r\n";
    }
  }
  return text;
}

TEST_F(XYCorrectionTest, GridInterpolatesInsideItsCells) {
  const TLinPCorrXY xy(Write(GridFile()));
  EXPECT_EQ(xy.XCount(), 3);
  EXPECT_EQ(xy.YCount(), 2);
  // "5,0" is read as 5.
  EXPECT_DOUBLE_EQ(xy.YDistance(), 5);

  struct Case {
    const char* what;
    double x, y, wantX, wantY;
  };
  // The node offsets are linear in c and r, so bilinear interpolation gives offset (c + 0.1·r,
  // 0.01·c - r) at any fractional (c, r). For (117.5, 51), with c = 1.75 and r = 0.2, that is
  // (1.77, -0.1825). The upper-edge case at y = 54.999999 still falls in row 0.
  const Case cases[] = {
      {"on node (0, 0)", 100, 50, 100, 50},
      {"on node (1, 0)", 110, 50, 111, 50.01},
      {"on the upper edge of cell (0, 0)", 110, 54.999999, 111.1, 54.01},
      {"centre of cell (0, 0)", 105, 52.5, 105 + 0.5 + 0.05, 52.5 + 0.005 - 0.5},
      {"inside cell (1, 0)", 117.5, 51, 117.5 + 1.75 + 0.02, 51 + 0.0175 - 0.2},
  };
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    EXPECT_TRUE(xy.Correct(x, y)) << c.what;
    EXPECT_NEAR(x, c.wantX, 1e-5) << c.what;
    EXPECT_NEAR(y, c.wantY, 1e-5) << c.what;
  }
  // Points that were corrected produce no diagnostic line.
  EXPECT_TRUE(debug_.empty());
}

TEST_F(XYCorrectionTest, PointsOutsideTheCellsPassUnchanged) {
  const TLinPCorrXY xy(Write(GridFile()));
  struct Case {
    const char* what;
    double x, y;
  };
  // With 3 × 2 nodes there are 2 × 1 cells, starting at columns 0..1 and row 0. X = 120 (column 2)
  // and Y = 55 (row 1) therefore start no cell.
  const Case cases[] = {
      {"last node column is no cell start", 120, 52},
      {"last node row is no cell start", 105, 55},
      {"beyond the grid", 500, 52},
      {"just before the first node column", 99.99, 52},
      {"half a cell before the first row", 105, 47.5},
      {"far away", -1e300, 1e300},
      {"not a number", kNaN, 52},
      {"infinite", 105, kInf},
  };
  for (const Case& c : cases) {
    double x = c.x, y = c.y;
    EXPECT_FALSE(xy.Correct(x, y)) << c.what;
    // NaN never equals itself, so it is compared by isnan.
    EXPECT_TRUE(x == c.x || (std::isnan(x) && std::isnan(c.x))) << c.what;
    EXPECT_EQ(y, c.y) << c.what;
  }
  ASSERT_FALSE(debug_.empty());
  // The fields are the grid offset, the point relative to it, and the cell indices. For (120, 52):
  // 120 - 100 = 20, 52 - 50 = 2, 20 / 10 = 2 and 2 / 5 = 0.4, which gives 0.
  EXPECT_EQ(debug_[0], "100.000000 50.000000 20.000000 2.000000 2 0");
  // For (105, 47.5), the relative Y is -2.5 and -2.5 / 5 = -0.5 gives row -1. The index is rounded
  // down, not towards zero.
  EXPECT_EQ(debug_[4], "100.000000 50.000000 5.000000 -2.500000 0 -1");
}

TEST_F(XYCorrectionTest, SingleCellGridExcludesItsFarNodes) {
  // The grid has 2 × 2 nodes with spacing 1 × 2 and node (0, 0) at (10, 20), so one cell spans
  // [10, 11) × [20, 22). Node (0, 0) is corrected to (10.5, 20).
  TLinPCorrXY xy(2, 2, 1.0, 2.0, 10.0, 20.0, {{10.5, 20}, {11, 20.5}, {10, 22}, {11.5, 22.5}});
  double x = 11, y = 21;  // (XOffset + XDistance, y): the far column
  EXPECT_FALSE(xy.Correct(x, y));
  EXPECT_EQ(x, 11);
  TXYPoint p{10, 22};
  EXPECT_FALSE(xy.Correct(p));  // the far row
  p = {10, 20};
  EXPECT_TRUE(xy.Correct(p));
  EXPECT_DOUBLE_EQ(p.X, 10.5);
  EXPECT_DOUBLE_EQ(p.Y, 20);
  p = {10.5, 21};
  EXPECT_TRUE(xy.Correct(p));
  // The centre of the only cell weights all four corners equally, so the result is their plain
  // mean.
  EXPECT_DOUBLE_EQ(p.X, (10.5 + 11 + 10 + 11.5) / 4);
  EXPECT_DOUBLE_EQ(p.Y, (20 + 20.5 + 22 + 22.5) / 4);
}

TEST_F(XYCorrectionTest, NominalPositionsFindTheirNodeDespiteRounding) {
  // (0.3 - 0.1) / 0.1 is 1.999..., which cut off would name node 1 twice
  // and leave node 2 empty.
  std::string text = "[Options]\nXCount=3\nYCount=2\nXDistance=0,1\nYDistance=0.1\nXOffset=0.1\nYOffset=0.1\n[CorrTbl]\n";
  const char* xs[] = {"0.1", "0,2", "0.3"};
  const char* ys[] = {"0.1", "0.2"};
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      // Keys have two spaces between the numbers and spaces around "=". Each node's corrected
      // value is its own (c, r), so Node(c, r) reads its indices back.
      text += std::string(xs[c]) + "  " + ys[r] + " = " + std::to_string(c) + " " + std::to_string(r) + "\n";
    }
  }
  const TLinPCorrXY xy(Write(text));
  for (int r = 0; r < 2; ++r) {
    for (int c = 0; c < 3; ++c) {
      EXPECT_EQ(xy.Node(c, r).X, c);
      EXPECT_EQ(xy.Node(c, r).Y, r);
    }
  }
}

TEST_F(XYCorrectionTest, BadGridFilesAreRefusedNamingFileAndFault) {
  // This is a valid 2 × 2 grid of spacing 10, and the cases below combine it with nodes to test
  // one fault at a time.
  const std::string options = "[Options]\nCorrectionXY=1\nXCount=2\nYCount=2\nXDistance=10\nYDistance=10\n";
  const std::string nodes = "[CorrTbl]\n0 0=0 0\n10 0=10 0\n0 10=0 10\n10 10=10 10\n";
  struct Case {
    const char* name;
    std::string text;
    const char* why;
  };
  // A missing count or spacing is read as 0, so its fault appears only once the first node has to
  // be placed. "too many nodes" asks for 100000 × 100000 nodes.
  const std::vector<Case> cases = {
      {"no options", "[CorrTbl]\n0 0=0 0\n", "node 0 0 cannot be placed: XDistance is 0"},
      {"negative count", "[Options]\nXCount=-1\nYCount=2\nXDistance=1\nYDistance=1\n", "cannot be negative"},
      {"count not a number", "[Options]\nXCount=zwei\n", "XCount \"zwei\" is not an integer"},
      {"too many nodes", "[Options]\nXCount=100000\nYCount=100000\nXDistance=1\nYDistance=1\n", "exceed"},
      {"zero spacing", "[Options]\nXCount=2\nYCount=2\nXDistance=0\nYDistance=10\n" + nodes, "node 0 0 cannot be placed: XDistance is 0"},
      {"spacing missing", "[Options]\nXCount=2\nYCount=2\nXDistance=10\n" + nodes, "node 0 0 cannot be placed: YDistance is 0"},
      {"spacing NaN", "[Options]\nXCount=2\nYCount=2\nXDistance=nan\nYDistance=10\n", "XDistance \"nan\""},
      {"offset infinite", options + "XOffset=-inf\n" + nodes, "XOffset \"-inf\" is not a finite"},
      {"node outside", options + nodes + "20 0=20 0\n", "node 20 0 lies outside the grid"},
      {"node before the grid", options + nodes + "-10 0=0 0\n", "node -10 0 lies outside the grid"},
      {"key not numbers", options + nodes + "a b=1 1\n", "key \"a b\" is not two finite"},
      {"value one number", options + "[CorrTbl]\n0 0=0\n", "0 0: \"0\" is not two finite"},
      {"value NaN", options + "[CorrTbl]\n0 0=nan 0\n", "is not two finite"},
  };
  for (const Case& c : cases) {
    const std::string path = Write(c.text);
    try {
      TLinPCorrXY xy(path);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ECorrectionError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind("Korrekturtabelle " + path + " fehlerhaft !!", 0), 0u) << c.name << ": " << msg;
      EXPECT_NE(msg.find(c.why), std::string::npos) << c.name << ": " << msg;
    }
  }
}

TEST_F(XYCorrectionTest, GridsWithMissingRepeatedOrOffNodeLinesAreLoaded) {
  const std::string options = "[Options]\nCorrectionXY=1\nXCount=2\nYCount=2\nXDistance=10\nYDistance=10\n";
  // Node (0, 1) has no line and stays (0, 0); node (1, 0) is given twice
  // and keeps its last line; "5 10" lies between nodes and sets the node
  // before it, (0, 1) ... which "0 10" below sets again.
  const TLinPCorrXY missing(Write(options + "[CorrTbl]\n0 0=0 0\n10 0=10 0\n10 10=10 10\n"));
  EXPECT_EQ(missing.Node(0, 1).X, 0);
  EXPECT_EQ(missing.Node(0, 1).Y, 0);
  // The point (5, 5) is the centre of the one cell. Its Y is the mean of 0, 0, 0 and 10 because
  // node (0, 1) was left at (0, 0).
  double x = 5, y = 5;
  ASSERT_TRUE(missing.Correct(x, y));
  EXPECT_DOUBLE_EQ(x, 5);
  EXPECT_DOUBLE_EQ(y, 2.5) << "the missing node pulls its cell towards (0, 0)";

  // "10,0 0" names the same node as "10 0", so node (1, 0) takes the later value, 11.
  const TLinPCorrXY repeated(Write(options + "[CorrTbl]\n0 0=0 0\n10 0=10 0\n10,0 0=11 0\n0 10=0 10\n"
                                             "10 10=10 10\n5 10=3 3\n"));
  EXPECT_DOUBLE_EQ(repeated.Node(1, 0).X, 11);
  EXPECT_DOUBLE_EQ(repeated.Node(0, 1).X, 3) << "5 10 lies between nodes 0 and 1: it sets node 0";

  // Fewer than two nodes along an axis: loaded, but no point has a cell.
  const TLinPCorrXY column(Write("[Options]\nCorrectionXY=1\nXCount=1\nYCount=3\nXDistance=10\nYDistance=10\n"
                                 "[CorrTbl]\n0 0=1 1\n0 10=1 11\n"));
  EXPECT_EQ(column.XCount(), 1);
  x = 0, y = 5;
  EXPECT_FALSE(column.Correct(x, y));
  EXPECT_EQ(x, 0);
  // Options without a [CorrTbl] section load as well, and every point then passes unchanged.
  const TLinPCorrXY empty(Write("[Options]\nCorrectionXY=1\n"));
  x = 1, y = 1;
  EXPECT_FALSE(empty.Correct(x, y));
  EXPECT_EQ(x, 1);
}

TEST(LinPCorrXY, GridFromValuesChecksItsShape) {
  // Four nodes are needed for 2 × 2, so three are refused. The constructor from values throws
  // std::invalid_argument, not ECorrectionError.
  EXPECT_THROW(TLinPCorrXY(2, 2, 1, 1, 0, 0, {{0, 0}, {1, 0}, {0, 1}}), std::invalid_argument);
  EXPECT_THROW(TLinPCorrXY(-1, 2, 1, 1, 0, 0, {}), std::invalid_argument);
  EXPECT_THROW(TLinPCorrXY(2, 2, kNaN, 1, 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}}), std::invalid_argument);
  EXPECT_THROW(TLinPCorrXY(2, 2, 1, 1, 0, 0, {{0, 0}, {1, 0}, {0, kNaN}, {1, 1}}), std::invalid_argument);
  const TLinPCorrXY xy(2, 2, 1, 1, 0, 0, {{0, 0}, {1, 0}, {0, 1}, {1, 1}});
  EXPECT_EQ(xy.Node(-1, 0).X, 0);  // outside the grid: (0, 0), no read beyond it
  EXPECT_EQ(xy.Node(1, 1).X, 1);
  // Column 2 lies outside a 2 × 2 grid and reads as (0, 0).
  EXPECT_EQ(xy.Node(2, 1).X, 0);
}

}  // namespace
}  // namespace ortax
