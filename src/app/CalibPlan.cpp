/*
 * Turns the four per-step axis masks of a calibration record into a run order, runs that order
 * through the controller API, and afterwards sets the controller modes back from the axis
 * parameter blocks. CalibPlanOf builds on MakeCalibPlan, RunCalibration consumes the plan, and
 * RestoreControllerModes belongs after a run.
 */
#include "app/CalibPlan.h"

#include "link/VantikGer.h"

namespace ortax {

TCalibPlan MakeCalibPlan(const std::array<int32_t, 4>& masks) {
  TCalibPlan plan;
  for (size_t i = 0; i < masks.size(); ++i) {
    // Step numbers come from the array position, so skipped steps leave gaps: masks {0,3,0,4} give
    // steps {2,3} and {4,4}.
    if (masks[i] > 0) plan.push_back({static_cast<int32_t>(i) + 1, masks[i]});
  }
  return plan;
}

TCalibPlan CalibPlanOf(const TCalibPars& pars, bool range) {
  const int32_t* steps = range ? pars.RMStep : pars.CalibStep;
  return MakeCalibPlan({steps[0], steps[1], steps[2], steps[3]});
}

int32_t PlanMask(const TCalibPlan& plan) {
  int32_t mask = 0;
  for (const auto& step : plan) mask |= step.Mask;
  return mask;
}

TCalibRunResult RunCalibration(TVantikGer& api, const TCalibPlan& plan, bool range) {
  TCalibRunResult r;
  for (const auto& step : plan) {
    const int32_t code = range ? api.RMeasureEx(step.Mask) : api.CalibrateEx(step.Mask);
    if (code != 0) {
      r.Result = code;
      r.FailedStep = step.Number;
      r.FailedMask = step.Mask;
      break;
    }
  }
  return r;
}

int32_t RestoreControllerModes(TVantikGer& api) {
  int32_t encoders = 0;
  if (const int32_t code = api.GetEncoderMask(encoders); code != 0) return code;
  TControlPars pars{};
  api.GetControlPars(pars);
  TAxisIntVector modes{};
  for (size_t i = 0; i < modes.size(); ++i) {
    // Bit i of the encoder mask selects axis i. With encoders 0b101, only axes 0 and 2 take their
    // ControllerMode; the others keep the zero from value-initialisation.
    if ((encoders >> i) & 1) modes[i] = pars.Axis[i].ControllerMode;
  }
  return api.SetController(modes);
}

}  // namespace ortax
