// Motion, calibration and status sequences of the keyword-protocol model:
// moves with and without waiting for the end-of-move line, stored sequences,
// the TVR axes, stopping, calibration and range measurement, joystick and
// hand wheel, the input-triggered move, position and status reads, and
// waiting for the axes to stop.
//
// Waiting operations switch autostatus 1 on and arm the transport's status
// capture before they write their command, so that the controller's own
// end-of-move line cannot slip past. Every wait is bounded: status lines by
// MoveTimeout (CalibTimeout for calibration replies), polls by their
// deadline. Nothing is kept across a wait but local variables: the command
// thread may run other commands on this model while a wait lasts.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <string>

#include "transport/if_Ger.h"
#include "models/st_VantikIPR.h"

namespace ortax {

namespace {

using Clock = std::chrono::steady_clock;

std::string Int(int64_t n) { return std::to_string(n); }

bool Contains(const std::string& s, const char* what) { return s.find(what) != std::string::npos; }

std::string Upper(std::string s) {
  for (char& c : s) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// A reply made fit for an error text: trimmed, shortened, control
// characters shown as \xNN, without the quotes QuoteReply adds.
std::string SafeText(const std::string& line) {
  std::string q = QuoteReply(TrimReply(line));
  if (q.size() >= 2) q = q.substr(1, q.size() - 2);
  return q;
}

// "%s" of a message pattern replaced by the text.
std::string FormatOne(const char* pattern, const std::string& text) {
  std::string p = pattern;
  size_t at = p.find("%s");
  if (at == std::string::npos) return p;
  return p.substr(0, at) + text + p.substr(at + 2);
}

const char kNoCalibration[] = "No calibration message AnsiString: %s!!";
const char kNoRMeasure[] = "No rmeasure message AnsiString: %s!!";

// Single-axis masks 1, 2, 4, 8 -> axis 1..4; anything else 0.
int32_t SingleAxisOf(int32_t mask) {
  switch (mask) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return 0;
  }
}

}  // namespace

// ---------------------------------------------------------------------------
// Moves

int Tst_VantikIPR::MoveDigits(int32_t axis) const {
  if (axis < 1 || axis > 4) return 4;
  switch (Dimension[static_cast<size_t>(axis - 1)]) {
    case 0: return 0;
    case 1: return 1;
    default: return 4;
  }
}

void Tst_VantikIPR::ReadMoveStatus(int32_t timeout) {
  TIFACE_GER& port = Port();
  port.ReadTimeout = timeout;
  std::string line;
  port.ReadStatus(line);
  CheckAllAxes(line);
}

void Tst_VantikIPR::MoveEx(const TAxisVector& target, int32_t axis, bool relative, bool wait,
                           int32_t count) {
  // An axis number beyond A names no axis: nothing is sent, also not with
  // the XY correction (which would otherwise turn it into an all-axes move).
  if (axis > 4) return;
  TAxisVector t = target;
  bool xy = XYCorrectionOn && XYCorrection;
  if (xy) {
    if (relative) {
      for (int i = 0; i < Axes(); ++i) t[static_cast<size_t>(i)] += LastPos[static_cast<size_t>(i)];
      relative = false;
    } else if (axis >= 1) {
      for (int j = 0; j < 4; ++j) {
        if (j != axis - 1) t[static_cast<size_t>(j)] = LastPos[static_cast<size_t>(j)];
      }
    }
    axis = 0;
  }
  const TAxisVector user = t;  // the target in user units, before any correction
  if (xy) ApplyXYCorrection(t[0], t[1]);

  std::string text;
  if (axis < 1) {
    const int n = std::min<int>(Axes(), count);
    if (n <= 0) return;  // no value to send: nothing moves, nothing to wait for
    const TAxisVector c = relative ? RelToControllerVector(t) : ToControllerVector(t);
    text = relative ? "!mor" : "!moa";
    for (int i = 0; i < n; ++i) text += " " + FormatValue(c[static_cast<size_t>(i)], MoveDigits(i + 1));
    text += "\r";
  } else {
    const double v = t[static_cast<size_t>(axis - 1)];
    const double c = relative ? RelToController(axis, v) : ToController(axis, v);
    text = std::string(relative ? "!mor " : "!moa ") + AxisLetter(axis) + " " +
           FormatValue(c, MoveDigits(axis)) + "\r";
  }

  WriteMove(text, wait);

  if (axis >= 1) {
    double& p = LastPos[static_cast<size_t>(axis - 1)];
    p = relative ? p + t[static_cast<size_t>(axis - 1)] : t[static_cast<size_t>(axis - 1)];
  } else if (relative) {
    for (size_t i = 0; i < 4; ++i) LastPos[i] += t[i];
  } else {
    LastPos = user;
  }
}

void Tst_VantikIPR::MoveAbs(const TAxisVector& target, bool wait) {
  MoveEx(target, 0, false, wait, 4);
}

void Tst_VantikIPR::MoveRel(const TAxisVector& delta, bool wait) { MoveEx(delta, 0, true, wait, 4); }

void Tst_VantikIPR::MoveAbsSingleAxis(int32_t axis, double value, bool wait) {
  if (axis < 1 || axis > 4) return;
  TAxisVector v{};
  v[static_cast<size_t>(axis - 1)] = value;
  MoveEx(v, axis, false, wait, 4);
}

void Tst_VantikIPR::MoveRelSingleAxis(int32_t axis, double value, bool wait) {
  if (axis < 1 || axis > 4) return;
  TAxisVector v{};
  v[static_cast<size_t>(axis - 1)] = value;
  MoveEx(v, axis, true, wait, 4);
}

// Axis-selective moves. The controller moves every axis named in a "!moa" /
// "!mor" line, so the selection is expressed with the forms it offers:
// - one selected axis: the single-axis form ("!moa x 5");
// - every present axis selected: the ordinary all-axes move;
// - otherwise relative moves send 0 for the other axes, and absolute moves
//   send the other axes' current position (read with "?pos"; with the XY
//   correction on, the last commanded user position, because the read
//   position is in corrected coordinates).
// No selected axis: nothing to move, nothing is sent.
void Tst_VantikIPR::MoveAbsMasked(const TAxisVector& target, bool wait, const TAxisFlags& axes) {
  int selected = 0;
  int32_t last = 0;
  for (int i = 0; i < Axes(); ++i) {
    if (axes[static_cast<size_t>(i)] != 0) {
      ++selected;
      last = i + 1;
    }
  }
  if (selected == 0) return;
  if (selected == 1) {
    MoveAbsSingleAxis(last, target[static_cast<size_t>(last - 1)], wait);
    return;
  }
  TAxisVector t = target;
  if (selected < Axes()) {
    const TAxisVector current = (XYCorrectionOn && XYCorrection) ? LastPos : GetPos();
    for (size_t i = 0; i < 4; ++i) {
      if (axes[i] == 0) t[i] = current[i];
    }
  }
  MoveEx(t, 0, false, wait, 4);
}

void Tst_VantikIPR::MoveRelMasked(const TAxisVector& delta, bool wait, const TAxisFlags& axes) {
  int selected = 0;
  int32_t last = 0;
  TAxisVector d{};
  for (int i = 0; i < Axes(); ++i) {
    if (axes[static_cast<size_t>(i)] != 0) {
      ++selected;
      last = i + 1;
      d[static_cast<size_t>(i)] = delta[static_cast<size_t>(i)];
    }
  }
  if (selected == 0) return;
  if (selected == 1) {
    MoveRelSingleAxis(last, delta[static_cast<size_t>(last - 1)], wait);
    return;
  }
  MoveEx(d, 0, true, wait, 4);
}

// ---------------------------------------------------------------------------
// TVR axes: no unit conversion, no LastPos; the end is found by polling.

namespace {
void WaitTvrStop(Tst_VantikIPR& model, TIFACE_GER& port, int32_t timeout) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(std::max<int32_t>(timeout, 0));
  for (;;) {
    if (model.GetStatusTVRO().find('M') == std::string::npos) return;
    if (Clock::now() >= deadline) {
      throw EReadIFACE("Timeout read: TVR axes still moving after " + Int(timeout) + " ms");
    }
    if (port.OnIdle) port.OnIdle();
  }
}
}  // namespace

