/*
 * Implements the card model's command set on top of Tst_VantikIPR. Each setter turns an axis
 * vector, mask or value into one "!keyword ..." line sent with WriteLine. Each getter asks with
 * the same keyword and parses the reply words into per-axis values. Two macros generate the motor
 * parameter group, pairing a vector setter with a query getter on one keyword. ExtendedSpeeds,
 * switched by UseOldCommandset, makes the speed and acceleration setters also send the
 * calibration/range and deceleration values. Axis-selective moves build a single move line through
 * MaskedMove and MoveField, unless the XY plane correction is on, in which case the base class
 * handles them.
 */
#include "models/st_VantikPP.h"

#include <algorithm>

#include "models/ControlPars.h"
#include "transport/if_Ger.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {
// Helpers for command fields: Int gives the decimal text of a number, B gives "1" or "0" for a
// flag.
std::string Int(int64_t n) { return std::to_string(n); }
const char* B(bool on) { return on ? "1" : "0"; }
}  // namespace

TSt_VantikPP::TSt_VantikPP(TVantikControl* owner) : Tst_VantikIPR(owner) {}

void TSt_VantikPP::SetAxisCount(uint8_t n) {
  // The card reports errors on its own channel unless told not to; the
  // information version is asked once to wake the card's command channel.
  WriteLine("!errorchannel 0\r");
  (void)GetVersionStrInfo();
  Tst_VantikIPR::SetAxisCount(n);
}

// Whole values go out without decimals and any other value with four, through FormatValue, for
// example 7.0 gives "7" and 7.5 goes through FormatFixed with 4 digits.
std::string TSt_VantikPP::FormatPosition(double x) { return FormatValue(x, 4); }

// Only the flag changes and nothing is sent, so it takes effect on the next speed or acceleration
// setter call.
void TSt_VantikPP::UseOldCommandset(bool on) { ExtendedSpeeds = on; }

// ---------------------------------------------------------------------------
// Speeds

void TSt_VantikPP::SetVel(const TAxisVector& v) {
  // All axes go in one line with 4 digits; with ExtendedSpeeds the same vector is also sent under
  // calibrmvel.
  SendFloatVector("vel", v, 4);
  if (ExtendedSpeeds) SetCalibRMVel(v);
}

void TSt_VantikPP::SetVelSingleAxis(int32_t axis, double v) {
  const std::string l = AxisLetter(axis);
  // AxisLetter gives an empty text for an axis it cannot name, and then nothing is written.
  if (l.empty()) return;
  WriteLine("!vel " + l + " " + FormatPosition(v) + "\r");
  if (ExtendedSpeeds) WriteLine("!calibrmvel " + l + " " + FormatPosition(v) + "\r");
}

void TSt_VantikPP::SetAccel(const TAxisVector& v) {
  SendFloatVector("accel", v, 4);
  // With ExtendedSpeeds one acceleration vector also becomes the deceleration and the
  // calibration/range acceleration, so all three are sent equal through the macro-generated
  // setters below.
  if (ExtendedSpeeds) {
    SetDeceleration(v);
    SetCalibRMAccel(v);
  }
}

void TSt_VantikPP::SetAccelSingleAxis(int32_t axis, double v) {
  const std::string l = AxisLetter(axis);
  if (l.empty()) return;
  WriteLine("!accel " + l + " " + FormatPosition(v) + "\r");
  // Mirrors SetAccel for one axis: the same value is written under decel and calibrmaccel.
  if (ExtendedSpeeds) {
    WriteLine("!decel " + l + " " + FormatPosition(v) + "\r");
    WriteLine("!calibrmaccel " + l + " " + FormatPosition(v) + "\r");
  }
}

void TSt_VantikPP::SetDecelSingleAxis(int32_t axis, double v) {
  const std::string l = AxisLetter(axis);
  // Unlike the accel setter, only the decel keyword is sent, whatever ExtendedSpeeds says.
  if (!l.empty()) WriteLine("!decel " + l + " " + FormatPosition(v) + "\r");
}

// The card has no velocity factor: every present axis runs at factor 1.
TAxisVector TSt_VantikPP::GetVelFac() {
  TAxisVector v{};
  // Slots past Axes() keep their value-initialised zero, so with 3 axes the result is {1,1,1,0}.
  for (int i = 0; i < Axes(); ++i) v[static_cast<size_t>(i)] = 1.0;
  return v;
}
// Factors are accepted and dropped, so GetVelFac keeps reporting 1 for every present axis.
void TSt_VantikPP::SetVelFac(const TAxisVector&) {}
void TSt_VantikPP::SetVelFacSingleAxis(int32_t, double) {}

