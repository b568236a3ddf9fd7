// The simulated controller: lets the program run without any hardware. It
// works over the base transport, which sends and reads nothing. Moves change
// the simulated position at once and always succeed; the position reads
// return it. Everything else answers with the base class's harmless
// defaults (status texts report every axis at rest, calibration and range
// measurement succeed without moving anything).
#pragma once

#include "models/st_ger.h"

namespace ortax {

class Tst_Demo : public Tst_ger {
 public:
  explicit Tst_Demo(TVantikControl* owner = nullptr);

  TAxisVector SimPos{};  // the simulated position, X..A

  void SetPos(const TAxisVector& p) override;
  TAxisVector GetPos() override;
  void MoveAbs(const TAxisVector& target, bool wait) override;
  void MoveRel(const TAxisVector& delta, bool wait) override;
  // Axis-selective moves: only the axes whose flag is set change.
  void MoveAbsMasked(const TAxisVector& target, bool wait, const TAxisFlags& axes) override;
  void MoveRelMasked(const TAxisVector& delta, bool wait, const TAxisFlags& axes) override;
  // SimPos of axis 1..4, else 0.
  double GetPosSingleAxis(int32_t axis) override;
};

}  // namespace ortax
