// The emulated controller's motion: moves, calibration and range
// measurement on the motion clock, positions and counters, and the status
// lines that motions produce.
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"

#include <algorithm>
#include <cctype>
#include <cmath>

namespace ortax::emu {

// ---------------------------------------------------------------------------
// Status lines

char EmuController::AxisLetter(int axis) const {
  if (axis >= axes_) return '-';
  const auto& a = axis_[static_cast<std::size_t>(axis)];
  if (a.fault) return a.fault;
  if (a.moving) return 'M';
  return a.ref;
}

std::string EmuController::StatusLine() const {
  std::string s;
  for (int i = 0; i < 4; ++i) s += AxisLetter(i);
  s += '.';
  return s;
}

void EmuController::EmitStatus(std::vector<std::string>& out) {
  out.push_back(StatusLine());
  for (auto& a : axis_) a.fault = 0;
}

int EmuController::CmdAutoStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(autostatus_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 3) return kErrRange;
  autostatus_ = static_cast<int>(*v);
  return 0;
}

int EmuController::CmdStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = estop_ ? "ERR 27" : "OK";
  return 0;
}

int EmuController::CmdStatusAxis(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = StatusLine();
  return 0;
}

// Four groups of four characters: calibrated ("A"), range measured ("D"),
// lower and upper limit switch ("1" pressed, "0" free); "-" for missing axes.
int EmuController::CmdStatusLimit(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  std::string cal, rm, lo, hi;
  for (int i = 0; i < 4; ++i) {
    const bool present = i < axes_;
    const auto& a = axis_[static_cast<std::size_t>(i)];
    cal += !present ? '-' : a.calibrated ? 'A' : '-';
    rm += !present ? '-' : a.measured ? 'D' : '-';
    const char hit = a.moving ? 0 : a.limitHit;
    lo += !present ? '-' : hit == 'l' ? '1' : '0';
    hi += !present ? '-' : hit == 'u' ? '1' : '0';
  }
  r = cal + rm + lo + hi;
  return 0;
}

// ---------------------------------------------------------------------------
// Timed motion

// Where an axis is: on its way from start to target, in proportion to the
// time gone.
double EmuController::PosAt(const AxisState& a, Clock::time_point now) const {
  if (!a.moving) return a.pos;
  if (now >= a.endTime) return a.target;
  if (now <= a.startTime) return a.start;
  const double f = std::chrono::duration<double>(now - a.startTime).count() /
                   std::chrono::duration<double>(a.endTime - a.startTime).count();
  // On the way the controller counts in tenths of a thousandth.
  return std::round((a.start + (a.target - a.start) * f) * 1e4) / 1e4;
}

void EmuController::StartMotion(int axis, double target, Clock::duration d, AxisState::Run run,
                                Clock::time_point now) {
  auto& a = axis_[static_cast<std::size_t>(axis)];
  a.pos = PosAt(a, now);
  a.start = a.pos;
  a.target = target;
  a.moving = true;
  a.run = run;
  a.fault = 0;
  a.endFault = 0;
  a.limitHit = 0;
  a.startTime = now;
  a.endTime = now + d;
  if (run != AxisState::Run::Move && a.calFailArmed) {
    a.calFailArmed = false;
    a.endFault = 'E';
  }
  motionStatusPending_ = true;
}

bool EmuController::AnyCalibrating() const {
  for (int i = 0; i < axes_; ++i) {
    const auto& a = axis_[static_cast<std::size_t>(i)];
    if (a.moving && a.run != AxisState::Run::Move) return true;
  }
  return false;
}

double EmuController::EffectiveSpeed() {
  double v = config_.speed;
  if (params_["pot"].values[0] != 0.0) v = v * poti_ / 100.0;
  return v;
}

// A motion has reached its end (or was stopped there): the axis takes its
// final position and the state the motion leaves behind.
void EmuController::EndMotion(AxisState& a, std::size_t i) {
  a.pos = a.encoder = a.target;
  a.moving = false;
  auto& lim = params_["lim"].values;
  const bool setLimit = params_["nosetlimit"].values[i] == 0.0;
  if (a.run != AxisState::Run::Move) calStatusPending_ = true;
  if (a.endFault == 'S') {
    a.fault = 'S';
    error_ = 12;
    Fail(12, static_cast<int>(i));
  } else if (a.endFault == 'E') {
    a.fault = 'E';
    error_ = 14;
    Fail(14, static_cast<int>(i));
    if (a.run == AxisState::Run::Cal) a.calibrated = false;
    else a.measured = false;
  } else if (a.run == AxisState::Run::Cal) {
    a.calibrated = true;
    a.ref = 'A';
    if (setLimit) lim[2 * i] = 0.0;
  } else if (a.run == AxisState::Run::Rm) {
    a.measured = true;
    a.ref = 'D';
    if (setLimit) {
      lim[2 * i] = 0.0;
      lim[2 * i + 1] = config_.travel;
    }
  }
  a.endFault = 0;
  a.run = AxisState::Run::Move;
}

