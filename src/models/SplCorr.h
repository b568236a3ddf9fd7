// Per-axis position correction: for each axis X, Y, Z, A a spline from the
// user value to the corrected value (Forward) and one back (Inverse), both
// through the measured points of a correction file:
//
//   [CorrTblX]
//   Count=4
//   1=0 0
//   2=10 10.1
//   3=20 20.1
//   4=30 30
//
// Key k holds the user value v and the corrected value w of point k ("." or
// "," as decimal separator). A missing section, a Count of 0 or below, or
// fewer than three points mean no correction for that axis.
#pragma once

#include <array>
#include <memory>
#include <string>
#include <vector>

#include "models/CorrectionError.h"
#include "models/PolySpline.h"

namespace ortax {

class TSplCorr {
 public:
  // Loads the correction file. Raises ECorrectionError (naming the file and
  // what is wrong) when the file is missing or unreadable, a Count or point
  // is not a number, a point up to Count is missing, or (with three points
  // or more) the user values or the corrected values do not strictly ascend.
  explicit TSplCorr(const std::string& fileName);
  // No correction on any axis; axes are added with SetAxisPoints.
  TSplCorr();

  // Sets the points (v = X, w = Y) of axis 1 .. 4; fewer than three points
  // remove the axis's correction. Raises std::invalid_argument for another
  // axis, or for three points or more that do not strictly ascend in both
  // values; the axis is then unchanged.
  void SetAxisPoints(int axis, const std::vector<TSplinePoint>& points);

  // User value -> corrected value. 0 for an axis outside 1 .. 4; x itself
  // when the axis has no correction or x lies outside its table.
  double Forward(int axis, double x) const;
  // Corrected value -> user value, through the spline of the swapped points;
  // same rules as Forward.
  double Inverse(int axis, double x) const;

  // Whether axis 1 .. 4 has a correction.
  bool HasCorrection(int axis) const;
  // The points axis 1 .. 4 was built from (empty for other axes).
  const std::vector<TSplinePoint>& Points(int axis) const;
  const std::string& FileName() const { return fileName_; }

 private:
  struct TAxisCorr {
    std::vector<TSplinePoint> points;
    std::unique_ptr<T_PolySpline> forward;
    std::unique_ptr<T_PolySpline> inverse;
  };
  static void BuildAxis(const std::vector<TSplinePoint>& points, TAxisCorr& out);

  std::string fileName_;
  std::array<TAxisCorr, 4> axes_;
};

}  // namespace ortax
