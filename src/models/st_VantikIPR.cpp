/*
 * Drives a motion controller over a line-based text protocol: settings go out as "!keyword args\r"
 * lines, and values come back from "?keyword\r" queries whose replies are trimmed, split into
 * words and parsed. Most setter/getter pairs are built by macros from a few generic helpers for
 * float vectors, integer vectors, axis masks, single integers and switches. Positions pass through
 * spline correction and the per-axis AxisFactor in ToController/FromController, and relative
 * distances are derived from LastPos. Members such as AutoStatusCache, SpeedPoti and Dimension
 * cache controller state between calls. ReadControlPars fills a TControlPars record from many
 * queries, reading optional groups only when bits of the "det" reply are set, and GetConfig reads
 * a multi-line block straight from the port.
 */
#include "models/st_VantikIPR.h"

#include <algorithm>
#include <cstdio>

#include "models/ControlPars.h"
#include "transport/if_Ger.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {
// Turns a switch state into the protocol's argument word, "1" for on and "0" for off.
const char* B(bool on) { return on ? "1" : "0"; }
// Takes a 64-bit value so that derived numbers such as the vlevel slot indexes are printed without
// narrowing.
std::string Int(int64_t n) { return std::to_string(n); }
}  // namespace

// Starts as control kind 6 with command retry on, and with both correction modes off until tables
// are loaded.
Tst_VantikIPR::Tst_VantikIPR(TVantikControl* owner) : Tst_ger(owner) {
  ControlKind = 6;
  RetryEnabled = true;
  SplineCorrectionOn = false;
  XYCorrectionOn = false;
}

// Releases any loaded correction objects through UnloadCorrection.
Tst_VantikIPR::~Tst_VantikIPR() { UnloadCorrection(); }

// Turns off both correction switches and releases both correction objects; afterwards no
// correction is loaded or enabled.
void Tst_VantikIPR::UnloadCorrection() {
  SplineCorrectionOn = false;
  XYCorrectionOn = false;
  SplineCorrection.reset();
  XYCorrection.reset();
}

// ---------------------------------------------------------------------------
// Generic keyword helpers

void Tst_VantikIPR::SendSetting(const std::string& kw, const std::string& args) {
  // For example, SendSetting("delay", "5") writes "!delay 5\r", with a single space between the
  // keyword and its arguments.
  WriteLine("!" + kw + " " + args + "\r");
}

std::string Tst_VantikIPR::Ask(const std::string& kw, int32_t timeout) {
  // Sends "?kw\r" and returns the reply line that QueryLine reads within the given timeout.
  return QueryLine("?" + kw + "\r", timeout);
}

double Tst_VantikIPR::WordToFloat(const std::string& word, bool emptyIsZero) {
  // With emptyIsZero the lenient parser is used, so an empty or missing word reads as 0.0 instead
  // of being parsed strictly.
  return emptyIsZero ? ReplyToFloatOrZero(word) : ReplyToFloat(word);
}

