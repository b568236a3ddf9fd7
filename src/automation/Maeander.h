// Meander raster scans of the "Mäander" page, without a window or a
// thread: the scan's parameters, the stepper that says which point comes
// next and which commands reach it, the soft-limit check before a start,
// and the ".mdr" file.
//
// The raster has the points (Ix, Iy), Ix in 0..CountX along the fast axis
// and Iy in 0..CountY along the slow one, starting at the current position
// (0, 0). The fast axis is X, or Y with SwapXY. "Standard" runs as a
// serpentine; "unidirectional" runs every row in the same direction and
// approaches each row start from the same side, so that the backlash of
// the drive does not shift a row.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "models/VantikTypes.h"

namespace ortax {

class TVantikGer;

struct TMaeanderPars {
  int32_t CountX = 5;
  int32_t CountY = 5;
  double LenX = 0.0;
  double LenY = 0.0;
  bool SwapXY = false;
  bool AbsPos = false;  // absolute targets (and the joystick while paused)
  bool MCmd = false;    // steps along a row as "m" commands of a preset distance
  bool UniDir = false;
  double PosB = 0.0;    // backlash approach distance of the unidirectional scan
  bool MoveBack = false;
};

// One command of a step.
struct TMaeOp {
  enum TKind { MoveAbs, MoveRelSingleAxis, SetDistance, MoveRelShort } Kind = MoveAbs;
  TAxisVector Vec{};  // MoveAbs target, SetDistance distances
  int32_t Axis = 0;   // MoveRelSingleAxis: 1..4
  double Value = 0.0;
  bool operator==(const TMaeOp&) const = default;
};

struct TMaeStep {
  bool Ended = false;  // no further point that way: the scan ends without a move
  int32_t Ix = 0;
  int32_t Iy = 0;
  TAxisVector Target{};
  std::vector<TMaeOp> Ops;
};

class TMaeanderStepper {
 public:
  TMaeanderStepper(const TMaeanderPars& pars, const TAxisVector& start);

  // The next point, or (Back) the previous one, and the commands that
  // reach it from the current point. An ended step leaves the point as it
  // was.
  TMaeStep Forward();
  TMaeStep Back();

  int32_t Ix() const { return ix_; }
  int32_t Iy() const { return iy_; }
  bool AtStart() const { return ix_ == 0 && iy_ == 0; }
  TAxisVector TargetOf(int32_t ix, int32_t iy) const;
  int32_t FastAxis() const { return pars_.SwapXY ? 2 : 1; }
  int32_t SlowAxis() const { return pars_.SwapXY ? 1 : 2; }

 private:
  TMaeStep Step(bool back);
  void FastStep(TMaeStep& s, int32_t d);
  TMaeanderPars pars_;
  TAxisVector start_;
  int32_t ix_ = 0;
  int32_t iy_ = 0;
  int32_t distanceSign_ = 0;     // direction of the distance the controller holds (m commands)
  bool shortStepArmed_ = false;  // unidirectional m commands: set the distance again
};

// The soft limits of one axis as the controller reports them.
struct TAxisLimits {
  bool Active = false;
  double Min = 0.0;
  double Max = 0.0;
};

// A side of the travel range the scan would leave.
struct TMaeLimitViolation {
  int32_t Axis = 1;       // 1 X, 2 Y
  bool Above = false;     // beyond the maximum (else below the minimum)
  double Value = 0.0;
  double Min = 0.0;
  double Max = 0.0;
};
// The far corner of the raster, and for the unidirectional scan the
// backlash pre-position of a row start, against the X and Y limits.
std::vector<TMaeLimitViolation> MaeanderLimitViolations(const TMaeanderPars& pars, const TAxisVector& start,
                                                        const std::array<TAxisLimits, 2>& limits);
// The lines of the error box: " X- (value) [min .. max]" after the
// prefix of its case.
std::string MaeanderLimitText(const std::vector<TMaeLimitViolation>& violations);
// The X and Y limits read from the controller (an axis without active
// limits stays inactive); false when a read failed.
bool ReadMaeanderLimits(TVantikGer& api, std::array<TAxisLimits, 2>& limits);

// The ".mdr" file: section "Maeander" with CntX, CntY, LenX and LenY (in
// 1/10000 of the length), Pause (the pause choice), Time (ms) and TurnDir.
struct TMaeanderFile {
  int32_t CountX = 5;
  int32_t CountY = 5;
  double LenX = 0.0;
  double LenY = 0.0;
  bool Pause = true;
  double PauseSeconds = 0.0;
  bool SwapXY = false;
};
// False with `error` when the file cannot be read or holds values outside
// the page's ranges; `file` is left as it was then.
bool LoadMaeanderFile(const std::string& fileName, TMaeanderFile& file, std::string& error);
bool SaveMaeanderFile(const std::string& fileName, const TMaeanderFile& file, std::string& error);

}  // namespace ortax