void EmuController::Advance(Clock::time_point now, std::vector<std::string>& out) {
  bool ended = false;
  bool anyMoving = false;
  for (std::size_t i = 0; i < 4; ++i) {
    auto& a = axis_[i];
    if (!a.moving) continue;
    if (a.endTime <= now) {
      EndMotion(a, i);
      ended = true;
    } else {
      anyMoving = true;
    }
  }
  if ((ended || motionStatusPending_) && !anyMoving) {
    motionStatusPending_ = false;
    if (uReplyPending_) {
      uReplyPending_ = false;
      EmitStatus(out);
    } else if (!config_.uProtocol && (autostatus_ != 0 || calStatusPending_ || config_.statusAlways)) {
      EmitStatus(out);
    }
    calStatusPending_ = false;
  }
}

void EmuController::FinishMotion(std::vector<std::string>& out, bool forceStatus) {
  if (forceStatus) motionStatusPending_ = true;
  Advance(Clock::now(), out);
}

std::optional<Clock::time_point> EmuController::NextEvent() const {
  std::optional<Clock::time_point> next;
  for (const auto& a : axis_) {
    if (a.moving && (!next || a.endTime < *next)) next = a.endTime;
  }
  return next;
}

bool EmuController::ArmLimitFault(int axis) {
  if (axis < 0 || axis >= axes_) return false;
  axis_[static_cast<std::size_t>(axis)].limitArmed = true;
  return true;
}

bool EmuController::ArmCalibrationFault(int axis) {
  if (axis < 0 || axis >= axes_) return false;
  axis_[static_cast<std::size_t>(axis)].calFailArmed = true;
  return true;
}

// ---------------------------------------------------------------------------
// Moves and positions

// "!moa v1 .. vn" / "!moa l v", and the same for "!mor". The axes named
// travel together: the move lasts its longest distance divided by the
// speed. A move is refused, with the axis letter in the status line and
// the error number, when the joystick is on ("J", 11), the emergency stop
// is pressed ("F", 27), the power stage is off ("F", 29), a calibration
// runs ("F", 17) or the target lies outside the travel limits of an axis
// whose limit control is on ("F", 32). Relative targets count from where
// the axis is now.
int EmuController::CmdMove(bool relative, const Args& args, std::vector<std::string>& out) {
  std::array<std::optional<double>, 4> targets{};
  if (!args.empty() && args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    auto v = ParseDouble(args[1]);
    if (!v) return kErrRange;
    targets[static_cast<std::size_t>(axis)] = *v;
  } else {
    if (args.empty() || args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
    for (std::size_t i = 0; i < args.size(); ++i) {
      // "*" leaves the axis where it is: one line moves a subset of axes.
      if (args[i] == "*") continue;
      auto v = ParseDouble(args[i]);
      if (!v) return kErrRange;
      targets[i] = *v;
    }
  }
  const auto now = Clock::now();
  const auto& lim = params_["lim"].values;
  const auto& limctr = params_["limctr"].values;
  const auto& active = params_["axis"].values;
  const bool calibrating = AnyCalibrating();
  int err = 0;
  std::array<std::optional<double>, 4> abs{};
  double longest = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!targets[i] || active[i] == 0.0) continue;
    const double from = PosAt(axis_[i], now);
    const double t = relative ? from + *targets[i] : *targets[i];
    if (!std::isfinite(t)) return kErrRange;
    char refused = 0;
    if (joystick_ != 0 || joyManual_) {
      refused = 'J';
      err = kErrJoystick;
    } else if (estop_) {
      refused = 'F';
      err = kErrEmergencyStop;
    } else if (calibrating) {
      refused = 'F';
      err = kErrAxisBusy;
    } else if (axis_[i].pa != 1) {
      refused = 'F';
      err = kErrPowerOff;
    } else if (limctr[i] != 0.0 && (t < lim[2 * i] || t > lim[2 * i + 1])) {
      refused = 'F';
      err = kErrOutsideRange;
    }
    if (refused) axis_[i].fault = refused;
    abs[i] = t;
    longest = std::max(longest, std::fabs(t - from));
  }
  if (err == 0) {
    const double speed = EffectiveSpeed();
    const double seconds = speed > 0.0 ? longest / speed : 0.0;
    const auto d = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (std::size_t i = 0; i < 4; ++i) {
      if (!abs[i]) continue;
      auto& a = axis_[i];
      const bool hitsLimit = a.limitArmed && *abs[i] != PosAt(a, now);
      if (*abs[i] == PosAt(a, now) && !a.moving) {
        a.fault = 0;  // already there: the axis does not move
        continue;
      }
      if (!hitsLimit) {
        StartMotion(static_cast<int>(i), *abs[i], d, AxisState::Run::Move, now);
        continue;
      }
      // The axis runs onto a limit switch halfway and stops there.
      const double from = PosAt(a, now);
      StartMotion(static_cast<int>(i), from + (*abs[i] - from) / 2.0, d / 2, AxisState::Run::Move, now);
      a.limitArmed = false;
      a.endFault = 'S';
      a.limitHit = *abs[i] < from ? 'l' : 'u';
    }
  } else {
    error_ = err;
  }
  FinishMotion(out, true);
  return 0;
}

