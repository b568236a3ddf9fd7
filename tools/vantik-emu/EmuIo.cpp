// The emulated controller's inputs and outputs: digital and analogue
// channels, switches, joystick and handwheel, and the TVR pulse outputs.
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"

#include <algorithm>
#include <cmath>
#include <cctype>

namespace ortax::emu {

// ---------------------------------------------------------------------------
// Digital inputs and outputs

void EmuController::SetDigitalInputs(std::uint16_t bits, bool extended) {
  (extended ? eDigIn_ : digIn_) = bits;
}

// "?digout" answers the 16 outputs, "?digout k" the state of output k
// ("0" or "1"); "!digout BITS" sets all 16, "!digout k 0|1" one of them.
int EmuController::DigOut(std::uint16_t& bits, bool q, const Args& args, std::string& r) {
  if (q) {
    if (args.empty()) {
      r = BitsText(bits);
      return 0;
    }
    if (args.size() != 1) return kErrParamCount;
    auto idx = ParseInt(args[0]);
    if (!idx || *idx < 0 || *idx > 15) return kErrRange;
    r = (bits >> *idx) & 1u ? "1" : "0";
    return 0;
  }
  if (args.size() == 1) {
    // All outputs at once, as "BITS" or "*BITS" (bit 0 first).
    auto b = ParseBits(args[0].rfind('*', 0) == 0 ? args[0].substr(1) : args[0]);
    if (!b) return kErrRange;
    bits = *b;
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  auto on = ParseInt(args[1]);
  if (!idx || *idx < 0 || *idx > 15 || !on || (*on != 0 && *on != 1)) return kErrRange;
  const auto mask = static_cast<std::uint16_t>(1u << *idx);
  bits = static_cast<std::uint16_t>(*on ? (bits | mask) : (bits & ~mask));
  return 0;
}

int EmuController::CmdDigOut(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigOut(digOut_, q, a, r);
}

int EmuController::CmdEDigOut(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigOut(eDigOut_, q, a, r);
}

// The outputs 16..31 by their own numbers: "!digoutext k 0|1" and
// "?digoutext k" for k = 16..31 (the same outputs as "edigout" 0..15);
// "?digoutext" answers all 16.
int EmuController::CmdDigOutExt(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q && args.empty()) {
    r = BitsText(eDigOut_);
    return 0;
  }
  if (args.size() != (q ? 1u : 2u)) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  if (!idx || *idx < 16 || *idx > 31) return kErrRange;
  const auto mask = static_cast<std::uint16_t>(1u << (*idx - 16));
  if (q) {
    r = (eDigOut_ & mask) ? "1" : "0";
    return 0;
  }
  auto on = ParseInt(args[1]);
  if (!on || (*on != 0 && *on != 1)) return kErrRange;
  eDigOut_ = static_cast<std::uint16_t>(*on ? (eDigOut_ | mask) : (eDigOut_ & ~mask));
  return 0;
}

int EmuController::CmdDigIn(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = BitsText(digIn_);
  return 0;
}

int EmuController::CmdDigInExt(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = BitsText(eDigIn_);
  return 0;
}

// "!digfkt n f [...]": the function of a digital input or output; kept as
// given. "?digfkt n" answers it.
int EmuController::DigFkt(std::array<std::string, 16>& fkt, bool q, const Args& args, std::string& r) {
  if (args.empty()) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  if (!idx || *idx < 0 || *idx > 15) return kErrRange;
  auto& slot = fkt[static_cast<std::size_t>(*idx)];
  if (q) {
    if (args.size() != 1) return kErrParamCount;
    r = slot.empty() ? "0" : slot;
    return 0;
  }
  if (args.size() < 2 || args.size() > 4) return kErrParamCount;
  auto mode = ParseInt(args[1]);
  if (!mode || *mode < 0 || *mode > 3) return kErrRange;
  std::string text;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) text += ' ';
    text += args[i];
  }
  slot = text;
  return 0;
}

int EmuController::CmdDigFkt(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigFkt(digFkt_, q, a, r);
}

int EmuController::CmdEDigFkt(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigFkt(eDigFkt_, q, a, r);
}

// ---------------------------------------------------------------------------
// Analogue inputs and outputs

bool EmuController::SetAnalogInput(int channel, int value) {
  if (channel < 0 || channel >= static_cast<int>(anaIn_.size())) return false;
  anaIn_[static_cast<std::size_t>(channel)] = value;
  return true;
}

// "?anain c n" / "!anaout c n v".
int EmuController::CmdAnaIn(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() != 2 || ToLower(args[0]) != "c") return kErrParamCount;
  auto ch = ParseInt(args[1]);
  if (!ch || *ch < 0 || *ch >= static_cast<long long>(anaIn_.size())) return kErrRange;
  r = std::to_string(anaIn_[static_cast<std::size_t>(*ch)]);
  return 0;
}

int EmuController::CmdAnaOut(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (args.empty() || ToLower(args[0]) != "c") return kErrParamCount;
  if (q) {
    if (args.size() != 2) return kErrParamCount;
    auto ch = ParseInt(args[1]);
    if (!ch || *ch < 0 || *ch >= static_cast<long long>(anaOut_.size())) return kErrRange;
    r = std::to_string(anaOut_[static_cast<std::size_t>(*ch)]);
    return 0;
  }
  if (args.size() != 3) return kErrParamCount;
  auto ch = ParseInt(args[1]);
  auto v = ParseInt(args[2]);
  if (!ch || *ch < 0 || *ch >= static_cast<long long>(anaOut_.size()) || !v || *v < 0 || *v > 100)
    return kErrRange;
  anaOut_[static_cast<std::size_t>(*ch)] = static_cast<int>(*v);
  return 0;
}