void Tst_VantikIPR::MoveAbsTVRO(const TAxisVector& target, bool wait) {
  SendTvrFloatVector("tvromoa", target, 4);
  if (wait) WaitTvrStop(*this, Port(), MoveTimeout);
}

void Tst_VantikIPR::MoveRelTVRO(const TAxisVector& delta, bool wait) {
  SendTvrFloatVector("tvromor", delta, 4);
  if (wait) WaitTvrStop(*this, Port(), MoveTimeout);
}

void Tst_VantikIPR::MoveAbsTVROSingleAxis(int32_t axis, double value, bool wait) {
  const std::string l = AxisLetter(axis);
  if (l.empty()) return;
  WriteLine("!tvromoa " + l + " " + FormatTvrValue(value) + "\r");
  if (wait) WaitTvrStop(*this, Port(), MoveTimeout);
}

void Tst_VantikIPR::MoveRelTVROSingleAxis(int32_t axis, double value, bool wait) {
  const std::string l = AxisLetter(axis);
  if (l.empty()) return;
  WriteLine("!tvromor " + l + " " + FormatTvrValue(value) + "\r");
  if (wait) WaitTvrStop(*this, Port(), MoveTimeout);
}

std::string Tst_VantikIPR::GetStatusTVRO() { return Ask("tvrostatus"); }

