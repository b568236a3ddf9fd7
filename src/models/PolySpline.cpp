#include "models/PolySpline.h"

#include <cmath>
#include <stdexcept>

namespace ortax {

std::string T_PolySpline::CheckPoints(const TSplinePoint* points, int count) {
  if (count < 0) return "negative point count";
  if (count > 0 && points == nullptr) return "no points given";
  for (int k = 0; k < count; ++k) {
    const TSplinePoint& p = points[k];
    if (!std::isfinite(p.X) || !std::isfinite(p.Y)) {
      return "point " + std::to_string(k + 1) + " is not a finite number";
    }
    if (k > 0 && !(p.X > points[k - 1].X)) {
      return "point " + std::to_string(k + 1) +
             (p.X == points[k - 1].X ? " repeats the support value of the point before"
                                     : " does not ascend from the point before");
    }
  }
  return {};
}

T_PolySpline::T_PolySpline(const TSplinePoint* points, int count) {
  std::string why = CheckPoints(points, count);
  if (!why.empty()) throw std::invalid_argument(why);
  Build(points, count);
}

T_PolySpline::T_PolySpline(const std::vector<TSplinePoint>& points)
    : T_PolySpline(points.data(), static_cast<int>(points.size())) {}

void T_PolySpline::Build(const TSplinePoint* points, int count) {
  x_.resize(static_cast<size_t>(count));
  a_.resize(static_cast<size_t>(count));
  for (int k = 0; k < count; ++k) {
    x_[static_cast<size_t>(k)] = points[k].X;
    a_[static_cast<size_t>(k)] = points[k].Y;
  }
  n_ = count > 0 ? count - 1 : 0;
  if (count < 3) return;  // nothing to evaluate; the arrays keep the points

  const int n = n_;
  const std::vector<double>& x = x_;
  const std::vector<double>& y = a_;
  auto at = [](auto& v, int i) -> auto& { return v[static_cast<size_t>(i)]; };

  std::vector<double> h(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) at(h, k) = at(x, k + 1) - at(x, k);

  // One equation per interior knot 1 .. n-1 for C[1] .. C[n-1].
  const int m = n - 1;
  std::vector<double> r(static_cast<size_t>(m)), l(static_cast<size_t>(m)), d(static_cast<size_t>(m)),
      u(static_cast<size_t>(m));
  for (int j = 0; j < m; ++j) {
    at(r, j) = 3.0 * ((at(y, j + 2) - at(y, j + 1)) / at(h, j + 1) - (at(y, j + 1) - at(y, j)) / at(h, j));
    at(l, j) = at(h, j);
    at(d, j) = 2.0 * (at(h, j) + at(h, j + 1));
    at(u, j) = at(h, j + 1);
  }

  // Not-a-knot ends, folded into the first and the last equation.
  if (n == 2) {
    at(r, 0) /= 3.0;
    at(d, 0) /= 2.0;
  } else {
    at(r, 0) = at(r, 0) * at(h, 1) / (at(h, 0) + at(h, 1));
    at(r, n - 2) = at(r, n - 2) * at(h, n - 2) / (at(h, n - 1) + at(h, n - 2));
    at(d, 0) -= at(h, 0);
    at(d, n - 2) -= at(h, n - 1);
    at(u, 0) -= at(h, 0);
    at(l, n - 2) -= at(h, n - 1);
  }

  c_.assign(static_cast<size_t>(n + 1), 0.0);
  if (n == 2) {
    at(c_, 1) = at(r, 0) / at(d, 0);
  } else {
    // Tridiagonal solve. With ascending support values every row is
    // strictly diagonally dominant, so no pivot is zero.
    for (int j = 1; j <= n - 2; ++j) {
      at(l, j) = at(l, j) / at(d, j - 1);
      at(d, j) -= at(l, j) * at(u, j - 1);
      at(r, j) -= at(l, j) * at(r, j - 1);
    }
    at(r, n - 2) /= at(d, n - 2);
    for (int j = n - 3; j >= 0; --j) at(r, j) = (at(r, j) - at(u, j) * at(r, j + 1)) / at(d, j);
    for (int j = 0; j <= n - 2; ++j) at(c_, j + 1) = at(r, j);
  }

  if (n == 2) {
    at(c_, 0) = at(c_, 1);
    at(c_, 2) = at(c_, 1);
  } else {
    at(c_, 0) = (at(c_, 1) - at(c_, 2)) * at(h, 0) / at(h, 1) + at(c_, 1);
    at(c_, n) = (at(c_, n - 1) - at(c_, n - 2)) * at(h, n - 1) / at(h, n - 2) + at(c_, n - 1);
  }

  b_.resize(static_cast<size_t>(n));
  d_.resize(static_cast<size_t>(n));
  for (int k = 0; k < n; ++k) {
    at(b_, k) = (at(y, k + 1) - at(y, k)) / at(h, k) - (2.0 * at(c_, k) + at(c_, k + 1)) * at(h, k) / 3.0;
    at(d_, k) = (at(c_, k + 1) - at(c_, k)) / (3.0 * at(h, k));
  }

  // Extreme spacings (a step of 1e-300 beside one of 1e300) can overflow;
  // such a curve must not produce targets.
  for (const auto* v : {&b_, &c_, &d_}) {
    for (double c : *v) {
      if (!std::isfinite(c)) {
        throw std::invalid_argument("the points give no finite curve (spacing too uneven)");
      }
    }
  }
}

bool T_PolySpline::Evaluate(double x, double& y) const {
  if (n_ <= 1 || b_.empty()) return false;
  if (!std::isfinite(x)) return false;
  if (x < x_.front() || x > x_.back()) return false;
  // Bisection: x_[lo] <= x, and x < x_[hi] unless x is the last point, which
  // belongs to the last interval. At most log2(n) + 1 steps.
  int lo = 0;
  int hi = n_;
  while (hi - lo > 1) {
    const int mid = lo + (hi - lo) / 2;
    if (x < x_[static_cast<size_t>(mid)]) {
      hi = mid;
    } else {
      lo = mid;
    }
  }
  const size_t k = static_cast<size_t>(lo);
  const double t = x - x_[k];
  const double v = a_[k] + t * (b_[k] + t * (c_[k] + t * d_[k]));
  if (!std::isfinite(v)) return false;
  y = v;
  return true;
}

}  // namespace ortax