int EmuController::CmdMoa(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdMove(false, a, out);
}

int EmuController::CmdMor(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdMove(true, a, out);
}

int EmuController::CmdPos(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (args.empty()) {
      for (int i = 0; i < axes_; ++i) {
        if (i) r += ' ';
        r += FormatNumber(PosNow(i));
      }
      return 0;
    }
    int axis = 0;
    if (args.size() != 1) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    r = FormatNumber(PosNow(axis));
    return 0;
  }
  if (!args.empty() && args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    auto v = ParseDouble(args[1]);
    if (!v) return kErrRange;
    axis_[static_cast<std::size_t>(axis)].pos = *v;
    return 0;
  }
  if (args.empty() || args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
  std::array<double, 4> next{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = ParseDouble(args[i]);
    if (!v) return kErrRange;
    next[i] = *v;
  }
  for (std::size_t i = 0; i < args.size(); ++i) axis_[i].pos = next[i];
  return 0;
}

int EmuController::CmdClearPos(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  axis_[static_cast<std::size_t>(axis)].pos = 0.0;
  return 0;
}

int EmuController::CmdHwCount(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q || !args.empty()) return q ? kErrParamCount : kErrUnknown;
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    const auto& a = axis_[static_cast<std::size_t>(i)];
    r += FormatNumber(a.moving ? PosNow(i) : a.encoder);
  }
  return 0;
}

int EmuController::CmdClearHwCount(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  axis_[static_cast<std::size_t>(axis)].encoder = 0.0;
  return 0;
}

// Position source: one switch for all axes, or one flag per axis.
int EmuController::CmdEncPos(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = encPos_ ? "1" : "0";
    return 0;
  }
  if (args.empty() || args.size() > 4) return kErrParamCount;
  bool any = false;
  for (auto w : args) {
    auto v = ParseInt(w);
    if (!v || (*v != 0 && *v != 1)) return kErrRange;
    any = any || *v == 1;
  }
  encPos_ = any;
  return 0;
}

// Input-triggered move: the emulated input fires at once.
int EmuController::CmdItm(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(itm_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 99) return kErrRange;
  itm_ = static_cast<int>(*v);
  if (itm_ != 0) FinishMotion(out, true);
  return 0;
}

// Stored move sequences: none are stored, the sequence ends at once.
int EmuController::CmdMss(bool q, const Args& args, std::string&, std::vector<std::string>& out) {
  if (q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  if (!ParseInt(args[0])) return kErrRange;
  FinishMotion(out, true);
  return 0;
}

// ---------------------------------------------------------------------------
// Calibration and range measurement

// "!cal" / "!rm" (all active axes) and "!cal l" / "!rm l" (one axis). The
// axes run to their zero switch (calibration, position 0 there) or to their
// end switch (range measurement, position = travel range) within the
// calibration time, then the controller sends a status line in which the
// axes done carry "A" (calibrated) or "D" (range measured), whatever the
// autostatus mode. Unless "!nosetlimit" is set for an axis, its travel
// limits become 0 .. travel range. Refused like moves (see CmdMove).
int EmuController::CmdCalibration(bool measure, const Args& args, std::vector<std::string>& out) {
  std::array<bool, 4> sel{};
  const auto& active = params_["axis"].values;
  if (args.empty()) {
    for (int i = 0; i < axes_; ++i) sel[static_cast<std::size_t>(i)] = active[static_cast<std::size_t>(i)] != 0.0;
  } else {
    int axis = 0;
    if (args.size() != 1) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    sel[static_cast<std::size_t>(axis)] = true;
  }
  const auto now = Clock::now();
  const bool busy = AnyCalibrating();
  int err = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!sel[i]) continue;
    char refused = 0;
    if (joystick_ != 0 || joyManual_) {
      refused = 'J';
      err = kErrJoystick;
    } else if (estop_) {
      refused = 'F';
      err = kErrEmergencyStop;
    } else if (busy || axis_[i].moving) {
      refused = 'F';
      err = kErrAxisBusy;
    } else if (axis_[i].pa != 1) {
      refused = 'F';
      err = kErrPowerOff;
    }
    if (refused) axis_[i].fault = refused;
  }
  if (err != 0) {
    error_ = err;
    EmitStatus(out);
    return 0;
  }
  const auto d = std::chrono::milliseconds(std::max(0, config_.calTimeMs));
  for (std::size_t i = 0; i < 4; ++i) {
    if (!sel[i]) continue;
    StartMotion(static_cast<int>(i), measure ? config_.travel : 0.0, d,
                measure ? AxisState::Run::Rm : AxisState::Run::Cal, now);
  }
  calStatusPending_ = true;
  FinishMotion(out, true);
  return 0;
}

int EmuController::CmdCal(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdCalibration(false, a, out);
}

int EmuController::CmdRm(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdCalibration(true, a, out);
}

}  // namespace ortax::emu