// ---------------------------------------------------------------------------
// Sequences, short moves, stop, digital joystick

void Tst_VantikIPR::MoveSequence(int32_t n, bool wait) {
  // Like every other waiting move, the status line is asked for and
  // captured before the command goes out.
  WriteMove("!mss " + Int(n) + "\r", wait);
  if (wait) GetPos();
}

void Tst_VantikIPR::MoveRelShort() {
  SetAutoStatus(3);
  TIFACE_GER& port = Port();
  port.ReadTimeout = MoveTimeout;
  port.Write("m\r", false);
  std::string ignored;
  port.ReadLine(ignored);
}

void Tst_VantikIPR::StopAxes() { WriteLine("a\r"); }

void Tst_VantikIPR::SetDigJoyOff() {
  WriteLine("!speed 0 0 0 0\r");
  const int32_t a = GetAutoStatus();
  TIFACE_GER& port = Port();
  if (a > 0) port.ArmStatusCapture();
  try {
    WriteLine("!speed 0\r");
  } catch (...) {
    if (a > 0) port.StatusCapture.Set(false);
    throw;
  }
  if (a > 0) ReadMoveStatus(MoveTimeout);
}

// ---------------------------------------------------------------------------
// Status

std::string Tst_VantikIPR::GetStatus() {
  const std::string line = Ask("status");
  const std::string u = Upper(line);
  if (Contains(u, "ERR 27")) throw EVKCmdError(Msg("Errors", 27, "Stop aktiv!!"), 4127);
  if (Contains(u, "ERR 31")) {
    throw EVKCmdError(Msg("Errors", 31, "Joystick lässt sich nicht einschalten, da move aktiv"), 4131);
  }
  if (Contains(u, "ERR 32")) {
    // The controller's error text 32; the API texts' own number 32 is a
    // button caption of the command list window.
    throw EVKCmdError(Msg("Errors", 32, "Vektor außerhalb des Verfahrbereiches!!"), 4132);
  }
  if (Contains(u, "OK") && !Contains(u, "ERR")) return line;
  throw EReadIFACE("No ?status message: \"" + SafeText(line) + "\" !!");
}

std::string Tst_VantikIPR::GetStatusAxis() { return TrimReply(Ask("statusaxis")); }

std::string Tst_VantikIPR::GetStatusLimit() { return TrimReply(Ask("statuslimit")); }

bool Tst_VantikIPR::WaitForAxisStop(int32_t mask, int32_t timeout) {
  // Without a time-out of its own the wait still ends after MoveTimeout, as
  // the wait for an end-of-move line does.
  const int64_t limit = timeout > 0 ? timeout : std::max<int32_t>(MoveTimeout, 0);
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
  const int axes = Axes();
  const int32_t present = (1 << axes) - 1;
  for (;;) {
    std::string s;
    try {
      s = GetStatusAxis();
    } catch (const EAbort&) {
      throw;
    } catch (...) {
      if (!RetryEnabled) throw;
      s = GetStatusAxis();
    }
    if (Contains(s, "F")) {
      const int32_t n = GetError();
      std::string text;
      if (n == 14) {
        text = Msg("Errors", 14, "Fehler beim Kalibrieren! Endschalter nicht korrekt freigefahren");
      } else if (n == 27) {
        text = Msg("Errors", 27, "Stop aktiv!!");
      } else if (n == 32) {
        text = Msg("Errors", 32, "Vektor außerhalb des Verfahrbereiches");
      } else if (n == 11 || n == 12) {
        text = Msg("Vantik", 1, "Vantik-Fehlermeldung:") + " " + Msg("Errors", n, "");
      } else {
        text = Msg("Vantik", 1, "Vantik-Fehlermeldung: ") + " " + Msg("Errors", n, "");
      }
      throw EVKCmdError(text, ControllerError(n).ErrorNumber);
    }
    if (Contains(s, "T")) throw EVKCmdError(Msg("Vantik", 11, "Regler-Timeout bei Move-Befehl!!"), 4013);
    if (Contains(s, "S")) {
      throw EVKCmdError(Msg("Vantik", 12, "Endschalter in Verfahrrichtung betätigt!!"), 4015);
    }
    if (Contains(s, "E")) {
      throw EVKCmdError(
          Msg("Vantik", 14, "Fehler beim Kalibrieren! Endschalter nicht korrekt freigefahren"), 4014);
    }
    int32_t stopped = 0;
    for (int i = 0; i < axes && static_cast<size_t>(i) < s.size(); ++i) {
      const char c = static_cast<char>(std::toupper(static_cast<unsigned char>(s[static_cast<size_t>(i)])));
      if (c == '@' || c == 'A' || c == 'D') stopped |= 1 << i;
    }
    if ((mask & present) == (stopped & mask)) return true;
    if (Clock::now() >= deadline) return false;
    TIFACE_GER& port = Port();
    if (port.OnIdle) port.OnIdle();
  }
}

