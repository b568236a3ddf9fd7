// Sending the configuration to the controller: the fixed sequence of API
// operations, the raw command lines, the groups sent again after a
// calibration and the ceilings of the single-axis setters.
#include "link/VantikConfig.h"

#include <algorithm>
#include <cmath>

#include "link/VantikGer.h"
#include "settings/Numbers.h"

namespace ortax {

// ---------------------------------------------------------------------------
// velocities and ceilings

TVelQuant QuantiseVelocity(double v) {
  // Non-finite input comes back unchanged with factor 1. Finite input is first rounded to a grid
  // that depends on its size: three decimals below 0.4, two below 4 and one from 4 upward. For
  // example, 7.25 * 10 = 72.5 rounds half-even to 72, giving 7.2.
  TVelQuant q;
  if (!std::isfinite(v)) {
    q.Vel = v;
    return q;
  }
  const double scale = v < 0.4 ? 1000.0 : (v < 4 ? 100.0 : 10.0);
  v = RoundHalfEven(v * scale) / scale;
  // Decimals of the shortest text (exact below 10, where they are used).
  std::string text = FormatGeneral(v);
  int decimals = 0;
  // The count assumes one digit before the point, as in "0.29", "1.25" or "7.2". A text without a
  // point, such as "0", gives 0 decimals.
  if (text.find('.') != std::string::npos && text.size() > 2) decimals = static_cast<int>(text.size()) - 2;
  q.Vel = v;
  q.Factor = 1.0;
  // Worked examples: 0.123 has 3 decimals and becomes Vel 12.3 with factor 0.01; 0.29 becomes 2.9
  // with factor 0.1; 1.25 becomes 12.5 with factor 0.1; 2.5 keeps factor 1. An unused axis at 0
  // stays 0 with factor 1.
  if (v < 0.4) {
    if (decimals == 2) {
      q.Vel = v * 10;
      q.Factor = 0.1;
    } else if (decimals == 3) {
      q.Vel = v * 100;
      q.Factor = 0.01;
    }
  } else if (v < 4 && decimals == 2) {
    q.Vel = v * 10;
    q.Factor = 0.1;
  }
  // v * 10 of a two-decimal value is not always the one-decimal double
  // (0.29 * 10 = 2.9000000000000004): give the controller the clean value.
  if (q.Factor != 1.0) q.Vel = RoundHalfEven(q.Vel * 10) / 10;
  return q;
}

double LimitVelSingleAxis(const TControlPars& pars, int32_t controllerType, int32_t axis, double v) {
  // These controller types are exempt and skip the ceiling entirely.
  if (controllerType == 8 || controllerType == 9) return v;
  if (axis < 1 || axis > 4) return v;
  const double ceiling = pars.Axis[axis - 1].VMax;
  // The ceiling is that axis's VMax from the record, for example v = 80 with VMax 50 gives 50.
  return (v <= ceiling) ? v : ceiling;  // NaN becomes the ceiling as well
}

double LimitAccelSingleAxis(const TControlPars& pars, int32_t interfaceType, int32_t axis, double a) {
  // This interface type is exempt, and the accelerations pass through unchanged.
  if (interfaceType == 5) return a;
  if (axis < 1 || axis > 4) return a;
  const double ceiling = pars.Axis[axis - 1].AMax;
  // The same rule as the velocity ceiling, so a NaN acceleration also becomes AMax.
  return (a <= ceiling) ? a : ceiling;
}

// ---------------------------------------------------------------------------
// init command lines

std::string CheckInitCommandLine(std::string_view line, std::string* reason) {
  // Only the trimmed text is checked and returned, so surrounding blanks never reach the
  // controller.
  std::string_view t = TrimBlanks(line);
  for (char ch : t) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // Tab is the only control character allowed. A CR or LF inside the line would split it into
    // two commands once SendInitCommands appends its own CR.
    if (c < 32 && c != '\t') {
      if (reason) *reason = (c == '\r' || c == '\n') ? "it holds a line break inside" : "it holds a control character";
      return std::string();
    }
  }
  // The control-character test runs first, so a long line with a line break reports the line
  // break, not its length.
  if (t.size() > kMaxInitCommandLength) {
    if (reason)
      *reason = "it is " + std::to_string(t.size()) + " bytes long, more than " +
                std::to_string(kMaxInitCommandLength);
    return std::string();
  }
  // A line that was all blanks ends up here after trimming.
  if (t.empty()) {
    if (reason) *reason = "it is empty";
    return std::string();
  }
  return std::string(t);
}

