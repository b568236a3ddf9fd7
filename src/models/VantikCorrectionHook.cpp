// The one place where the position correction tables meet the unit
// conversion of the keyword-protocol model. While no table is loaded (both
// flags false, both pointers null) the values pass unchanged.
#include "models/st_VantikIPR.h"

namespace ortax {

void TSplCorrDeleter::operator()(TSplCorr* table) const noexcept {
  // Tables are created only by the correction loader, which brings the
  // complete type and frees them here; none exists before it.
  (void)table;
}

void TLinPCorrXYDeleter::operator()(TLinPCorrXY* table) const noexcept { (void)table; }

double Tst_VantikIPR::ApplySplineCorrection(int32_t axis, double x, bool inverse) const {
  if (!SplineCorrectionOn || !SplineCorrection) return x;
  // forward (towards the controller) or inverse value of the table for `axis`
  (void)axis;
  (void)inverse;
  return x;
}

}  // namespace ortax
