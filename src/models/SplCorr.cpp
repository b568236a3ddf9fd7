/*
 * Builds two splines per axis from measured point pairs: one from the user value to the corrected
 * value, and one back over the same pairs swapped. The file constructor reads sections CorrTblX to
 * CorrTblA and hands points 1 to Count to BuildAxis, and SetAxisPoints calls BuildAxis directly.
 * Public methods map axis 1..4 onto index 0..3.
 */
#include "models/SplCorr.h"

#include <cmath>
#include <stdexcept>
#include <string_view>

#include "models/CorrectionFile.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

const std::vector<TSplinePoint> kNoPoints;

// Swapping v and w lets the inverse be an ordinary spline whose X is the corrected value.
std::vector<TSplinePoint> Swapped(const std::vector<TSplinePoint>& points) {
  std::vector<TSplinePoint> out;
  out.reserve(points.size());
  for (const TSplinePoint& p : points) out.push_back({p.Y, p.X});
  return out;
}

}  // namespace

TSplCorr::TSplCorr() = default;

TSplCorr::TSplCorr(const std::string& fileName) : fileName_(fileName) {
  const std::unique_ptr<TMyIniFile> file = OpenCorrectionFile(fileName);
  TMyIniFile& ini = *file;
  static const char* const kLetters[4] = {"X", "Y", "Z", "A"};
  for (int i = 0; i < 4; ++i) {
    const std::string section = std::string("CorrTbl") + kLetters[i];
    if (!ini.SectionExists(section)) continue;
    const std::string where = "[" + section + "] ";

    int32_t count = 0;
    const std::string countText(TrimBlanks(ini.ReadString(section, "Count", "")));
    // An empty Count leaves count at 0, so the axis is skipped. A Count that is present must be an
    // integer.
    if (!countText.empty() && !TryParseInt32(countText, count)) {
      throw ECorrectionError(fileName, where + "Count \"" + countText + "\" is not an integer");
    }
    // No points, or a Count of 0 or below: no correction for this axis.
    if (count <= 0) continue;

    std::vector<TSplinePoint> points;
    for (int32_t k = 1; k <= count; ++k) {
      const std::string key = std::to_string(k);
      // Keys are read as the decimals 1 to Count, so any keys beyond Count are ignored.
      if (!ini.ValueExists(section, key)) {
        throw ECorrectionError(fileName, where + "point " + key + " of " + countText + " is missing");
      }
      const std::string value = ini.ReadString(section, key, "");
      double v = 0.0;
      double w = 0.0;
      if (!ParseNumberPair(value, v, w)) {
        throw ECorrectionError(fileName, where + "point " + key + " \"" + value +
                                             "\" is not two finite numbers");
      }
      points.push_back({v, w});
    }
    try {
      BuildAxis(points, axes_[static_cast<size_t>(i)]);
    } catch (const std::invalid_argument& e) {
      // The reason from the spline check gets the section as a prefix, e.g. "[CorrTblY] user
      // values: ...".
      throw ECorrectionError(fileName, where + e.what());
    }
  }
}

void TSplCorr::BuildAxis(const std::vector<TSplinePoint>& points, TAxisCorr& out) {
  // The axis is built in a local and moved into out only at the end. A rejected point list
  // therefore leaves the existing axis untouched.
  TAxisCorr axis;
  axis.points = points;
  // One or two points make no curve: the axis stays uncorrected.
  if (points.size() >= 3) {
    std::string why = T_PolySpline::CheckPoints(points.data(), static_cast<int>(points.size()));
    if (!why.empty()) throw std::invalid_argument("user values: " + why);
    const std::vector<TSplinePoint> swapped = Swapped(points);
    // The swapped points are checked too, because the inverse spline takes the corrected values as
    // its X.
    why = T_PolySpline::CheckPoints(swapped.data(), static_cast<int>(swapped.size()));
    if (!why.empty()) throw std::invalid_argument("corrected values: " + why);
    axis.forward = std::make_unique<T_PolySpline>(points);
    axis.inverse = std::make_unique<T_PolySpline>(swapped);
  }
  out = std::move(axis);
}

void TSplCorr::SetAxisPoints(int axis, const std::vector<TSplinePoint>& points) {
  if (axis < 1 || axis > 4) throw std::invalid_argument("axis " + std::to_string(axis) + " is not 1 to 4");
  BuildAxis(points, axes_[static_cast<size_t>(axis - 1)]);
}

double TSplCorr::Forward(int axis, double x) const {
  if (axis < 1 || axis > 4) return 0.0;
  const TAxisCorr& a = axes_[static_cast<size_t>(axis - 1)];
  double y = 0.0;
  // A missing spline and a false result from Evaluate both return x unchanged.
  if (a.forward && a.forward->Evaluate(x, y)) return y;
  return x;
}

double TSplCorr::Inverse(int axis, double x) const {
  if (axis < 1 || axis > 4) return 0.0;
  const TAxisCorr& a = axes_[static_cast<size_t>(axis - 1)];
  double y = 0.0;
  if (a.inverse && a.inverse->Evaluate(x, y)) return y;
  return x;
}

bool TSplCorr::HasCorrection(int axis) const {
  if (axis < 1 || axis > 4) return false;
  // BuildAxis sets forward and inverse together, so checking forward is enough.
  return axes_[static_cast<size_t>(axis - 1)].forward != nullptr;
}

const std::vector<TSplinePoint>& TSplCorr::Points(int axis) const {
  if (axis < 1 || axis > 4) return kNoPoints;
  return axes_[static_cast<size_t>(axis - 1)].points;
}

}  // namespace ortax