// ---------------------------------------------------------------------------
// sending the configuration

namespace {

// A line for the log: control characters shown as "\r", "\n" or "(n)",
// cut to `max` bytes.
std::string Printable(std::string_view line, size_t max) {
  std::string out;
  // Only the first `max` bytes are converted, and a longer line gets "...". For example, "ab\r"
  // plus byte 7 shows as "ab\r(7)".
  for (char ch : line.substr(0, max)) {
    const unsigned char c = static_cast<unsigned char>(ch);
    if (c == '\r') {
      out += "\\r";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c < 32) {
      out += "(" + std::to_string(c) + ")";
    } else {
      out += ch;
    }
  }
  if (line.size() > max) out += "...";
  return out;
}

// DetFlags elements (1-based in the controller's detail answer: bits 8..13).
constexpr int kDetFlagSnapshot = 4 - 1;  // bit 11
constexpr int kDetFlagTrigger = 6 - 1;   // bit 13

// The configuration as the operations take it: vectors and masks hold the
// first `count` axes, the rest stay zero.
class TApplier {
 public:
  // The connect parameters are copied here once, so later checks use this snapshot until All reads
  // them again.
  TApplier(TVantikGer& api, const TControlPars& pars) : api_(api), pars_(pars) {
    api_.GetConnectPars(connect_);
    // The count is clamped to 0..4 because every vector and mask holds four axes. An out-of-range
    // count from the link could otherwise index past them.
    count_ = std::clamp<int32_t>(api_.GetAxisCount(), 0, 4);
  }

  template <class F>
  TAxisVector Vec(F field) const {
    TAxisVector v{};
    for (int i = 0; i < count_; ++i) v[i] = field(pars_.Axis[i]);
    return v;
  }
  template <class F>
  TAxisIntVector Ints(F field) const {
    TAxisIntVector v{};
    for (int i = 0; i < count_; ++i) v[i] = field(pars_.Axis[i]);
    return v;
  }
  template <class F>
  int32_t Mask(F pred) const {
    int32_t m = 0;
    for (int i = 0; i < count_; ++i) {
      if (pred(pars_.Axis[i])) m |= 1 << i;
    }
    return m;
  }
  int32_t EncoderMask() const {
    return Mask([](const TAxisPars& a) { return a.Encoder != 0; });
  }
  bool HasDetails() const { return connect_.DetInfo > 0; }
  // The index is one of the two kDetFlag constants (3 or 5), inside the four-axis detail block.
  bool DetFlag(int index) const { return connect_.DetFlags[static_cast<size_t>(index)] != 0; }

  void EncoderGroup() {
    const int32_t mask = EncoderMask();
    // The active mask is sent even when it is 0, so encoders left on in the controller are
    // switched off. Period and reference signal matter only when some axis has one.
    api_.SetEncoderActive(mask);
    if (mask == 0) return;
    api_.SetEncoderPeriod(Vec([](const TAxisPars& a) { return a.EncoderPeriod; }));
    api_.SetEncoderRefSignal(Ints([](const TAxisPars& a) { return a.EncoderRefSignal ? 1 : 0; }));
  }

  void PositionControllerGroup() {
    if (EncoderMask() == 0) return;
    api_.SetTargetWindow(Vec([](const TAxisPars& a) { return a.TargetWindow; }));
    api_.SetControllerCall(pars_.ControllerCall);
    api_.SetControllerSteps(Vec([](const TAxisPars& a) { return a.ControllerSteps; }));
    api_.SetControllerFactor(Vec([](const TAxisPars& a) { return a.ControllerFactor; }));
    api_.SetControllerTWDelay(pars_.ControllerTWDelay);
    api_.SetControllerTimeout(pars_.ControllerTimeout);
    int32_t controllerMask = 0;  // stays 0 when the query fails
    // Controller modes are applied only to axes the controller itself reports in its encoder mask.
    // For example, mask 0b0011 with count 4 sets modes for axes 1 and 2 and sends 0 for 3 and 4.
    api_.GetEncoderMask(controllerMask);
    TAxisIntVector modes{};
    for (int i = 0; i < count_; ++i) {
      if (controllerMask & (1 << i)) modes[i] = pars_.Axis[i].ControllerMode;
    }
    api_.SetController(modes);
  }