// ---------------------------------------------------------------------------
// Motor parameter group

#define ORTAX_PP_FLOAT_VECTOR(Name, kw)                                                   \
  void TSt_VantikPP::Set##Name(const TAxisVector& v) { SendFloatVector(kw, v, 4); }       \
  TAxisVector TSt_VantikPP::Get##Name() { return QueryFloatVector(kw); }
// Each line defines Set<Name>, sending the vector with 4 digits, and Get<Name>, querying the same
// keyword. The card sees only the keyword text, which can differ from the method name, for example
// CalibRMBackSpeed uses calibrmbspeed and Deceleration uses decel.
ORTAX_PP_FLOAT_VECTOR(MotorCurrent, "motorcurrent")
ORTAX_PP_FLOAT_VECTOR(AccelJerk, "acceljerk")
ORTAX_PP_FLOAT_VECTOR(DecelJerk, "deceljerk")
ORTAX_PP_FLOAT_VECTOR(StopDecelJerk, "stopdeceljerk")
ORTAX_PP_FLOAT_VECTOR(CalibRMVel, "calibrmvel")
ORTAX_PP_FLOAT_VECTOR(CalibRMAccel, "calibrmaccel")
ORTAX_PP_FLOAT_VECTOR(CalibRMJerk, "calibrmjerk")
ORTAX_PP_FLOAT_VECTOR(CalibRMBackSpeed, "calibrmbspeed")
ORTAX_PP_FLOAT_VECTOR(JoyVel, "joyvel")
ORTAX_PP_FLOAT_VECTOR(StopDecel, "stopdecel")
ORTAX_PP_FLOAT_VECTOR(MaxUserCurrent, "maxusercur")
ORTAX_PP_FLOAT_VECTOR(MotorMaxVel, "motormaxvel")
ORTAX_PP_FLOAT_VECTOR(MotorStandForce, "motorstandforce")
ORTAX_PP_FLOAT_VECTOR(MotorStandMoment, "motorstandmoment")
ORTAX_PP_FLOAT_VECTOR(Deceleration, "decel")
#undef ORTAX_PP_FLOAT_VECTOR

#define ORTAX_PP_INT_VECTOR(Name, kw)                                                     \
  void TSt_VantikPP::Set##Name(const TAxisIntVector& v) { SendIntVector(kw, v); }         \
  TAxisIntVector TSt_VantikPP::Get##Name() { return QueryIntVector(kw); }
ORTAX_PP_INT_VECTOR(MotorFieldDir, "motorfielddir")
ORTAX_PP_INT_VECTOR(MotorType, "motortype")
ORTAX_PP_INT_VECTOR(GearNumerator, "gearnumerator")
ORTAX_PP_INT_VECTOR(GearDenominator, "geardenominator")
#undef ORTAX_PP_INT_VECTOR

// ---------------------------------------------------------------------------
// Gear, power stages, encoder position

void TSt_VantikPP::SetGear(const TAxisVector& v) {
  // A ratio is sent as a fraction over 100, rounded to whole hundredths: 2.5 becomes 250/100, and
  // 1.234 becomes 123/100, which reads back as 1.23.
  TAxisIntVector num{};
  for (size_t i = 0; i < 4; ++i) num[i] = RoundToInt32(v[i] * 100.0);
  SendIntVector("gearnumerator", num);
  // All four denominators are written as 100 whatever the axis count, so GetGearDenominator then
  // returns 100 for each slot.
  SendIntVector("geardenominator", {100, 100, 100, 100});
}

TAxisVector TSt_VantikPP::GetGear() {
  const TAxisVector num = QueryFloatVector("gearnumerator");
  const TAxisVector den = QueryFloatVector("geardenominator");
  TAxisVector gear{};
  // Both parts are read as floats and divided, 250/100 giving 2.5. A denominator of 0.0001 or less
  // gives 0 instead of a division.
  for (size_t i = 0; i < 4; ++i) gear[i] = den[i] > 0.0001 ? num[i] / den[i] : 0.0;
  return gear;
}

namespace {
// The first `axes` slots are 1 or 0 as `on` says and the rest stay 0, so 3 axes switched on give
// {1,1,1,0}.
TAxisIntVector OnePerAxis(int axes, bool on) {
  TAxisIntVector v{};
  for (int i = 0; i < axes; ++i) v[static_cast<size_t>(i)] = on ? 1 : 0;
  return v;
}
}  // namespace

void TSt_VantikPP::SetPowerAmplifier(bool on) { SendIntVector("pa", OnePerAxis(Axes(), on)); }

