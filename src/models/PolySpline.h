// A cubic spline through measured points (not-a-knot end conditions: the
// third derivative does not jump at the second and the last but one point).
// Three points give the parabola through them, four the cubic through them.
#pragma once

#include <string>
#include <vector>

namespace ortax {

struct TSplinePoint {
  double X = 0.0;
  double Y = 0.0;
};

class T_PolySpline {
 public:
  // Builds the spline through count points. The X values must be finite and
  // strictly ascending and the Y values finite; otherwise
  // std::invalid_argument names the first bad point (numbered from 1).
  // Fewer than three points give a spline that evaluates nothing.
  T_PolySpline(const TSplinePoint* points, int count);
  explicit T_PolySpline(const std::vector<TSplinePoint>& points);

  // The curve at x: false (y untouched) with fewer than three points, for x
  // outside [X[0], X[n]] and for a non-finite x or result.
  bool Evaluate(double x, double& y) const;

  // Number of intervals n (points - 1); 0 without points.
  int N() const { return n_; }
  // Support points X[0..n], values A[0..n] (= Y), and per interval k the
  // coefficients B[k], D[k] (k < n) and C[k] (k <= n). Between X[k] and
  // X[k+1] the curve is A[k] + B[k]·t + C[k]·t² + D[k]·t³, t = x - X[k].
  const std::vector<double>& X() const { return x_; }
  const std::vector<double>& A() const { return a_; }
  const std::vector<double>& B() const { return b_; }
  const std::vector<double>& C() const { return c_; }
  const std::vector<double>& D() const { return d_; }

  // Checks points for a spline: empty text when they are usable, else what
  // is wrong with the first bad one.
  static std::string CheckPoints(const TSplinePoint* points, int count);

 private:
  void Build(const TSplinePoint* points, int count);

  int n_ = 0;
  std::vector<double> x_, a_, b_, c_, d_;
};

}  // namespace ortax