// ---------------------------------------------------------------------------
// Calibration and range measurement

bool Tst_VantikIPR::AllAxesShow(int32_t mask, int quarter, char letter) {
  const std::string s = GetStatusLimit();
  const size_t n = s.size() / 4;
  if (n < 1) return false;
  for (size_t p = 0; p < n && p < 31; ++p) {
    if ((mask & (1 << p)) == 0) continue;
    const size_t at = static_cast<size_t>(quarter) * n + p;
    if (at >= s.size() || s[at] != letter) return false;
  }
  return true;
}

void Tst_VantikIPR::CalibrationRun(bool measure, const std::string& command, int32_t mask,
                                   bool secondAll) {
  const char letter = measure ? 'D' : 'A';
  auto confirmed = [letter](const std::string& line) {
    return line.size() >= 4 && line.find(letter) != std::string::npos;
  };
  SetAutoStatus(1);
  TIFACE_GER& port = Port();
  port.ReadTimeout = CalibTimeout;
  port.Write(command, false);
  std::string line;
  port.ReadLine(line);
  CheckAxisStatus(line, static_cast<uint32_t>(mask));
  if (confirmed(line)) return;
  port.ReadTimeout = CalibTimeout;
  port.ReadLine(line);
  if (secondAll) {
    CheckAllAxes(line);
  } else {
    CheckAxisStatus(line, static_cast<uint32_t>(mask));
  }
  if (confirmed(line)) return;
  throw EReadIFACE(FormatOne(measure ? kNoRMeasure : kNoCalibration, SafeText(line)));
}

void Tst_VantikIPR::RunCalibration(bool measure, bool check) {
  const int32_t mask = GetActiveAxes();
  if (check && AllAxesShow(mask, measure ? 1 : 0, measure ? 'D' : 'A')) return;
  CalibrationRun(measure, measure ? "!rm\r" : "!cal\r", mask, false);
}

void Tst_VantikIPR::RunCalibrationEx(bool measure, int32_t mask) {
  if (mask == 0) return;
  const std::string kw = measure ? "!rm" : "!cal";
  if (int32_t axis = SingleAxisOf(mask); axis != 0) {
    CalibrationRun(measure, kw + " " + AxisLetter(axis) + "\r", mask, !measure);
    return;
  }
  const int32_t active = GetActiveAxes();
  const int32_t sel = mask & active;
  // None of the requested axes is active: there is nothing to run.
  if (sel == 0) return;
  if (sel == active) {
    CalibrationRun(measure, kw + "\r", sel, false);
    return;
  }
  SetActiveAxes(sel);
  try {
    CalibrationRun(measure, kw + "\r", sel, false);
  } catch (...) {
    SetActiveAxes(active);
    throw;
  }
  SetActiveAxes(active);
}

void Tst_VantikIPR::Calibrate(bool check) { RunCalibration(false, check); }
void Tst_VantikIPR::RMeasure(bool check) { RunCalibration(true, check); }
void Tst_VantikIPR::CalibrateEx(int32_t mask) { RunCalibrationEx(false, mask); }
void Tst_VantikIPR::RMeasureEx(int32_t mask) { RunCalibrationEx(true, mask); }

// ---------------------------------------------------------------------------
// Joystick, hand wheel, input-triggered move