bool TSt_VantikPP::GetPowerAmplifier() {
  const TAxisIntVector v = QueryIntVector("pa");
  // Reports on only if every present axis reads non-zero, so a single stage off gives false. With
  // zero axes the loop is skipped and the result is true.
  for (int i = 0; i < Axes(); ++i) {
    if (v[static_cast<size_t>(i)] == 0) return false;
  }
  return true;
}

void TSt_VantikPP::SetEncoderPosition(bool on) { SendIntVector("encpos", OnePerAxis(Axes(), on)); }

bool TSt_VantikPP::GetEncoderPosition() {
  const TAxisIntVector v = QueryIntVector("encpos");
  // Opposite rule to GetPowerAmplifier: one present axis with a positive encpos value is enough
  // for true.
  for (int i = 0; i < Axes(); ++i) {
    if (v[static_cast<size_t>(i)] > 0) return true;
  }
  return false;
}

// ---------------------------------------------------------------------------
// Joystick, switches, outputs

void TSt_VantikPP::SetJoystickAxes(int32_t mask) { SendMaskVector("joyenable", mask); }

int32_t TSt_VantikPP::GetJoystickAxes() {
  const std::string reply = TrimReply(Ask("joyenable"));
  int32_t mask = 0;
  // Bit i stands for axis i+1, and any word other than "0" counts as enabled, so the reply "1 0 2"
  // with three axes gives binary 101, which is 5.
  for (int i = 0; i < Axes(); ++i) {
    const std::string w = ReplyWord(reply, i);
    // a missing word enables nothing
    if (!w.empty() && w != "0") mask |= 1 << i;
  }
  return mask;
}

void TSt_VantikPP::SetSwChange(int32_t mask) { SendMaskVector("swchange", mask); }

int32_t TSt_VantikPP::GetSwChange() {
  const std::string reply = TrimReply(Ask("swchange"));
  int32_t mask = 0;
  for (int i = 0; i < Axes(); ++i) {
    // Stricter than GetJoystickAxes: only a word that is exactly "1" sets the bit, so "1 2 1"
    // gives binary 101, which is 5.
    if (ReplyWord(reply, i) == "1") mask |= 1 << i;
  }
  return mask;
}

// Any mode of 1 or more switches the joystick on; zero and negative modes switch it off.
void TSt_VantikPP::SetJoystickMode(int32_t mode) { WriteLine(mode >= 1 ? "!joy 1\r" : "!joy 0\r"); }

void TSt_VantikPP::SetDigitalOutput(int32_t index, bool on) {
  // Negative indexes are ignored. Outputs 0 to 15 use digout and 16 and above use digoutext, with
  // the index passed unchanged, so index 20 on gives "!digoutext 20 1".
  if (index < 0) return;
  if (index < 16) {
    WriteLine("!digout " + Int(index) + " " + B(on) + "\r");
  } else {
    WriteLine("!digoutext " + Int(index) + " " + B(on) + "\r");
  }
}

void TSt_VantikPP::SetDigitalOutputs(int32_t bits) {
  // Character k is output k, and bits above 15 are ignored, so bits 5 (binary 101) gives "!digout
  // *1010000000000000".
  std::string s(16, '0');
  for (int k = 0; k < 16; ++k) {
    if (bits & (1 << k)) s[static_cast<size_t>(k)] = '1';
  }
  WriteLine("!digout *" + s + "\r");
}

// ---------------------------------------------------------------------------
// Limits, axis count

int32_t TSt_VantikPP::GetLimit(int32_t axis, double& min, double& max) {
  const std::string l = AxisLetter(axis);
  // An axis without a letter returns 0 and leaves min and max untouched.
  if (l.empty()) return 0;
  const std::string reply = TrimReply(Ask("lim " + l));
  // A reply containing "-.-" returns kNoLimit without writing min or max.
  if (reply.find("-.-") != std::string::npos) return kNoLimit;
  const double lo = WordToFloat(ReplyWord(reply, 0), true);
  const double hi = WordToFloat(ReplyWord(reply, 1), true);
  min = lo;
  max = hi;
  return 0;
}

void TSt_VantikPP::ConfigMaxAxes(int32_t n) {
  WriteLine("!configmaxaxis " + Int(n) + "\r");
  // The count is read back after writing. A card that answers 3 to a request for 5 leaves
  // AxisCount as it was.
  const int32_t confirmed = QueryInt("configmaxaxis");
  // Only an axis count the model can serve is taken over.
  if (confirmed == n && n >= 1 && n <= 4) AxisCount = static_cast<uint8_t>(n);
}

