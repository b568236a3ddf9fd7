// The old "U" protocol: "U", one command byte, an argument where there is
// one, CR. Position values travel as integers of ten-thousandths per axis
// ("U" + byte axis-1 + value); actions are "U" 7 + letter, carried out by
// the following "UP". What the controller answers:
//   "UP" after "U" 7 "b"            the version text
//   "UP" after "p"                  one status line
//   "UP" after "r" "v" "e" "g"      one status line when the move has ended
//   "UP" after "c" "l"              one status line when the run has ended
//   "UF"                            the status line
//   "UK"                            the active-axes mask as the character mask OR 0x30
//   "Ux" "Uy" "Uz" "Ua"             the position of the axis in ten-thousandths
//   "Ug" "UZ" "Ut" "Uu"+channel     encoder mask, snapshot count, digital
//                                   inputs (decimal), analogue input
//   "U" 7 "kg" name axis            the servo parameter (an integer)
//   "j"                             joystick off, one status line
//   "a"                             stop; the running move answers
// Keyword lines ("?ver" ...) are answered with "ERR". Every other command
// is taken without an answer.
#include "EmuController.h"
#include "EmuText.h"

#include <cmath>

namespace ortax::emu {

namespace {

// Ten-thousandths, rounded half to even (the process runs in the default
// rounding mode).
long long ToFixed4(double v) { return std::llrint(std::nearbyint(v * 10000.0)); }

std::optional<long long> ParseFixedArg(std::string_view s) {
  if (!s.empty() && s.back() == '\r') s.remove_suffix(1);
  return ParseInt(s);
}

}  // namespace

void EmuController::HandleU(std::string_view line, std::vector<std::string>& out) {
  if (line.empty()) return;
  if (line.front() == '?' || line.front() == '!') {
    if (line.front() == '?') out.push_back("ERR");
    Fail(kErrUnknownU);
    return;
  }
  if (line == "a") {
    HandleBare(line, out);
    return;
  }
  if (line == "j") {
    joystick_ = 0;
    out.push_back(StatusLine());
    return;
  }
  if (line.size() < 2 || line.front() != 'U') {
    Fail(kErrUnknownU);
    return;
  }
  const unsigned char cmd = static_cast<unsigned char>(line[1]);
  const std::string_view arg = line.substr(2);
  if (cmd <= 3) {
    auto v = ParseFixedArg(arg);
    if (!v) {
      Fail(kErrUnknownU, cmd);
      return;
    }
    uValues_[cmd] = static_cast<double>(*v) / 10000.0;
    return;
  }
  switch (cmd) {
    case 0x07:
      if (arg.empty()) return;
      if (arg.size() > 2 && arg.substr(0, 2) == "kg") {
        out.push_back("0");
        return;
      }
      uAction_ = arg.front();
      return;
    case 'P': {
      const char a = uAction_;
      uAction_ = 0;
      RunUAction(a, out);
      return;
    }
    case 'F':
      out.push_back(StatusLine());
      return;
    case 'K': {
      int mask = 0;
      const auto& active = params_["axis"].values;
      for (int i = 0; i < axes_; ++i) {
        if (active[static_cast<std::size_t>(i)] != 0.0) mask |= 1 << i;
      }
      out.push_back(std::string(1, static_cast<char>(mask | 0x30)));
      return;
    }
    case 0x0B: {
      if (arg.empty()) return;
      const int mask = static_cast<unsigned char>(arg.front()) & 0x0F;
      auto& active = params_["axis"].values;
      for (std::size_t i = 0; i < 4; ++i) active[i] = (mask >> i) & 1 ? 1.0 : 0.0;
      return;
    }
    case 0x09:
    case 0x08: {
      auto v = ParseFixedArg(arg);
      if (!v) {
        Fail(kErrUnknownU);
        return;
      }
      auto& vec = params_[cmd == 0x09 ? "vel" : "accel"].values;
      for (auto& x : vec) x = static_cast<double>(*v) / (cmd == 0x09 ? 10.0 : 100.0);
      return;
    }
    case 'x':
    case 'y':
    case 'z':
    case 'a': {
      const int axis = cmd == 'a' ? 3 : cmd - 'x';
      if (axis >= axes_) {
        out.push_back("ERR");
        Fail(1, axis);
        return;
      }
      out.push_back(std::to_string(ToFixed4(PosNow(axis))));
      return;
    }
    case 'g':
      out.push_back("0");
      return;
    case 'Z':
      out.push_back(std::to_string(snapshots_.size()));
      return;
    case 't':
      out.push_back(std::to_string(digIn_));
      return;
    case 'u': {
      auto ch = ParseInt(arg);
      if (!ch || *ch < 0 || *ch > 15) {
        out.push_back("ERR");
        Fail(5);
        return;
      }
      out.push_back(std::to_string(anaIn_[static_cast<std::size_t>(*ch)]));
      return;
    }
    default:
      // Pitch, resolution, reduction, delay, switches, outputs, triggers,
      // reset ...: taken without an answer.
      return;
  }
}

void EmuController::RunUAction(char action, std::vector<std::string>& out) {
  std::vector<std::string> words;
  for (int i = 0; i < axes_; ++i) words.push_back(FormatNumber(uValues_[static_cast<std::size_t>(i)]));
  Args args(words.begin(), words.end());
  int err = 0;
  switch (action) {
    case 'b':
      out.push_back(version_);
      return;
    case 'p':
      for (int i = 0; i < axes_; ++i) {
        auto& a = axis_[static_cast<std::size_t>(i)];
        if (!a.moving) a.pos = a.encoder = a.target = uValues_[static_cast<std::size_t>(i)];
      }
      out.push_back(StatusLine());
      return;
    case 'r':
    case 'e':
    case 'v':
    case 'g':
      uReplyPending_ = true;
      err = CmdMove(action == 'v' || action == 'g', args, out);
      break;
    case 'c':
    case 'l':
      uReplyPending_ = true;
      err = CmdCalibration(action == 'l', {}, out);
      break;
    case 's':
    case 'j':
      joystick_ = 1;
      return;
    default:
      return;  // trigger, snapshot and other actions: taken
  }
  if (err != 0) {
    error_ = err;
    Fail(err);
    if (uReplyPending_) {
      uReplyPending_ = false;
      out.push_back(StatusLine());
    }
  }
}

}  // namespace ortax::emu