void Tst_VantikIPR::SetJoystickMode(int32_t mode) {
  if (mode < 0) mode = 0;
  const std::string j = TrimReply(Ask("joy"));
  if (mode == 0 && j == "0") return;  // already off
  if (j == "M") throw EVKCmdError("Joystick manuell eingeschaltet!!", 4011);
  if (Contains(GetStatusAxis(), "M")) {
    throw EVKCmdError("Joystick lässt sich nicht einschalten, da move aktiv!!", 4031);
  }
  TIFACE_GER& port = Port();
  if (mode > 0) {
    const std::string status = GetStatus();  // raises for the error replies
    if (Contains(status, "OK")) {
      port.ReadTimeout = 500;
      port.Write("!joy " + Int(mode) + "\r", false);
    }
    return;
  }
  const bool encoder = GetEncoderPosition();
  port.ReadTimeout = MoveTimeout;
  SetAutoStatus(1);
  port.ArmStatusCapture();
  try {
    port.Write("!joy 0\r", false);
  } catch (...) {
    port.StatusCapture.Set(false);
    throw;
  }
  ReadMoveStatus(MoveTimeout);
  if (encoder) SetEncoderPosition(true);
}

int32_t Tst_VantikIPR::GetJoystick() {
  const std::string j = TrimReply(Ask("joy"));
  if (j == "M") return 6;  // switched on at the controller
  return ReplyToInt(j);
}

void Tst_VantikIPR::SetHandWheelMode(int32_t mode) {
  if (mode == 0) SetAutoStatus(1);
  TIFACE_GER& port = Port();
  port.ReadTimeout = ReadTimeout;
  port.Write("!hw " + Int(mode) + "\r", false);
  if (mode == 0) {
    std::string ignored;
    port.ReadLine(ignored);
  }
}

void Tst_VantikIPR::SetInputTrigMove(int32_t mode, bool wait) {
  TIFACE_GER& port = Port();
  if (mode != 0) {
    if (wait) {
      SetAutoStatus(1);
      port.ArmStatusCapture();
    } else {
      SetAutoStatus(0);
    }
  } else {
    wait = false;
  }
  port.ReadTimeout = ReadTimeout;
  try {
    port.Write("!itm " + Int(mode) + "\r", wait);
  } catch (...) {
    if (wait) port.StatusCapture.Set(false);
    throw;
  }
  if (wait) ReadMoveStatus(kInputTrigMoveTimeout);
}

// ---------------------------------------------------------------------------
// Positions

void Tst_VantikIPR::SetPos(const TAxisVector& v) { SendFloatVector("pos", ToControllerVector(v), 4); }

void Tst_VantikIPR::SetPosTVRO(const TAxisVector& v) {
  SendTvrFloatVector("tvropos", ToControllerVector(v), 4);
}

TAxisVector Tst_VantikIPR::GetPosTVRO() { return QueryTvrFloatVector("tvropos"); }

TAxisVector Tst_VantikIPR::PositionsOf(const std::string& reply) {
  const std::string r = TrimReply(reply);
  TAxisVector v{};
  for (int i = 0; i < Axes(); ++i) {
    v[static_cast<size_t>(i)] = FromController(i + 1, WordToFloat(ReplyWord(r, i), false));
  }
  return v;
}

TAxisVector Tst_VantikIPR::GetPos() {
  const TAxisVector v = PositionsOf(Ask("pos"));
  if (!XYCorrectionOn) LastPos = v;
  return v;
}

// With the XY correction on, the controller's position is in corrected
// coordinates; it is returned as read (as GetPos does) and LastPos, which
// holds user coordinates, is left alone.
double Tst_VantikIPR::GetPosSingleAxis(int32_t axis) {
  const std::string l = AxisLetter(axis);
  if (l.empty()) return 0.0;
  const double v = FromController(axis, WordToFloat(TrimReply(Ask("pos " + l)), false));
  if (!XYCorrectionOn) LastPos[static_cast<size_t>(axis - 1)] = v;
  return v;
}

TAxisVector Tst_VantikIPR::GetPosEx(bool encoder) {
  SetEncoderPosition(encoder);
  return GetPos();
}

TAxisVector Tst_VantikIPR::GetSnapshotPos() { return PositionsOf(Ask("snsp")); }

TAxisVector Tst_VantikIPR::GetSnapshotPosArray(int32_t index) {
  return PositionsOf(Ask("snsa " + Int(index)));
}

// Sends a move line. A waiting move switches the automatic status report on
// and arms the status capture before the line goes out, then waits for the
// status line; a move that cannot be sent leaves no capture armed.
void Tst_VantikIPR::WriteMove(const std::string& text, bool wait) {
  TIFACE_GER& port = Port();
  if (wait) {
    SetAutoStatus(1);
    port.ArmStatusCapture();
  } else {
    SetAutoStatus(0);
  }
  port.ReadTimeout = ReadTimeout;
  try {
    port.Write(text, wait);
  } catch (...) {
    if (wait) port.StatusCapture.Set(false);
    throw;
  }
  if (wait) ReadMoveStatus(MoveTimeout);
}

}  // namespace ortax