// ---------------------------------------------------------------------------
// Operations the card does not have: nothing is sent, getters give zeros.

void TSt_VantikPP::SetDelay(int32_t) {}
int32_t TSt_VantikPP::GetDelay() { return 0; }
void TSt_VantikPP::SetJoystickFilter(bool) {}
// Both outputs are zeroed so callers always get defined values.
void TSt_VantikPP::GetSnapshotPar(int32_t& first, int32_t& second) { first = second = 0; }
void TSt_VantikPP::SetController(const TAxisIntVector&) {}
void TSt_VantikPP::SetControllerCall(int32_t) {}
void TSt_VantikPP::SetControllerSteps(const TAxisVector&) {}
void TSt_VantikPP::SetControllerFactor(const TAxisVector&) {}
void TSt_VantikPP::SetControllerTWDelay(int32_t) {}
void TSt_VantikPP::SetControllerTimeout(int32_t) {}
TAxisIntVector TSt_VantikPP::GetController() { return {}; }
int32_t TSt_VantikPP::GetControllerCall() { return 0; }
TAxisVector TSt_VantikPP::GetControllerSteps() { return {}; }
TAxisVector TSt_VantikPP::GetControllerFactor() { return {}; }
int32_t TSt_VantikPP::GetControllerTWDelay() { return 0; }
int32_t TSt_VantikPP::GetControllerTimeout() { return 0; }
void TSt_VantikPP::SetCtrFastMoveOn() {}
void TSt_VantikPP::SetCtrFastMoveOff() {}
bool TSt_VantikPP::GetCtrFastMove() { return false; }
void TSt_VantikPP::ClearCtrFastMoveCounter() {}
TAxisIntVector TSt_VantikPP::GetCtrFastMoveCounter() { return {}; }
void TSt_VantikPP::SetCalibBackSpeed(int32_t) {}
int32_t TSt_VantikPP::GetCalibBackSpeed() { return 0; }
void TSt_VantikPP::SetRefSpeed(int32_t) {}
int32_t TSt_VantikPP::GetRefSpeed() { return 0; }

// ---------------------------------------------------------------------------
// Axis-selective moves

std::string TSt_VantikPP::MoveField(int32_t axis, double value) const {
  const int digits = MoveDigits(axis);
  // Unit digits below 4 use FormatValueText, which drops the decimals of whole values. Otherwise
  // the position text is used, which switches to fixed form only for long or exponent text.
  if (digits < 4) return FormatValueText(value, digits);
  return FormatPositionText(value);
}

void TSt_VantikPP::MaskedMove(const TAxisVector& values, bool relative, bool wait,
                              const TAxisFlags& axes) {
  // Only the first Axes() flags are looked at; flags of absent axes have no effect.
  const int n = Axes();
  bool any = false;
  for (int i = 0; i < n; ++i) any = any || axes[static_cast<size_t>(i)] != 0;
  if (!any) return;  // nothing selected: nothing moves, nothing to wait for
  // One field per present axis in axis order: a relative move over 3 axes with flags {1,0,1} gives
  // "!mor d1 * d3\r", where d1 and d3 are the converted deltas.
  std::string text = relative ? "!mor" : "!moa";
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (axes[k] == 0) {
      text += " *";
      continue;
    }
    // Values are converted to controller units first, deltas through RelToController and targets
    // through ToController, both taking the 1-based axis number.
    const double c = relative ? RelToController(i + 1, values[k]) : ToController(i + 1, values[k]);
    text += " " + MoveField(i + 1, c);
  }
  text += "\r";

  WriteMove(text, wait);
  // LastPos is updated after WriteMove returns, in the caller's units; if WriteMove raises, it
  // stays unchanged. A relative move adds the delta to the old LastPos.
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (axes[k] != 0) LastPos[k] = relative ? LastPos[k] + values[k] : values[k];
  }
}

void TSt_VantikPP::MoveAbsMasked(const TAxisVector& target, bool wait, const TAxisFlags& axes) {
  // The plane correction needs both X and Y of a target: the general form.
  if (XYCorrectionOn && XYCorrection) {
    Tst_VantikIPR::MoveAbsMasked(target, wait, axes);
    return;
  }
  MaskedMove(target, false, wait, axes);
}

void TSt_VantikPP::MoveRelMasked(const TAxisVector& delta, bool wait, const TAxisFlags& axes) {
  // Same split as MoveAbsMasked: with the plane correction active, the base class performs the
  // move.
  if (XYCorrectionOn && XYCorrection) {
    Tst_VantikIPR::MoveRelMasked(delta, wait, axes);
    return;
  }
  MaskedMove(delta, true, wait, axes);
}

