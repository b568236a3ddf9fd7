// Axis states, power stages and confirmations of the current generation:
// "?sysstat", "!pa", "!standby", "!validconfig", "!validpar",
// "!configurated", "!configmaxaxis", "!autokomm" and "!quit".
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"

namespace ortax::emu {

// The state of an axis as "?sysstat" reports it: a fixed state from the
// control line "axisstate", else 15 (changing) while its power stage
// switches or it commutates, 1 when not configured, 9 while it calibrates,
// 5 (ready for power) while its stage is off, 8 with the joystick on, and 6
// (position control) otherwise.
int EmuController::SysStat(int axis, Clock::time_point now) const {
  const auto& a = axis_[static_cast<std::size_t>(axis)];
  if (a.stateOverride >= 0) return a.stateOverride;
  if (now < a.settledAt) return 15;
  if (!a.configured) return 1;
  if (a.moving && a.run != AxisState::Run::Move) return 9;
  if (a.pa != 1) return 5;
  if (joystick_ != 0 || joyManual_) return 8;
  return 6;
}

bool EmuController::SetAxisStateOverride(int axis, int state) {
  if (axis < 0 || axis >= axes_ || state < -1 || state > 16) return false;
  axis_[static_cast<std::size_t>(axis)].stateOverride = state;
  return true;
}

// "?kw" answers one value per axis, "?kw l" the value of one axis; numbers
// as arguments ("?validpar 1 1") count as the all-axes form.
int EmuController::PerAxisReply(const Args& args, std::string& r,
                                int (EmuController::*value)(int, Clock::time_point) const) {
  const auto now = Clock::now();
  if (args.size() == 1 && !ParseInt(args[0])) {
    int axis = 0;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    r = std::to_string((this->*value)(axis, now));
    return 0;
  }
  for (const auto& w : args) {
    if (!ParseInt(w)) return kErrParamCount;
  }
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    r += std::to_string((this->*value)(i, now));
  }
  return 0;
}

int EmuController::CmdSysStat(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() > 1) return kErrParamCount;
  return PerAxisReply(args, r, &EmuController::SysStat);
}

// Power stages, one per axis: "!pa l v", "!pa v" (every axis) or
// "!pa v1 .. vn" (fewer values than axes leave the others alone) with 1 on,
// 0 off, 2 soft off; "?pa" answers one value per axis, "?pa l" one. A stage
// that changes passes through state 15 for the settle time.
int EmuController::CmdPa(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (args.size() > 1) return kErrParamCount;
    return PerAxisReply(args, r, &EmuController::PaValue);
  }
  std::array<std::optional<int>, 4> next{};
  auto value = [](std::string_view w) -> std::optional<int> {
    auto v = ParseInt(w);
    if (!v || *v < 0 || *v > 2) return std::nullopt;
    return static_cast<int>(*v);
  };
  if (!args.empty() && !ParseInt(args[0])) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    next[static_cast<std::size_t>(axis)] = value(args[1]);
    if (!next[static_cast<std::size_t>(axis)]) return kErrRange;
  } else {
    if (args.empty() || args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
    for (std::size_t i = 0; i < args.size(); ++i) {
      next[i] = value(args[i]);
      if (!next[i]) return kErrRange;
    }
    // One value alone ("!pa b", the switch form) is for every axis.
    if (args.size() == 1) {
      for (std::size_t i = 1; i < static_cast<std::size_t>(axes_); ++i) next[i] = next[0];
    }
  }
  const auto now = Clock::now();
  for (std::size_t i = 0; i < 4; ++i) {
    if (!next[i] || *next[i] == axis_[i].pa) continue;
    axis_[i].pa = *next[i];
    axis_[i].settledAt = now + std::chrono::milliseconds(config_.settleMs);
  }
  return 0;
}

// "!standby 1" switches every power stage off, "!standby 0" on.
int EmuController::CmdStandby(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    bool allOff = true;
    for (int i = 0; i < axes_; ++i) allOff = allOff && axis_[static_cast<std::size_t>(i)].pa != 1;
    r = allOff ? "1" : "0";
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || (*v != 0 && *v != 1)) return kErrRange;
  Args all(static_cast<std::size_t>(axes_), *v == 1 ? "0" : "1");
  return CmdPa(false, all, r, out);
}

// "!validconfig" takes the configuration over; "?validconfig" answers "0"
// until that is done (the confirmation time), then "1".
int EmuController::CmdValidConfig(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!args.empty()) return kErrParamCount;
  const auto now = Clock::now();
  if (q) {
    r = now >= validConfigAt_ ? "1" : "0";
    return 0;
  }
  validConfigAt_ = now + std::chrono::milliseconds(config_.validDelayMs);
  return 0;
}

// "!validpar l [v]" takes the parameters of one axis over, "!validpar" (or
// "!validpar 1 1 ..", one flag per axis) those of all (flagged) axes;
// "?validpar l" answers "0" until done, then "1"; "?validpar" one flag per
// axis.
int EmuController::CmdValidPar(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) return PerAxisReply(args, r, &EmuController::ValidParValue);
  const auto at = Clock::now() + std::chrono::milliseconds(config_.validDelayMs);
  if (!args.empty() && !ParseInt(args[0])) {
    int axis = 0;
    if (args.size() > 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    if (args.size() == 2 && !ParseInt(args[1])) return kErrRange;
    axis_[static_cast<std::size_t>(axis)].validAt = at;
    return 0;
  }
  if (args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
  for (std::size_t i = 0; i < static_cast<std::size_t>(axes_); ++i) {
    const bool flagged = i >= args.size() || ParseInt(args[i]) != 0;
    if (i < args.size() && !ParseInt(args[i])) return kErrRange;
    if (flagged) axis_[i].validAt = at;
  }
  return 0;
}

// "!configurated l b" / "?configurated l": whether the axis is configured.
int EmuController::CmdConfigurated(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (args.empty()) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  auto& a = axis_[static_cast<std::size_t>(axis)];
  if (q) {
    if (args.size() != 1) return kErrParamCount;
    r = a.configured ? "1" : "0";
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  auto v = ParseInt(args[1]);
  if (!v || (*v != 0 && *v != 1)) return kErrRange;
  a.configured = *v == 1;
  return 0;
}

// The number of configured axes, 1 up to the axes the controller has.
int EmuController::CmdConfigMaxAxis(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(configMaxAxis_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 1 || *v > axes_) return kErrRange;
  configMaxAxis_ = static_cast<int>(*v);
  return 0;
}

// "!autokomm l" commutates the axis (state 15 for the settle time);
// "?autokomm l" answers "1" once it is done.
int EmuController::CmdAutoKomm(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  auto& a = axis_[static_cast<std::size_t>(axis)];
  const auto now = Clock::now();
  if (q) {
    r = now >= a.settledAt ? "1" : "0";
    return 0;
  }
  a.settledAt = now + std::chrono::milliseconds(config_.settleMs);
  return 0;
}

// "!quit" acknowledges the error states 10 to 12 of the axes.
int EmuController::CmdQuit(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  for (auto& a : axis_) {
    if (a.stateOverride >= 10 && a.stateOverride <= 12) a.stateOverride = -1;
  }
  return 0;
}

}  // namespace ortax::emu