void Tst_VantikIPR::SendFloatVector(const std::string& kw, const TAxisVector& values,
                                    int32_t count) {
  std::string text = "!" + kw;
  // Sends at most count values and never more than the controller's axis count; for example,
  // Axes() == 2 with count 4 writes just "!kw a b\r".
  int n = std::min<int>(Axes(), count);
  for (int i = 0; i < n; ++i) text += " " + FormatPosition(values[i]);
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SendFloatVectorDigits(const std::string& kw, const TAxisVector& values,
                                          int32_t digits, int32_t count) {
  std::string text = "!" + kw;
  int n = std::min<int>(Axes(), count);
  // Same as SendFloatVector, except that each value is formatted with an explicit number of digits
  // instead of the position format.
  for (int i = 0; i < n; ++i) text += " " + FormatValue(values[i], digits);
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SendTvrFloatVector(const std::string& kw, const TAxisVector& values,
                                       int32_t count) {
  std::string text = "!" + kw;
  // TVR vectors are limited by the TVR axis count rather than the motion axis count.
  int n = std::min<int>(TvrAxes(), count);
  for (int i = 0; i < n; ++i) text += " " + FormatTvrValue(values[i]);
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SendIntVector(const std::string& kw, const TAxisIntVector& values) {
  std::string text = "!" + kw;
  // Sends exactly Axes() integers; there is no count argument to limit the number.
  for (int i = 0; i < Axes(); ++i) text += " " + Int(values[i]);
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SendTvrIntVector(const std::string& kw, const TAxisIntVector& values) {
  std::string text = "!" + kw;
  for (int i = 0; i < TvrAxes(); ++i) text += " " + Int(values[i]);
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SendMaskVector(const std::string& kw, int32_t mask) {
  std::string text = "!" + kw;
  // Bit i of the mask becomes word i; for example, mask 5 with three axes writes "!kw 1 0 1\r".
  for (int i = 0; i < Axes(); ++i) text += (mask & (1 << i)) ? " 1" : " 0";
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SendRaw64(const std::string& kw, double value) {
  char hex[17];
  // Sends the double's raw 64-bit pattern as 16 uppercase hex digits after a "$"; the 17-byte
  // buffer holds those 16 digits plus the terminator.
  std::snprintf(hex, sizeof hex, "%016llX",
                static_cast<unsigned long long>(static_cast<uint64_t>(DoubleToRaw64(value))));
  WriteLine("!" + kw + " $" + hex + "\r");
}

TAxisVector Tst_VantikIPR::QueryFloatWords(const std::string& kw, int count) {
  TAxisVector values{};
  std::string reply = TrimReply(Ask(kw));
  // ctrs and ctrf replies separate their values with commas, so the commas are turned into spaces
  // to let ReplyWord split them like every other reply.
  if (EqualsNoCase(kw, "ctrs") || EqualsNoCase(kw, "ctrf")) {
    std::replace(reply.begin(), reply.end(), ',', ' ');
  }
  // Limits count to the four vector slots; words missing from the reply become 0.0 through the
  // lenient parser.
  count = std::clamp(count, 0, 4);
  for (int i = 0; i < count; ++i) values[i] = WordToFloat(ReplyWord(reply, i), true);
  return values;
}

TAxisVector Tst_VantikIPR::QueryFloatVector(const std::string& kw) {
  return QueryFloatWords(kw, Axes());
}

TAxisVector Tst_VantikIPR::QueryTvrFloatVector(const std::string& kw) {
  return QueryFloatWords(kw, TvrAxes());
}

TAxisVector Tst_VantikIPR::QueryPositionVector(const std::string& kw) {
  // Reads raw controller values and converts each of them back into user units.
  return FromControllerVector(QueryFloatVector(kw));
}

TAxisIntVector Tst_VantikIPR::QueryIntVector(const std::string& kw) {
  std::string reply = TrimReply(Ask(kw));
  TAxisIntVector values{};
  // Always parses four words whatever the axis count, and missing or empty words give 0.
  for (int i = 0; i < 4; ++i) values[i] = ReplyToIntOrZero(ReplyWord(reply, i));
  return values;
}

// Uses the strict integer parser on the whole trimmed reply, unlike the vector queries, which
// treat empty words as zero.
int32_t Tst_VantikIPR::QueryInt(const std::string& kw) { return ReplyToInt(TrimReply(Ask(kw))); }

double Tst_VantikIPR::QueryFloat(const std::string& kw) {
  return WordToFloat(TrimReply(Ask(kw)), false);
}

double Tst_VantikIPR::QueryRaw64(const std::string& kw) { return ParseRaw64Reply(Ask(kw)); }

// ---------------------------------------------------------------------------
// Axis units

TAxisVector Tst_VantikIPR::ToControllerVector(const TAxisVector& x) {
  TAxisVector r{};
  // Axis numbers passed to ToController are 1-based, while vector slots are 0-based.
  for (int i = 0; i < 4; ++i) r[i] = ToController(i + 1, x[i]);
  return r;
}

double Tst_VantikIPR::ToController(int32_t axis, double x) {
  if (axis < 1 || axis > 4) return 0.0;
  // Correction is applied in user units first and the result is then scaled; for example, a
  // corrected value of 1.5 with factor 200 gives 300.
  return ApplySplineCorrection(axis, x, false) * AxisFactor[axis - 1];
}

TAxisVector Tst_VantikIPR::FromControllerVector(const TAxisVector& x) {
  TAxisVector r{};
  for (int i = 0; i < 4; ++i) r[i] = FromController(i + 1, x[i]);
  return r;
}

double Tst_VantikIPR::FromController(int32_t axis, double x) {
  if (axis < 1 || axis > 4) return 0.0;
  double f = AxisFactor[axis - 1];
  // a zero factor would turn every reading into infinity
  if (f != 0.0) x /= f;
  // This reverses ToController in the opposite order, dividing first and then applying the inverse
  // correction (true); for example, 300 / 200 = 1.5 goes into the correction.
  return ApplySplineCorrection(axis, x, true);
}

TAxisVector Tst_VantikIPR::RelToControllerVector(const TAxisVector& d) {
  TAxisVector r{};
  for (int i = 0; i < 4; ++i) r[i] = RelToController(i + 1, d[i]);
  return r;
}

double Tst_VantikIPR::RelToController(int32_t axis, double d) {
  if (axis < 1 || axis > 4) return 0.0;
  // A relative move is converted as the difference of two absolute conversions around the last
  // known position, so nonlinear correction is respected; for example, LastPos 10, d 2 and a plain
  // factor 100 give 1200 - 1000 = 200.
  double base = LastPos[axis - 1];
  return ToController(axis, base + d) - ToController(axis, base);
}

// Defers to the base class; SetPitch relies on this call to fill sent with the pitch values that
// it then transmits.
void Tst_VantikIPR::RecalcAxisFactors(TAxisVector& sent) { Tst_ger::RecalcAxisFactors(sent); }

// ---------------------------------------------------------------------------
// Keyword groups: one row per setter/getter pair of the same shape.

// Floating-point axis vectors, no unit conversion.
#define ORTAX_FLOAT_VECTOR(Name, kw)                                                       \
  void Tst_VantikIPR::Set##Name(const TAxisVector& v) { SendFloatVector(kw, v, 4); }       \
  TAxisVector Tst_VantikIPR::Get##Name() { return QueryFloatVector(kw); }
// Each row defines Set<Name>, which sends up to four values capped by Axes(), and Get<Name>, which
// reads Axes() words, both without unit conversion.
ORTAX_FLOAT_VECTOR(Accel, "accel")
ORTAX_FLOAT_VECTOR(Reduction, "reduction")
ORTAX_FLOAT_VECTOR(Gear, "gear")
ORTAX_FLOAT_VECTOR(VelFac, "velfac")
ORTAX_FLOAT_VECTOR(OutFuncLev, "opfl")
ORTAX_FLOAT_VECTOR(FactorTVR, "tvrf")
ORTAX_FLOAT_VECTOR(MotorCurrent, "cur")
ORTAX_FLOAT_VECTOR(StopAccel, "stopaccel")
ORTAX_FLOAT_VECTOR(DigJoySpeed, "speed")
ORTAX_FLOAT_VECTOR(CalibOffset, "caliboffset")
ORTAX_FLOAT_VECTOR(RMOffset, "rmoffset")
ORTAX_FLOAT_VECTOR(BPZTrackballBackLash, "bpzbl")
ORTAX_FLOAT_VECTOR(ControllerFactor, "ctrf")
#undef ORTAX_FLOAT_VECTOR

TAxisVector Tst_VantikIPR::GetPitch() { return QueryFloatVector("pitch"); }
// The hwcount encoder reading is returned as raw controller numbers, without FromController.
TAxisVector Tst_VantikIPR::GetEncoder() { return QueryFloatVector("hwcount"); }

// Velocity is sent with one digit through FormatValue, but it is read back with the default float
// parsing.
void Tst_VantikIPR::SetVel(const TAxisVector& v) { SendFloatVectorDigits("vel", v, 1, 4); }
TAxisVector Tst_VantikIPR::GetVel() { return QueryFloatVector("vel"); }

// Distances that are not positions: scaled by the axis factors.
#define ORTAX_SCALED_VECTOR(Name, kw, onlyPositive)                                        \
  void Tst_VantikIPR::Set##Name(const TAxisVector& v) {                                    \
    TAxisVector s{};                                                                       \
    for (int i = 0; i < 4; ++i) s[i] = v[i] * AxisFactor[i];                               \
    SendFloatVector(kw, s, 4);                                                             \
  }                                                                                        \
  TAxisVector Tst_VantikIPR::Get##Name() {                                                 \
    TAxisVector v = QueryFloatVector(kw);                                                  \
    for (int i = 0; i < 4; ++i) {                                                          \
      if (onlyPositive ? AxisFactor[i] > 0.0 : AxisFactor[i] != 0.0) v[i] /= AxisFactor[i]; \
    }                                                                                      \
    return v;                                                                              \
  }
// Set multiplies each value by AxisFactor, for example 0.01 × 200 = 2 sent. Get divides only when
// the factor is nonzero, or, for Distance, only when it is positive, so a negative factor scales
// on send but not on read.
ORTAX_SCALED_VECTOR(TargetWindow, "twi", false)
ORTAX_SCALED_VECTOR(ControllerSteps, "ctrs", false)
ORTAX_SCALED_VECTOR(Distance, "distance", true)
#undef ORTAX_SCALED_VECTOR

// Integer axis vectors.
#define ORTAX_INT_VECTOR(Name, kw)                                                         \
  void Tst_VantikIPR::Set##Name(const TAxisIntVector& v) { SendIntVector(kw, v); }         \
  TAxisIntVector Tst_VantikIPR::Get##Name() { return QueryIntVector(kw); }
ORTAX_INT_VECTOR(TVRMode, "tvr")
ORTAX_INT_VECTOR(JoystickDir, "joydir")
ORTAX_INT_VECTOR(EncoderRefSignal, "encref")
ORTAX_INT_VECTOR(Controller, "ctr")
ORTAX_INT_VECTOR(AxisDirection, "axisdir")
ORTAX_INT_VECTOR(CalibrateDir, "caldir")
ORTAX_INT_VECTOR(CurrentDelay, "curdelay")
#undef ORTAX_INT_VECTOR

TAxisIntVector Tst_VantikIPR::GetCtrFastMoveCounter() { return QueryIntVector("ctrfmc"); }

// TVR vectors.
void Tst_VantikIPR::SetVelTVRO(const TAxisVector& v) { SendTvrFloatVector("tvrov", v, 4); }
// TVR getters read TvrAxes() words, matching the count that the setters send.
TAxisVector Tst_VantikIPR::GetVelTVRO() { return QueryTvrFloatVector("tvrov"); }
void Tst_VantikIPR::SetAccelTVRO(const TAxisVector& v) { SendTvrFloatVector("tvroa", v, 4); }
TAxisVector Tst_VantikIPR::GetAccelTVRO() { return QueryTvrFloatVector("tvroa"); }
void Tst_VantikIPR::SetTVROutMode(const TAxisIntVector& v) { SendTvrIntVector("tvrout", v); }
// The reply is parsed as four words through QueryIntVector, while the setter sends only TvrAxes()
// values.
TAxisIntVector Tst_VantikIPR::GetTVROutMode() { return QueryIntVector("tvrout"); }
void Tst_VantikIPR::SetTVROutResolution(const TAxisIntVector& v) {
  SendTvrIntVector("tvrores", v);
}
TAxisIntVector Tst_VantikIPR::GetTVROutResolution() { return QueryIntVector("tvrores"); }

void Tst_VantikIPR::SetTVROutPitch(const TAxisVector& v) {
  std::string text = "!tvropitch " + FormatTvrValue(v[0]);
  // The first value is always sent, and each further one only while TvrAxisCount reaches that axis
  // number; for example, TvrAxisCount 2 sends two values.
  for (int i = 2; i <= 4 && TvrAxisCount >= i; ++i) text += " " + FormatTvrValue(v[i - 1]);
  WriteLine(text + "\r");
}
TAxisVector Tst_VantikIPR::GetTVROutPitch() { return QueryTvrFloatVector("tvropitch"); }

// Axis masks.
namespace {
// Bit i set when word i of the reply is exactly "1", for the first `axes` words.
int32_t MaskFromWords(const std::string& reply, int axes) {
  // For example, reply "1 0 1" with axes 3 gives 5; a word such as "01" or "true" leaves its bit
  // clear.
  int32_t mask = 0;
  for (int i = 0; i < axes; ++i) {
    if (ReplyWord(reply, i) == "1") mask |= 1 << i;
  }
  return mask;
}
}  // namespace

void Tst_VantikIPR::SetActiveAxes(int32_t mask) { SendMaskVector("axis", mask); }
// In every mask, bit 0 stands for the first axis, matching the order of the words in the reply.
int32_t Tst_VantikIPR::GetActiveAxes() { return MaskFromWords(TrimReply(Ask("axis")), Axes()); }
void Tst_VantikIPR::SetAutoLimitAfterCalibRM(int32_t mask) { SendMaskVector("nosetlimit", mask); }
int32_t Tst_VantikIPR::GetAutoLimitAfterCalibRM() {
  return MaskFromWords(TrimReply(Ask("nosetlimit")), Axes());
}
int32_t Tst_VantikIPR::GetEncoderMask() { return MaskFromWords(TrimReply(Ask("enc")), Axes()); }
void Tst_VantikIPR::SetEncoderActive(int32_t mask) { SendMaskVector("encmask", mask); }
int32_t Tst_VantikIPR::GetEncoderActive() {
  TAxisIntVector v = QueryIntVector("encmask");
  uint32_t mask = 0;
  // ORs each reply integer shifted left by its axis index; with 0/1 replies this gives one bit per
  // axis.
  for (int i = 0; i < Axes(); ++i) mask |= static_cast<uint32_t>(v[i]) << i;
  return static_cast<int32_t>(mask);
}
void Tst_VantikIPR::SetEncoderMask(int32_t mask) {
  std::string text = "!enc";
  // Builds the same word layout as SendMaskVector, one "1" or "0" per axis.
  for (int i = 0; i < Axes(); ++i) text += std::string(" ") + B(mask & (1 << i));
  WriteLine(text + "\r");
}

// Single integers.
#define ORTAX_SINGLE_INT(Name, kw)                                                         \
  void Tst_VantikIPR::Set##Name(int32_t n) { SendSetting(kw, Int(n)); }                    \
  int32_t Tst_VantikIPR::Get##Name() { return QueryInt(kw); }
// Each row sends "!kw n" and reads the value back with the strict integer parser.
ORTAX_SINGLE_INT(Delay, "delay")
ORTAX_SINGLE_INT(SnapshotFilter, "snsf")
ORTAX_SINGLE_INT(TrigCount, "trigcount")
ORTAX_SINGLE_INT(LimitControlMode, "limmode")
ORTAX_SINGLE_INT(ControllerCall, "ctrc")
ORTAX_SINGLE_INT(ControllerTWDelay, "ctrd")
ORTAX_SINGLE_INT(ControllerTimeout, "ctrt")
ORTAX_SINGLE_INT(CalibBackSpeed, "calbspeed")
ORTAX_SINGLE_INT(RefSpeed, "calrefspeed")
ORTAX_SINGLE_INT(BPZ, "bpz")
ORTAX_SINGLE_INT(JoystickWindow, "joywindow")
ORTAX_SINGLE_INT(OsziDataSize, "oszidatasize")
ORTAX_SINGLE_INT(OsziPreTrigDataSize, "oszipretrigdata")
ORTAX_SINGLE_INT(OsziTrigLevel, "oszitriglevel")
ORTAX_SINGLE_INT(OsziPrescale, "osziprescale")
ORTAX_SINGLE_INT(XYAxisComp, "xycomp")
#undef ORTAX_SINGLE_INT

int32_t Tst_VantikIPR::GetHandWheel() { return QueryInt("hw"); }
// These are read-only status values with no matching setter.
int32_t Tst_VantikIPR::GetInputTrigMove() { return QueryInt("itm"); }
int32_t Tst_VantikIPR::GetSecurityStatus() { return QueryInt("securitystatus"); }
int32_t Tst_VantikIPR::GetSecurityErr() { return QueryInt("securityerror"); }
int32_t Tst_VantikIPR::GetOsziStatus() { return QueryInt("oszistatus"); }

// Switches.
#define ORTAX_SWITCH(SetName, GetName, kw)                                                 \
  void Tst_VantikIPR::SetName(bool on) { SendSetting(kw, B(on)); }                         \
  bool Tst_VantikIPR::GetName() { return QueryInt(kw) == 1; }
// A getter reports true only when the reply parses to exactly 1; the JoyChangeAxis row names its
// setter without the usual Set prefix.
ORTAX_SWITCH(SetSnapshot, GetSnapshot, "sns")
ORTAX_SWITCH(SetPowerAmplifier, GetPowerAmplifier, "pa")
ORTAX_SWITCH(SetMotorTablePatch, GetMotorTablePatch, "mtpatch")
ORTAX_SWITCH(SetJoystickFilter, GetJoystickFilter, "joyfilter")
ORTAX_SWITCH(SetStopPolarity, GetStopPolarity, "stoppol")
ORTAX_SWITCH(JoyChangeAxis, GetJoyChangeAxis, "joychangeaxis")
ORTAX_SWITCH(SetEncoderPosition, GetEncoderPosition, "encpos")
ORTAX_SWITCH(SetTrigger, GetTrigger, "trig")
#undef ORTAX_SWITCH

void Tst_VantikIPR::SetSpeedPoti(bool on) {
  SendSetting("pot", B(on));
  // SpeedPoti caches whichever state was last written or read.
  SpeedPoti = on;
}
bool Tst_VantikIPR::GetSpeedPoti() {
  SpeedPoti = QueryInt("pot") == 1;
  return SpeedPoti;
}

// Fast move is switched with fixed lines that carry no argument formatting.
void Tst_VantikIPR::SetCtrFastMoveOn() { WriteLine("!ctrfm 1\r"); }
void Tst_VantikIPR::SetCtrFastMoveOff() { WriteLine("!ctrfm 0\r"); }
bool Tst_VantikIPR::GetCtrFastMove() { return QueryInt("ctrfm") == 1; }

// ---------------------------------------------------------------------------
// Single-axis and special operations

namespace {
// "!" + kw + " " + letter + " " + value for a valid axis; empty otherwise.
std::string AxisLine(const std::string& kw, int32_t axis, const std::string& value) {
  std::string l = AxisLetter(axis);
  if (l.empty()) return {};
  return "!" + kw + " " + l + " " + value + "\r";
}
}  // namespace

// Single-axis setters do nothing for an axis that AxisLetter rejects, and they send the value with
// no AxisFactor conversion.
#define ORTAX_SINGLE_AXIS(Name, kw, Format)                                                \
  void Tst_VantikIPR::Name(int32_t axis, double v) {                                       \
    std::string line = AxisLine(kw, axis, Format(v));                                      \
    if (!line.empty()) WriteLine(line);                                                    \
  }
ORTAX_SINGLE_AXIS(SetVelSingleAxis, "vel", FormatPosition)
ORTAX_SINGLE_AXIS(SetAccelSingleAxis, "accel", FormatPosition)
ORTAX_SINGLE_AXIS(SetVelFacSingleAxis, "velfac", FormatPosition)
ORTAX_SINGLE_AXIS(SetVelSingleAxisTVRO, "tvrov", FormatTvrValue)
ORTAX_SINGLE_AXIS(SetAccelSingleAxisTVRO, "tvroa", FormatTvrValue)
#undef ORTAX_SINGLE_AXIS

void Tst_VantikIPR::SetLimit(int32_t axis, double min, double max) {
  // Unlike the single-axis setters, limits go through ToController, so they are corrected and
  // scaled.
  std::string l = AxisLetter(axis);
  if (l.empty()) return;
  WriteLine("!lim " + l + " " + FormatPosition(ToController(axis, min)) + " " +
            FormatPosition(ToController(axis, max)) + "\r");
}

int32_t Tst_VantikIPR::GetLimit(int32_t axis, double& min, double& max) {
  // Both outputs are zeroed first, so an invalid axis yields 0 and 0; the return value is 0 on
  // every path.
  min = max = 0.0;
  std::string l = AxisLetter(axis);
  if (l.empty()) return 0;
  // both limits, whatever the axis count
  TAxisVector v = QueryFloatWords("lim " + l, 2);
  // Both limit words are returned exactly as read, without being passed through FromController.
  min = v[0];
  max = v[1];
  return 0;
}

void Tst_VantikIPR::SetLimitControl(int32_t axis, bool on) {
  std::string l = AxisLetter(axis);
  if (!l.empty()) WriteLine("!limctr " + l + " " + B(on) + "\r");
}

bool Tst_VantikIPR::GetLimitControl(int32_t axis) {
  std::string l = AxisLetter(axis);
  if (l.empty()) return false;
  return QueryInt("limctr " + l) == 1;
}

void Tst_VantikIPR::ClearPos(int32_t mask) {
  // Sends one clearpos line per set bit; bits at or above Axes() are ignored. For example, mask 3
  // clears the first two axes.
  for (int i = 0; i < Axes(); ++i) {
    if (mask & (1 << i)) WriteLine("!clearpos " + AxisLetter(i + 1) + "\r");
  }
}

void Tst_VantikIPR::ClearEncoder(int32_t axis) {
  std::string l = AxisLetter(axis);
  if (!l.empty()) WriteLine("!clearhwcount " + l + "\r");
}

void Tst_VantikIPR::ClearCtrFastMoveCounter() {
  // Resets each axis counter by writing 0 to it, one line per axis.
  for (int i = 0; i < Axes(); ++i) WriteLine("!ctrfmc " + AxisLetter(i + 1) + " 0\r");
}

void Tst_VantikIPR::SetEncoderPeriod(const TAxisVector& v) {
  int n = std::max(1, Axes());  // X always, Y, Z, A while present
  for (int i = 0; i < n; ++i) {
    WriteLine("!encperiod " + AxisLetter(i + 1) + " " + FormatPosition(v[i]) + "\r");
  }
}

TAxisVector Tst_VantikIPR::GetEncoderPeriod() {
  TAxisVector v{};
  for (int i = 0; i < Axes(); ++i) {
    // Makes one query per axis and parses each reply strictly, unlike QueryFloatVector.
    v[i] = WordToFloat(TrimReply(Ask("encperiod " + AxisLetter(i + 1))), false);
  }
  return v;
}

void Tst_VantikIPR::SendSwitchLines(const std::string& kw, const TAxisIntVector& masks,
                                    int axes) {
  for (int i = 0; i < axes; ++i) {
    int32_t m = masks[i];
    // Uses only the low three bits of each mask, bit 0 first; for example, 5 becomes "1 0 1".
    WriteLine("!" + kw + " " + AxisLetter(i + 1) + " " + B(m & 1) + " " + B(m & 2) + " " +
              B(m & 4) + "\r");
  }
}

void Tst_VantikIPR::SetSwitchActive(const TAxisIntVector& masks) {
  SendSwitchLines("swact", masks, std::max(1, Axes()));
}
void Tst_VantikIPR::SetSwitchPolarity(const TAxisIntVector& masks) {
  SendSwitchLines("swpol", masks, std::max(1, Axes()));
}
void Tst_VantikIPR::SetSwitchActive3(const TAxisIntVector& masks) {
  // The "3" variants never send more than three axes, and always at least one.
  SendSwitchLines("swact", masks, std::clamp(Axes(), 1, 3));
}
void Tst_VantikIPR::SetSwitchPolarity3(const TAxisIntVector& masks) {
  SendSwitchLines("swpol", masks, std::clamp(Axes(), 1, 3));
}

TAxisIntVector Tst_VantikIPR::QuerySwitchMasks(const std::string& kw) {
  TAxisIntVector masks{};
  for (int i = 0; i < Axes(); ++i) {
    // Each reply's first three "1" words become the low three bits of that axis's mask.
    masks[i] = MaskFromWords(TrimReply(Ask(kw + " " + AxisLetter(i + 1))), 3);
  }
  return masks;
}
TAxisIntVector Tst_VantikIPR::GetSwitchActive() { return QuerySwitchMasks("swact"); }
TAxisIntVector Tst_VantikIPR::GetSwitchPolarity() { return QuerySwitchMasks("swpol"); }

void Tst_VantikIPR::SetTVRInPulse(int32_t axis, bool positive) {
  std::string l = AxisLetter(axis);
  // The TVR input pulse line has no "!" prefix; it is "p" or "n" followed by the axis letter.
  if (!l.empty()) WriteLine((positive ? "p" : "n") + l + "\r");
}

void Tst_VantikIPR::SetDigitalOutput(int32_t index, bool on) {
  if (index < 0) return;
  // Indexes 0 to 15 use digout and higher ones use edigout with 16 subtracted; for example, index
  // 18 sends "!edigout 2 1".
  if (index < 16) {
    WriteLine("!digout " + Int(index) + " " + B(on) + "\r");
  } else {
    WriteLine("!edigout " + Int(index - 16) + " " + B(on) + "\r");
  }
}

namespace {
std::string BitChars16(int32_t bits) {
  // Character k stands for bit k, so the lowest bit is leftmost; for example, bits 5 give
  // "1010000000000000".
  std::string s(16, '0');
  for (int k = 0; k < 16; ++k) {
    if (bits & (1 << k)) s[k] = '1';
  }
  return s;
}

// Sixteen digits, bit k = digit k+1 AND 1; fewer than 16 digits is an error.
int32_t BitsFromDigits(const std::string& reply) {
  std::string t = TrimReply(reply);
  // Only the first 16 characters are checked and anything after them is ignored. Any non-digit
  // throws, and odd digits set their bit, so "3" counts and "2" does not.
  if (t.size() < 16) throw EConvertError(QuoteReply(t) + " does not hold 16 input digits");
  int32_t bits = 0;
  for (int k = 0; k < 16; ++k) {
    char c = t[k];
    if (c < '0' || c > '9') throw EConvertError(QuoteReply(t) + " does not hold 16 input digits");
    if ((c - '0') & 1) bits |= 1 << k;
  }
  return bits;
}
}  // namespace

void Tst_VantikIPR::SetDigitalOutputs(int32_t bits) { WriteLine("!digout " + BitChars16(bits) + "\r"); }
void Tst_VantikIPR::SetDigitalOutputsE(int32_t bits) {
  WriteLine("!edigout " + BitChars16(bits) + "\r");
}
int32_t Tst_VantikIPR::GetDigitalInputs() { return BitsFromDigits(Ask("digin")); }
int32_t Tst_VantikIPR::GetDigitalInputsE() { return BitsFromDigits(Ask("diginext")); }

// Picks the digfkt or edigfkt keyword with the same split at 16; a negative index gives an empty
// prefix, which the callers treat as "do nothing".
std::string Tst_VantikIPR::DigFunctionPrefix(int32_t index) {
  if (index < 0) return {};
  if (index < 16) return "!digfkt " + Int(index);
  return "!edigfkt " + Int(index - 16);
}

void Tst_VantikIPR::SetDigIO_Off(int32_t index) {
  std::string p = DigFunctionPrefix(index);
  if (!p.empty()) WriteLine(p + " 0\r");
}

void Tst_VantikIPR::SetDigIO_EmergencyStop(int32_t index) {
  std::string p = DigFunctionPrefix(index);
  if (!p.empty()) WriteLine(p + " 1\r");
}

void Tst_VantikIPR::SetDigIO_Polarity(int32_t index, bool polarity) {
  std::string p = DigFunctionPrefix(index);
  // Mode 0 is followed by an inverted flag: polarity true sends "0" and false sends "1".
  if (!p.empty()) WriteLine(p + " 0 " + (polarity ? "0" : "1") + "\r");
}

void Tst_VantikIPR::SetDigIO_Distance(int32_t index, bool on, double distance, int32_t axis) {
  std::string p = DigFunctionPrefix(index);
  std::string l = AxisLetter(axis);
  if (p.empty() || l.empty()) return;
  // Mode 3 when on, 2 when off; the distance is scaled by the axis factor, and the axis has
  // already been checked through AxisLetter.
  WriteLine(p + " " + (on ? "3" : "2") + " " + FormatPosition(distance * AxisFactor[axis - 1]) +
            " " + l + "\r");
}

int32_t Tst_VantikIPR::GetAnalogInput(int32_t channel) {
  // The channel number is passed through unchecked.
  return QueryInt("anain c " + Int(channel));
}

void Tst_VantikIPR::SetAnalogOutput(int32_t channel, int32_t value) {
  WriteLine("!anaout c " + Int(channel) + " " + Int(value) + "\r");
}

int32_t Tst_VantikIPR::GetSwitches() {
  std::string t = TrimReply(Ask("readsw"));
  uint32_t bits = 0;
  // Reads up to 32 characters, where character i maps to bit i and only '1' sets it.
  for (size_t i = 0; i < t.size() && i < 32; ++i) {
    if (t[i] == '1') bits |= 1u << i;
  }
  return static_cast<int32_t>(bits);
}

void Tst_VantikIPR::SetSnapshotPar(bool first, bool second) {
  // The two snapshot flags are written as two separate setting lines.
  SendSetting("snsl", B(first));
  SendSetting("snsm", B(second));
}

void Tst_VantikIPR::GetSnapshotPar(int32_t& first, int32_t& second) {
  first = QueryInt("snsl");
  second = QueryInt("snsm");
}

int32_t Tst_VantikIPR::GetSnapshotCount() { return QueryInt("snsc"); }

void Tst_VantikIPR::SetTriggerPar(int32_t axis, int32_t mode, int32_t signal, double distance) {
  std::string l = AxisLetter(axis);
  if (l.empty()) return;
  // Four separate settings are sent, and the trigger distance goes out without AxisFactor scaling.
  SendSetting("triga", l);
  SendSetting("trigm", Int(mode));
  SendSetting("trigs", Int(signal));
  SendSetting("trigd", FormatPosition(distance));
}

void Tst_VantikIPR::GetTriggerPar(int32_t& axis, int32_t& mode, int32_t& signal,
                                  double& distance) {
  std::string a = TrimReply(Ask("triga"));
  // Takes the first character of the reply as the axis letter; an empty reply gives axis 0.
  axis = a.empty() ? 0 : AxisFromLetter(a[0]);
  mode = QueryInt("trigm");
  signal = QueryInt("trigs");
  distance = QueryFloat("trigd");
}

void Tst_VantikIPR::SetBPZTrackballFactor(double v) { SendSetting("bpztf", FormatPosition(v)); }
double Tst_VantikIPR::GetBPZTrackballFactor() { return QueryFloat("bpztf"); }

void Tst_VantikIPR::SetBPZJoyspeed(int32_t index, double v) {
  SendSetting("joyspeed", Int(index) + " " + FormatPosition(v));
}
double Tst_VantikIPR::GetBPZJoyspeed(int32_t index) { return QueryFloat("joyspeed " + Int(index)); }

void Tst_VantikIPR::SetVLevel(int32_t k, const TAxisVector& values) {
  // Level k uses slots 2k-1 and 2k, for example k=2 gives slots 3 and 4; from k=4 on, only the
  // first slot is used. The 64-bit value keeps 2k from overflowing.
  int64_t first = 2 * static_cast<int64_t>(k) - 1;
  SendSetting("vlevel", Int(first) + " " + FormatPosition(values[0]));
  if (k < 4) SendSetting("vlevel", Int(first + 1) + " " + FormatPosition(values[1]));
}

TAxisVector Tst_VantikIPR::GetVLevel(int32_t k) {
  TAxisVector v{};
  int64_t first = 2 * static_cast<int64_t>(k) - 1;
  v[0] = QueryFloat("vlevel " + Int(first));
  if (k < 4) v[1] = QueryFloat("vlevel " + Int(first + 1));
  return v;
}

void Tst_VantikIPR::SetPitch(const TAxisVector& v) {
  Pitch = v;
  TAxisVector sent{};
  // Stores the new pitch and lets the factor recalculation fill sent. The first value is always
  // transmitted, and the others only while AxisCount reaches that axis.
  RecalcAxisFactors(sent);
  std::string text = "!pitch " + FormatPosition(sent[0]);
  for (int i = 2; i <= 4 && AxisCount >= i; ++i) text += " " + FormatPosition(sent[i - 1]);
  WriteLine(text + "\r");
}

void Tst_VantikIPR::SetDimensions(const TAxisIntVector& codes) {
  TAxisIntVector result{};
  // Codes up to 5 become 2 and larger ones are capped at 255; for example, {3,7,300,0} becomes
  // {2,7,255,2}.
  for (int i = 0; i < 4; ++i) result[i] = codes[i] <= 5 ? 2 : std::min(codes[i], 255);
  SendIntVector("dim", result);
  // If the controller reports an error after the vector, the first raw code is sent alone; the
  // cache still stores the adjusted vector.
  if (GetError() != 0) WriteLine("!dim " + Int(codes[0]) + "\r");
  for (int i = 0; i < 4; ++i) Dimension[i] = static_cast<uint8_t>(result[i]);
}

TAxisIntVector Tst_VantikIPR::GetDimensions() {
  TAxisIntVector v = QueryIntVector("dim");
  // The cache is clamped to the byte range, but the unclamped reply is returned.
  for (int i = 0; i < 4; ++i) Dimension[i] = static_cast<uint8_t>(std::clamp(v[i], 0, 255));
  return v;
}

// Oscilloscope.
void Tst_VantikIPR::SetOsziTrigMode(int32_t mode, int32_t source) {
  SendSetting("oszitrigmode", Int(mode) + " " + Int(source));
}

void Tst_VantikIPR::GetOsziTrigMode(int32_t& mode, int32_t& source) {
  std::string reply = TrimReply(Ask("oszitrigmode"));
  // Both words are parsed with the strict integer parser.
  mode = ReplyToInt(ReplyWord(reply, 0));
  source = ReplyToInt(ReplyWord(reply, 1));
}

void Tst_VantikIPR::OsziReset() { WriteLine("!oszireset\r"); }
void Tst_VantikIPR::SetOsziOn() { WriteLine("!oszienable 1\r"); }
void Tst_VantikIPR::SetOsziOff() { WriteLine("!oszienable 0\r"); }
// Despite its name, this only queries oszirecord and reports whether the reply is 1.
bool Tst_VantikIPR::SetOsziRecordOn() { return QueryInt("oszirecord") == 1; }
// The trigger level travels as a raw 64-bit pattern and is read back with ParseRaw64Reply.
void Tst_VantikIPR::SetOsziTriggerLevel(double value) { SendRaw64("oszitriglevel", value); }
double Tst_VantikIPR::GetOsziTriggerLevel() { return QueryRaw64("oszitriglevel"); }
double Tst_VantikIPR::GetOsziChanScaler(int32_t channel) {
  return QueryRaw64("oszichanscale " + Int(channel));
}

void Tst_VantikIPR::SetOsziChanelSignal(int32_t channel, int32_t signal, int32_t axis) {
  std::string l = AxisLetter(axis);
  if (l.empty()) return;
  SendSetting("oszichansigsel", Int(channel) + " " + Int(signal) + " " + l);
}

void Tst_VantikIPR::GetOsziChanelSignal(int32_t channel, int32_t& signal, int32_t& axis) {
  // The reply word is chosen by channel number. It holds a signal number, '[' and an axis letter;
  // for example, "3[y" gives signal 3 and axis 2.
  std::string word = ReplyWord(TrimReply(Ask("oszichansigsel")), channel);
  size_t bracket = word.find('[');
  // With no '[' in the word, both outputs are left unchanged.
  if (bracket == std::string::npos) return;
  int32_t s = ReplyToInt(word.substr(0, bracket));
  int32_t a = 0;
  if (bracket + 1 < word.size()) {
    static const std::string kLetters = "xyza";
    size_t p = kLetters.find(word[bracket + 1]);
    // Only lowercase x, y, z and a are recognised; any other character gives axis 0.
    a = p == std::string::npos ? 0 : static_cast<int32_t>(p) + 1;
  }
  signal = s;
  axis = a;
}

// ---------------------------------------------------------------------------
// Identification, configuration and maintenance

std::string Tst_VantikIPR::GetVersionStr() { return TrimReply(Ask("ver", kVersionTimeout)); }
// Identification queries use the longer kVersionTimeout.
std::string Tst_VantikIPR::GetVersionStrDet() { return TrimReply(Ask("det", kVersionTimeout)); }
std::string Tst_VantikIPR::GetVersionStrInfo() { return TrimReply(Ask("iver", kVersionTimeout)); }
std::string Tst_VantikIPR::GetSerialNr() { return TrimReply(Ask("readsn", kVersionTimeout)); }
int32_t Tst_VantikIPR::GetError() { return QueryInt("err"); }

void Tst_VantikIPR::SetAxisCount(uint8_t n) {
  Tst_ger::SetAxisCount(n);
  // The cache is cleared before SetAutoStatus so that its early-return check cannot skip the
  // write.
  AutoStatusCache = -1;
  SetAutoStatus(1);
}

void Tst_VantikIPR::SetAutoStatus(int32_t mode) {
  // Skips redundant writes; a cache value of -1 means the controller's state is unknown.
  if (mode == AutoStatusCache) return;
  WriteLine("!autostatus " + Int(mode) + "\r");
  AutoStatusCache = mode;
}

int32_t Tst_VantikIPR::GetAutoStatus() {
  // A cached value is returned without a query; a queried value is not stored in the cache.
  if (AutoStatusCache >= 0) return AutoStatusCache;
  return QueryInt("autostatus");
}

void Tst_VantikIPR::SoftwareReset() {
  // The reset line has no "!" prefix, and the cache is dropped because the controller's state
  // afterwards is unknown.
  WriteLine("reset\r");
  AutoStatusCache = -1;
}

void Tst_VantikIPR::VantikSave() {
  SetAutoStatus(1);
  // Ensures autostatus 1 before saving, and waits up to kSaveTimeout for the reply.
  QueryLine("!save\r", kSaveTimeout);  // the reply line is read and dropped
}

void Tst_VantikIPR::EnableCommandRetry(bool on) { RetryEnabled = on; }

void Tst_VantikIPR::GetConfig(uint8_t* buffer, int32_t size, int32_t& count) {
  count = 0;
  // A null buffer or negative size is treated as zero capacity; otherwise the whole buffer is
  // zero-filled first.
  if (buffer == nullptr || size < 0) size = 0;
  if (size > 0) std::fill(buffer, buffer + size, uint8_t{0});
  TIFACE_GER& port = Port();
  // Works on the port directly with its own timeout, instead of going through QueryLine.
  port.ReadTimeout = kConfigTimeout;
  port.Write("?readconfig\r", false);
  // Counts the lines that arrive after the buffer is already full.
  int linesWhenFull = 0;
  for (int lines = 0;; ++lines) {
    // Bounds the loop: it throws after kMaxConfigLines lines, or after too many lines have arrived
    // once the buffer is full.
    if (lines >= kMaxConfigLines || linesWhenFull > kMaxConfigLinesWhenFull) {
      throw EReadIFACE("No end of the configuration block after " + Int(lines) + " lines");
    }
    std::string line;
    port.ReadLine(line);
    line = TrimReply(line);
    // An empty line after trimming ends the configuration block.
    if (line.empty()) break;
    // Fullness is measured before parsing, so the line that fills the buffer is not counted as a
    // line received when full.
    bool full = count >= size;
    // ParseConfigLine returning true also ends the block.
    if (ParseConfigLine(line, buffer, size, count)) break;
    if (full) ++linesWhenFull;
  }
}

void Tst_VantikIPR::ReadControlPars(TControlPars& pars) {
  // Bits of the det reply gate the optional groups below; a non-numeric reply gives 0, so only the
  // base groups are read.
  int32_t det = ReplyToIntOrZero(GetVersionStrDet());
  TAxisPars* ax = pars.Axis;

  TAxisIntVector active = QueryIntVector("axis");
  // An axis counts as active only when its word is exactly 1.
  for (int i = 0; i < 4; ++i) ax[i].Active = active[i] == 1;

  TAxisVector pitch = QueryFloatVector("pitch");
  TAxisVector current = QueryFloatVector("cur");
  TAxisVector reduction = QueryFloatVector("reduction");
  TAxisIntVector dim = GetDimensions();
  TAxisVector gear = QueryFloatVector("gear");
  TAxisIntVector joydir = QueryIntVector("joydir");
  TAxisVector accel = QueryFloatVector("accel");
  TAxisVector vel = QueryFloatVector("vel");
  TAxisVector velfac = QueryFloatVector("velfac");
  for (int i = 0; i < 4; ++i) {
    ax[i].Pitch = pitch[i];
    ax[i].MotorCurrent = current[i];
    // The reduction fraction is stored as a rounded percentage; for example, 0.75 becomes 75.
    ax[i].CurrentReduction = RoundToInt32(reduction[i] * 100.0);
    ax[i].Dimension = static_cast<uint8_t>(std::clamp(dim[i], 0, 255));
    ax[i].Gear = gear[i];
    ax[i].JoystickDir = joydir[i];
    ax[i].Accel = accel[i];
    // The stored velocity is vel times velfac; for example, 10 × 0.5 = 5.
    ax[i].Vel = vel[i] * velfac[i];
  }

  for (int i = 0; i < Axes(); ++i) {
    std::string l = AxisLetter(i + 1);
    // Limits are queried per axis as two raw words, without unit conversion.
    TAxisVector lim = QueryFloatWords("lim " + l, 2);
    ax[i].LimitMin = lim[0];
    ax[i].LimitMax = lim[1];
    int32_t soft = QueryInt("limctr " + l);
    // SoftLimit is limctr, plus nosetlimit when limctr is positive; for example, 1 and 1 give 2,
    // while limctr 0 gives 0 without querying nosetlimit.
    if (soft > 0) soft += QueryInt("nosetlimit " + l);
    ax[i].SoftLimit = soft;
  }

  for (int i = 0; i < Axes(); ++i) {
    std::string l = AxisLetter(i + 1);
    // Each axis query returns the three switch words: zero, reference and end.
    TAxisIntVector act = QueryIntVector("swact " + l);
    ax[i].LimitSw0Active = act[0] != 0;
    ax[i].LimitSwRefActive = act[1] != 0;
    ax[i].LimitSwEndActive = act[2] != 0;
    TAxisIntVector pol = QueryIntVector("swpol " + l);
    // A polarity flag is true when its reply word is 0.
    ax[i].LimitSw0Polarity = pol[0] == 0;
    ax[i].LimitSwRefPolarity = pol[1] == 0;
    ax[i].LimitSwEndPolarity = pol[2] == 0;
  }

  TAxisIntVector dir = QueryIntVector("axisdir");
  for (int i = 0; i < 4; ++i) ax[i].AxisDirection = dir[i];

  // Any of the low four det bits enables the encoder and controller group.
  if (det & 15) {
    TAxisVector period = QueryFloatVector("encperiod");
    TAxisIntVector ref = QueryIntVector("encref");
    TAxisVector twi = QueryFloatVector("twi");
    TAxisIntVector ctr = QueryIntVector("ctr");
    TAxisVector steps = QueryFloatVector("ctrs");
    TAxisVector factor = QueryFloatVector("ctrf");
    for (int i = 0; i < 4; ++i) {
      ax[i].EncoderPeriod = period[i];
      ax[i].EncoderRefSignal = ref[i] != 0;
      ax[i].TargetWindow = twi[i];
      ax[i].ControllerMode = ctr[i];
      ax[i].ControllerSteps = steps[i];
      ax[i].ControllerFactor = factor[i];
    }
    pars.ControllerCall = QueryInt("ctrc");
    pars.ControllerTWDelay = QueryInt("ctrd");
    pars.ControllerTimeout = QueryInt("ctrt");
  }

  // Bit 0x2000 enables the trigger group.
  if (det & 0x2000) ReadTriggerPars(pars);

  // Bit 0x800 enables the snapshot group.
  if (det & 0x800) {
    pars.Snapshot = QueryInt("sns") == 1;
    pars.SnapshotHigh = QueryInt("snsl") == 1;
    pars.SnapshotAuto = QueryInt("snsm") == 1;
  }

  // Bit 0x1000 enables the TVR group.
  if (det & 0x1000) {
    TAxisIntVector tvr = QueryIntVector("tvr");
    TAxisVector tvrf = QueryFloatVector("tvrf");
    for (int i = 0; i < 4; ++i) {
      ax[i].TVRMode = tvr[i];
      ax[i].FactorTVR = tvrf[i];
    }
  }

  // xycomp is read whatever det holds.
  pars.XYAxisComp = QueryInt("xycomp");
}

// The trigger group of the configuration record: switch and parameters.
void Tst_VantikIPR::ReadTriggerPars(TControlPars& pars) {
  // The trigger switch is read first, then the four parameters through GetTriggerPar.
  pars.Trigger = QueryInt("trig") == 1;
  int32_t axis = 0, mode = 0, signal = 0;
  double distance = 0.0;
  GetTriggerPar(axis, mode, signal, distance);
  pars.TriggerAxis = axis;
  pars.TriggerMode = mode;
  pars.TriggerSignal = signal;
  pars.TriggerDistance = distance;
}

}  // namespace ortax
