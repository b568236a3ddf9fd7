#include "models/st_Demo.h"

#include <cmath>

namespace ortax {

namespace {
// A value that is not a number would stay in the simulated position for
// good; such a coordinate is left as it was.
void Put(double& to, double value) {
  if (std::isfinite(value)) to = value;
}
}  // namespace

Tst_Demo::Tst_Demo(TVantikControl* owner) : Tst_ger(owner) {
  ControlKind = 2;
  SimPos = {0.0, 0.0, 0.0, 0.0};
}

void Tst_Demo::SetPos(const TAxisVector& p) {
  for (size_t i = 0; i < 4; ++i) Put(SimPos[i], p[i]);
}

TAxisVector Tst_Demo::GetPos() { return SimPos; }

void Tst_Demo::MoveAbs(const TAxisVector& target, bool) {
  for (size_t i = 0; i < 4; ++i) Put(SimPos[i], target[i]);
}

void Tst_Demo::MoveRel(const TAxisVector& delta, bool) {
  for (size_t i = 0; i < 4; ++i) Put(SimPos[i], SimPos[i] + delta[i]);
}

void Tst_Demo::MoveAbsMasked(const TAxisVector& target, bool, const TAxisFlags& axes) {
  for (size_t i = 0; i < 4; ++i) {
    if (axes[i] != 0) Put(SimPos[i], target[i]);
  }
}

void Tst_Demo::MoveRelMasked(const TAxisVector& delta, bool, const TAxisFlags& axes) {
  for (size_t i = 0; i < 4; ++i) {
    if (axes[i] != 0) Put(SimPos[i], SimPos[i] + delta[i]);
  }
}

double Tst_Demo::GetPosSingleAxis(int32_t axis) {
  if (axis < 1 || axis > 4) return 0.0;
  return SimPos[static_cast<size_t>(axis - 1)];
}

}  // namespace ortax