  void TriggerGroup() {
    // Parameters go out only when triggering is on, but the on/off state is always sent, so a
    // disabled trigger is switched off.
    if (pars_.Trigger) api_.SetTriggerPar(pars_.TriggerAxis, pars_.TriggerMode, pars_.TriggerSignal, pars_.TriggerDistance);
    api_.SetTrigger(pars_.Trigger != 0);
  }

  void SnapshotGroup() {
    // The same pattern as the trigger: parameters only when on, state always.
    if (pars_.Snapshot) api_.SetSnapshotPar(pars_.SnapshotHigh != 0, pars_.SnapshotAuto != 0);
    api_.SetSnapshot(pars_.Snapshot != 0);
  }

  void All(bool enableLogFile) {
    if (enableLogFile) api_.EnableLogFile(true);
    api_.SetAutoStatus(1);
    const int32_t active = Mask([](const TAxisPars& a) { return a.Active != 0; });
    api_.SetActiveAxes(active);

    const TAxisVector vel = Vec([](const TAxisPars& a) { return a.Vel; });
    if (connect_.InterfaceType == kIfacePPCard) {
      api_.SetVel(vel);
    } else {
      TAxisVector q{}, factors{};
      // The loop covers all four slots; slots beyond count_ are 0 and quantise to 0 with factor 1.
      for (int i = 0; i < 4; ++i) {
        const TVelQuant vq = QuantiseVelocity(vel[i]);
        q[i] = vq.Vel;
        factors[i] = vq.Factor;
      }
      api_.SetVel(q);
      api_.SetVelFac(factors);
    }
    api_.SetAccel(Vec([](const TAxisPars& a) { return a.Accel; }));
    api_.SetDimensions(Ints([](const TAxisPars& a) { return static_cast<int32_t>(a.Dimension); }));
    TAxisVector factorPitch{};
    for (int i = 0; i < 4; ++i) factorPitch[i] = pars_.FactorPitch[i];
    api_.SetFactorMode(pars_.FactorMode != 0, factorPitch);
    api_.SetPitch(Vec([](const TAxisPars& a) { return a.Pitch; }));
    api_.SetGear(Vec([](const TAxisPars& a) { return a.Gear; }));
    api_.SetAxisDirection(Ints([](const TAxisPars& a) { return a.AxisDirection; }));
    if (pars_.CorrTbl) {
      api_.SetCorrTblOn(GetCorrTblFN(pars_));
    } else {
      api_.SetCorrTblOff();
    }
    api_.SetXYAxisComp(pars_.XYAxisComp);
    api_.SetMotorCurrent(Vec([](const TAxisPars& a) { return a.MotorCurrent; }));
    // The record's value is divided by 100 before sending, for example 50 goes out as 0.5.
    api_.SetReduction(Vec([](const TAxisPars& a) { return a.CurrentReduction / 100.0; }));
    for (int i = 0; i < count_; ++i) {
      const TAxisPars& a = pars_.Axis[i];
      // Explicit limits are sent only for SoftLimit 2, while limit control is on for 1 or 2. The
      // same SoftLimit 2 axes form the automatic-limit mask below.
      if (a.SoftLimit == 2) api_.SetLimit(i + 1, a.LimitMin, a.LimitMax);
      api_.SetLimitControl(i + 1, a.SoftLimit > 0);
    }
    api_.SetAutoLimitAfterCalibRM(Mask([](const TAxisPars& a) { return a.SoftLimit == 2; }));
    api_.SetSwitchActive(Ints([](const TAxisPars& a) {
      // Bit 0 is the zero switch, bit 1 the reference switch and bit 2 the end switch. For
      // example, reference and end active give 6.
      return (a.LimitSw0Active ? 1 : 0) | (a.LimitSwRefActive ? 2 : 0) | (a.LimitSwEndActive ? 4 : 0);
    }));
    api_.SetSwitchPolarity(Ints([](const TAxisPars& a) {
      // A bit is set where the record's polarity is 0, so a 0 polarity on all three switches gives
      // 7.
      return (a.LimitSw0Polarity == 0 ? 1 : 0) | (a.LimitSwRefPolarity == 0 ? 2 : 0) |
             (a.LimitSwEndPolarity == 0 ? 4 : 0);
    }));
    // TVR factors are sent only when at least one axis uses a TVR mode. The modes themselves are
    // always sent.
    if (Mask([](const TAxisPars& a) { return a.TVRMode > 0; }) != 0)
      api_.SetFactorTVR(Vec([](const TAxisPars& a) { return a.FactorTVR; }));
    api_.SetTVRMode(Ints([](const TAxisPars& a) { return a.TVRMode; }));
    api_.SetActiveAxes(active);

    // The parameters are read again after the settings above, so the detail and flag checks use
    // what the link holds now rather than the copy taken at construction.
    api_.GetConnectPars(connect_);
    if (HasDetails()) {
      EncoderGroup();
      PositionControllerGroup();
    }
    if (DetFlag(kDetFlagTrigger)) TriggerGroup();
    if (DetFlag(kDetFlagSnapshot)) SnapshotGroup();
    api_.SetJoystickDir(Ints([](const TAxisPars& a) { return a.JoystickDir; }));
  }