// ---------------------------------------------------------------------------
// Configuration read-back

void TSt_VantikPP::ReadControlPars(TControlPars& pars) {
  // The bits of det decide which optional groups are queried further down; a value of 0 leaves
  // only the unconditional groups.
  const int32_t det = ReplyToIntOrZero(GetVersionStrDet());
  TAxisPars* ax = pars.Axis;

  const TAxisIntVector active = QueryIntVector("axis");
  // An axis counts as active only for a reply of exactly 1, and all four slots are written
  // regardless of Axes().
  for (int i = 0; i < 4; ++i) ax[i].Active = active[static_cast<size_t>(i)] == 1;

  const TAxisVector pitch = QueryFloatVector("pitch");
  const TAxisVector current = GetMotorCurrent();
  const TAxisVector reduction = QueryFloatVector("reduction");
  const TAxisIntVector dim = GetDimensions();
  const TAxisVector gear = GetGear();
  const TAxisIntVector joydir = QueryIntVector("joydir");
  const TAxisVector accel = QueryFloatVector("accel");
  const TAxisVector vel = QueryFloatVector("vel");
  for (size_t i = 0; i < 4; ++i) {
    ax[i].Pitch = pitch[i];
    ax[i].MotorCurrent = current[i];
    // The reduction arrives as a fraction and is stored as a whole percentage: 0.5 becomes 50.
    ax[i].CurrentReduction = RoundToInt32(reduction[i] * 100.0);
    // Clamping before the narrowing cast turns -1 into 0 and 300 into 255.
    ax[i].Dimension = static_cast<uint8_t>(std::clamp(dim[i], 0, 255));
    ax[i].Gear = gear[i];
    ax[i].JoystickDir = joydir[i];
    ax[i].Accel = accel[i];
    ax[i].Vel = vel[i];
  }

  for (int i = 0; i < Axes(); ++i) {
    const std::string l = AxisLetter(i + 1);
    double lo = 0.0, hi = 0.0;
    GetLimit(i + 1, lo, hi);  // "-.-": no limit set, both stay 0
    ax[i].LimitMin = lo;
    ax[i].LimitMax = hi;
    int32_t soft = QueryInt("limctr " + l);
    // A positive limctr value has the nosetlimit value added, so 2 and 1 give SoftLimit 3; zero or
    // negative values are stored as read.
    if (soft > 0) soft += QueryInt("nosetlimit " + l);
    ax[i].SoftLimit = soft;
  }

  for (int i = 0; i < Axes(); ++i) {
    const std::string l = AxisLetter(i + 1);
    const TAxisIntVector act = QueryIntVector("swact " + l);
    ax[i].LimitSw0Active = act[0] != 0;
    ax[i].LimitSwRefActive = act[1] != 0;
    ax[i].LimitSwEndActive = act[2] != 0;
    const TAxisIntVector pol = QueryIntVector("swpol " + l);
    // Polarity flags are true for a reply of 0, while the active flags above are true for any
    // non-zero reply.
    ax[i].LimitSw0Polarity = pol[0] == 0;
    ax[i].LimitSwRefPolarity = pol[1] == 0;
    ax[i].LimitSwEndPolarity = pol[2] == 0;
  }

  const TAxisIntVector dir = QueryIntVector("axisdir");
  for (size_t i = 0; i < 4; ++i) ax[i].AxisDirection = dir[i];

  // Any of the low four bits of det reads encperiod and encref; bits 0x2000, 0x800 and 0x1000 gate
  // the trigger, snapshot and TVR reads below.
  if (det & 15) {
    const TAxisVector period = QueryFloatVector("encperiod");
    const TAxisIntVector ref = QueryIntVector("encref");
    for (size_t i = 0; i < 4; ++i) {
      ax[i].EncoderPeriod = period[i];
      ax[i].EncoderRefSignal = ref[i] != 0;
    }
  }

  if (det & 0x2000) ReadTriggerPars(pars);

  if (det & 0x800) {
    // Snapshot flags are true only for a reply of exactly 1.
    pars.Snapshot = QueryInt("sns") == 1;
    pars.SnapshotAuto = QueryInt("snsm") == 1;
  }

  if (det & 0x1000) {
    const TAxisIntVector tvr = QueryIntVector("tvr");
    const TAxisVector tvrf = QueryFloatVector("tvrf");
    for (size_t i = 0; i < 4; ++i) {
      ax[i].TVRMode = tvr[i];
      ax[i].FactorTVR = tvrf[i];
    }
  }
}

}  // namespace ortax
