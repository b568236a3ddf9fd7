// The low-cost controller with the keyword protocol: the main command set,
// reported as controller kind 4, without an encoder position mode.
#pragma once

#include "models/st_VantikIPR.h"

namespace ortax {

class Tst_FerroIpr : public Tst_VantikIPR {
 public:
  explicit Tst_FerroIpr(TVantikControl* owner = nullptr);
  // The controller has no encoder position mode: false, nothing is asked.
  bool GetEncoderPosition() override { return false; }
};

}  // namespace ortax
