// Correction of the X/Y plane: a grid of measured positions, interpolated
// bilinearly inside its cells. The file holds the grid in section
// "Options" and one line per node in section "CorrTbl":
//
//   [Options]
//   CorrectionXY=1
//   XCount=3
//   YCount=2
//   XDistance=10
//   YDistance=10
//   XOffset=0
//   YOffset=0
//   [CorrTbl]
//   0 0=0.01 -0.02
//   10 0=10.02 0.01
//   ...
//
// The key is the node's nominal position, the value where the table really
// is when it is asked to go there.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "models/CorrectionError.h"

namespace ortax {

struct TXYPoint {
  double X = 0.0;
  double Y = 0.0;
};

class TLinPCorrXY {
 public:
  // Largest grid accepted (nodes along X times nodes along Y).
  static constexpr int64_t kMaxNodes = 1000000;

  // Loads the correction file. The grid has XCount x YCount nodes, all
  // (0, 0) until a line of "CorrTbl" sets one: a line sets the node at or
  // before its nominal position (or the nearest one when it misses that only
  // by rounding), a later line for the same node wins, and a node without a
  // line stays (0, 0). A grid with fewer than 2 nodes along X or Y corrects
  // no point. Raises ECorrectionError, whose message starts with
  // "Korrekturtabelle <file> fehlerhaft !!", when the file is missing or
  // unreadable, a value is not a number, a count is negative, the grid has
  // more than kMaxNodes nodes, or a line names a node outside the grid or
  // one that a spacing of 0 cannot place.
  explicit TLinPCorrXY(const std::string& fileName);
  // A grid from values; nodes[row * xCount + column] is the corrected
  // position of node (column, row). Raises std::invalid_argument for a
  // negative count, too many nodes, a spacing or offset that is not a
  // finite number, a node count that does not match, or a node that is not
  // finite.
  TLinPCorrXY(int32_t xCount, int32_t yCount, double xDistance, double yDistance, double xOffset,
              double yOffset, std::vector<TXYPoint> nodes);

  // Replaces (x, y) by its corrected position and returns true when the
  // point lies in a cell of the grid; otherwise (outside, or not a finite
  // point) false with the point unchanged. A cell starts at nodes 0 ..
  // XCount-2 (YCount-2): a point on the last node column or row is outside.
  bool Correct(double& x, double& y) const;
  bool Correct(TXYPoint& point) const { return Correct(point.X, point.Y); }

  int32_t XCount() const { return xCount_; }
  int32_t YCount() const { return yCount_; }
  double XDistance() const { return xDistance_; }
  double YDistance() const { return yDistance_; }
  double XOffset() const { return xOffset_; }
  double YOffset() const { return yOffset_; }
  // Corrected position of node (column, row); (0, 0) outside the grid.
  TXYPoint Node(int32_t column, int32_t row) const;
  const std::string& FileName() const { return fileName_; }

 private:
  // Empty text when the grid values are usable, else what is wrong.
  static std::string CheckGrid(int32_t xCount, int32_t yCount, double xDistance, double yDistance,
                               double xOffset, double yOffset);

  std::string fileName_;
  int32_t xCount_ = 0;
  int32_t yCount_ = 0;
  double xDistance_ = 0.0;
  double yDistance_ = 0.0;
  double xOffset_ = 0.0;
  double yOffset_ = 0.0;
  std::vector<TXYPoint> grid_;  // row * xCount_ + column
};

// Where the diagnostic line of a point outside the XY grid goes ("%f %f %f
// %f %d %d": XOffset, YOffset, dx, dy, column, row). Default: standard
// error. A null function discards the lines. Safe from any thread.
void SetCorrectionDebugOutput(std::function<void(const std::string&)> output);

}  // namespace ortax