// ---------------------------------------------------------------------------
// Switches

bool EmuController::SetLimitSwitch(int axis, bool maximum, bool pressed) {
  if (axis < 0 || axis >= 4) return false;
  limitSw_[static_cast<std::size_t>(axis)][maximum ? 1 : 0] = pressed;
  return true;
}

bool EmuController::MoveByOperator(int axis, double distance) {
  if (axis < 0 || axis >= axes_) return false;
  auto& a = axis_[static_cast<std::size_t>(axis)];
  if (a.moving || (joystick_ == 0 && !joyManual_ && a.pa != 2)) return false;
  a.pos = std::round((a.pos + distance) * 1e4) / 1e4;
  a.encoder = a.pos;
  a.target = a.pos;
  return true;
}

// Limit switches: character c + 1 is the minimum switch of axis c (x, y, z,
// a), character c + 9 its maximum switch, "1" pressed. A switch reads
// pressed when a control line pressed it, or while its axis stands on it
// after a move ran onto it. The reply has three characters per axis, and
// more when a pressed switch needs them.
int EmuController::CmdReadSw(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  std::string bits(12, '0');
  for (std::size_t c = 0; c < 4; ++c) {
    const auto& a = axis_[c];
    const char hit = a.moving ? 0 : a.limitHit;
    if (limitSw_[c][0] || hit == 'l') bits[c] = '1';
    if (limitSw_[c][1] || hit == 'u') bits[c + 8] = '1';
  }
  std::size_t length = static_cast<std::size_t>(axes_) * 3;
  const auto last = bits.find_last_of('1');
  if (last != std::string::npos) length = std::max(length, last + 1);
  bits.resize(length, '0');
  r = bits;
  return 0;
}

// The stop input ("?stopstatus") and the PT100 resistance ("?pt100res"):
// the texts the control lines gave.
int EmuController::CmdStopStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = stopStatus_;
  return 0;
}

int EmuController::CmdPt100Res(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = pt100Res_;
  return 0;
}

// ---------------------------------------------------------------------------
// Joystick and handwheel

// "?joy" answers the mode, or "M" while the joystick was switched on at the
// controller itself. "!joy n" (n > 0) is refused with error 31 while an
// axis moves.
int EmuController::CmdJoy(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = joyManual_ ? "M" : std::to_string(joystick_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 9) return kErrRange;
  if (*v != 0) {
    for (int i = 0; i < axes_; ++i) {
      if (axis_[static_cast<std::size_t>(i)].moving) return kErrJoyWhileMoving;
    }
  }
  joystick_ = static_cast<int>(*v);
  // Switching the joystick off ends its motion: status line. The card
  // family ("PP", "PE") switches without one; the program does not wait
  // for it there, and a line nobody reads would answer the next query.
  const bool cardFamily = version_.find("PP") != std::string::npos || version_.find("PE") != std::string::npos;
  if (joystick_ == 0 && autostatus_ != 0 && !cardFamily) EmitStatus(out);
  return 0;
}

int EmuController::CmdHw(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(handwheel_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 9) return kErrRange;
  handwheel_ = static_cast<int>(*v);
  if (handwheel_ == 0 && autostatus_ != 0) EmitStatus(out);
  return 0;
}

// Speeds of the digital joystick. The single value form "!speed 0" stops it
// and is answered with a status line while autostatus is on.
int EmuController::CmdSpeed(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (int e = HandleParam(params_["speed"], q, args, r)) return e;
  if (!q && args.size() == 1 && ParseDouble(args[0]) == 0.0 && autostatus_ != 0) EmitStatus(out);
  return 0;
}

// ---------------------------------------------------------------------------
// TVR outputs (pulse-train follower): positions only, moves end at once.

int EmuController::TvroMove(bool relative, const Args& args) {
  if (!args.empty() && args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    auto v = ParseDouble(args[1]);
    if (!v) return kErrRange;
    auto& p = tvroPos_[static_cast<std::size_t>(axis)];
    p = relative ? p + *v : *v;
    return 0;
  }
  if (args.empty() || args.size() > 4) return kErrParamCount;
  std::array<double, 4> next = tvroPos_;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = ParseDouble(args[i]);
    if (!v) return kErrRange;
    next[i] = relative ? next[i] + *v : *v;
  }
  tvroPos_ = next;
  return 0;
}

int EmuController::CmdTvroMoa(bool q, const Args& a, std::string&, std::vector<std::string>&) {
  return q ? kErrUnknown : TvroMove(false, a);
}

int EmuController::CmdTvroMor(bool q, const Args& a, std::string&, std::vector<std::string>&) {
  return q ? kErrUnknown : TvroMove(true, a);
}

int EmuController::CmdTvroPos(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i) r += ' ';
      r += FormatNumber(tvroPos_[i]);
    }
    return 0;
  }
  if (args.empty() || args.size() > 4) return kErrParamCount;
  std::array<double, 4> next = tvroPos_;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = ParseDouble(args[i]);
    if (!v) return kErrRange;
    next[i] = *v;
  }
  tvroPos_ = next;
  return 0;
}

int EmuController::CmdTvroStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = "@@@@.";
  return 0;
}

}  // namespace ortax::emu