 private:
  TVantikGer& api_;
  const TControlPars& pars_;
  TConnectPars connect_;
  int32_t count_ = 0;
};

}  // namespace

int32_t ApplyControlPars(TVantikGer& api, int32_t mode, const TControlPars& pars, bool enableLogFile) {
  // A record of the wrong layout would send garbage to the controller.
  if (!ControlParsSizeValid(pars)) return kErrRecordSize;
  TApplier a(api, pars);
  switch (mode) {
    case kApplyAll:
      a.All(enableLogFile);
      break;
    case kApplyPositionController:
      // Single-group modes keep the same gates as mode 0: details for the position controller, the
      // detail flags for snapshot and trigger.
      if (a.HasDetails()) a.PositionControllerGroup();
      break;
    case kApplySnapshot:
      if (a.DetFlag(kDetFlagSnapshot)) a.SnapshotGroup();
      break;
    case kApplyTrigger:
      if (a.DetFlag(kDetFlagTrigger)) a.TriggerGroup();
      break;
    default:
      break;
  }
  return 0;
}

void ResendAfterCalibration(TVantikGer& api, const TControlPars& pars) {
  if (!ControlParsSizeValid(pars)) return;
  TApplier a(api, pars);
  // Nothing is resent unless the controller has details and at least one axis in the record has an
  // encoder.
  if (!a.HasDetails() || a.EncoderMask() == 0) return;
  a.EncoderGroup();
  a.PositionControllerGroup();
}

int32_t SendInitCommands(TVantikGer& api, const std::vector<std::string>& initCommands, const TConfigLog& log) {
  if (initCommands.empty()) return api.ApplyControlPars(kApplyAll);
  static const std::string kMaxAxis = "!configmaxaxis";
  int32_t result = 0;
  for (const std::string& line : initCommands) {
    // The keyword is searched anywhere in the line, and such lines bypass CheckInitCommandLine.
    // The text after it is trimmed and parsed, so "!configmaxaxis 3" calls ConfigMaxAxes(3).
    const size_t at = line.find(kMaxAxis);
    if (at != std::string::npos) {
      int32_t n = 0;
      if (!TryParseInt32(TrimBlanks(std::string_view(line).substr(at + kMaxAxis.size())), n)) {
        if (log) log("Init command skipped, no axis count: \"" + Printable(line, 200) + "\"");
        continue;
      }
      result = api.ConfigMaxAxes(n);
      // A failing axis-count setting stops the remaining lines, unlike a failing SendString.
      if (result != 0) return result;
      continue;
    }
    std::string reason;
    const std::string command = CheckInitCommandLine(line, &reason);
    if (command.empty()) {
      if (log) log("Init command refused, not sent, because " + reason + ": \"" + Printable(line, 200) + "\"");
      // A refused line sets the result but does not end the loop. A later sent line overwrites it,
      // and skipped lines leave it as it was.
      result = kInitLineRefused;
      continue;
    }
    std::string reply;
    result = api.SendString(command + "\r", reply, false, 1000);
  }
  return result;
}

}  // namespace ortax
