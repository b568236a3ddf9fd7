// The order of a calibration or range measurement: up to four steps, each
// with the mask of the axes that run together (bit 0 = X). Steps run one
// after another; a step whose mask is not above 0 is left out.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "models/ControlPars.h"

namespace ortax {

class TVantikGer;

struct TCalibStep {
  int32_t Number = 0;  // 1..4: the step of the sequence settings
  int32_t Mask = 0;    // axes of this step
  bool operator==(const TCalibStep&) const = default;
};

using TCalibPlan = std::vector<TCalibStep>;

// Steps 1..4 from their masks, in this order, without those not above 0.
TCalibPlan MakeCalibPlan(const std::array<int32_t, 4>& masks);
// The calibration steps (CalibStep) or, for `range`, the range-measure
// steps (RMStep) of the record.
TCalibPlan CalibPlanOf(const TCalibPars& pars, bool range);
// All axes the plan touches.
int32_t PlanMask(const TCalibPlan& plan);

struct TCalibRunResult {
  int32_t Result = 0;      // 0, or the code of the step that failed
  int32_t FailedStep = 0;  // number of that step, 0 when all ran
  int32_t FailedMask = 0;  // its axis mask
  bool Ok() const { return Result == 0; }
};

// Runs the steps through CalibrateEx (or RMeasureEx for `range`), one
// after another, and stops at the first one that does not return 0.
TCalibRunResult RunCalibration(TVantikGer& api, const TCalibPlan& plan, bool range);

// After a calibration: every axis with an encoder (GetEncoderMask) gets the
// controller mode of its parameter block, every other axis 0, through
// SetController. Returns the first non-zero code; when the encoder mask
// cannot be read nothing is set.
int32_t RestoreControllerModes(TVantikGer& api);

}  // namespace ortax
