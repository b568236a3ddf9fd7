/*
 * Implements the controller families that speak the "U" protocol. Tst_ndr builds every command as
 * "U", a code character, an argument and CR. It writes axis values scaled by AxisFactor as fixed-4
 * text, then sends an action letter that uses them, so SendPositions must come before the action
 * in SetPos, Move and SetDistance. Tst_VANTIK adds switch, trigger, encoder, I/O and limit
 * commands, and keeps the last digital output word in OutputBits. The variant constructors only
 * change ControlKind, and Tst_VantikServo adds servo parameters addressed by name.
 */
#include "models/st_ndr.h"

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <thread>
#include <vector>

#include "transport/if_Ger.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

std::string Int(int64_t n) { return std::to_string(n); }

// A reply made fit for an error text, without the surrounding quotes.
std::string SafeText(const std::string& line) {
  // The quoted reply is taken to start and end with a quote, so the first and last characters are
  // cut off; a result shorter than two characters is kept whole.
  std::string q = QuoteReply(TrimReply(line));
  if (q.size() >= 2) q = q.substr(1, q.size() - 2);
  return q;
}

// Indexed by resolution code 0..4; InitResolution uses "10" for any other code.
const char* const kResolutions[5] = {"1", "10", "100", "1000", "10000"};

}  // namespace

// ---------------------------------------------------------------------------
// Tst_ndr

Tst_ndr::Tst_ndr(TVantikControl* owner) : Tst_ger(owner) { ControlKind = 1; }

std::string Tst_ndr::UCommand(char code, const std::string& argument) {
  std::string s = "U";
  s += code;
  return s + argument + "\r";
}

// When go is true, the result holds two command lines, the action and "UP\r", and one WriteLine
// sends both together.
std::string Tst_ndr::UAction(const std::string& letters, bool go) {
  std::string s = UCommand(kAction, letters);
  if (go) s += "UP\r";
  return s;
}

// Blocks the command thread; it is used to space out consecutive command lines.
void Tst_ndr::Pause(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Each value is multiplied by its AxisFactor before FormatFixed4; for example, 2.5 with factor 2
// is sent as 5.0. Only the first Axes() entries are sent.
void Tst_ndr::SendPositions(const TAxisVector& values) {
  for (int i = 0; i < Axes(); ++i) {
    const size_t k = static_cast<size_t>(i);
    WriteLine(UCommand(static_cast<char>(i), FormatFixed4(values[k] * AxisFactor[k])));
  }
}

// Waits a fixed 500 ms instead of ReadTimeout.
std::string Tst_ndr::GetStatus() { return QueryLine("UF\r", 500); }

void Tst_ndr::StopAxes() { WriteLine("a"); }

// Uses the three-axis resolution code when AxisCount is above 2, otherwise the two-axis code.
void Tst_ndr::InitResolution(int32_t code) {
  const char* value = (code >= 0 && code <= 4) ? kResolutions[code] : "10";
  WriteLine(UCommand(AxisCount > 2 ? kResolution3 : kResolution2, value));
  Pause(50);
}

void Tst_ndr::SetDelay(int32_t n) { WriteLine(UCommand(kDelay, Int(n))); }

// The check flag is ignored. The reply is awaited for up to CalibTimeout and its text is not
// examined.
void Tst_ndr::Calibrate(bool) { QueryLine(UAction("c"), CalibTimeout); }

void Tst_ndr::RMeasure(bool) { QueryLine(UAction("l"), CalibTimeout); }

// Pitch is stored first because RecalcAxisFactors reads it; that call also updates AxisFactor.
// Only the first three (or two) computed values are sent, with 50 ms between lines and no pause
// after the last.
void Tst_ndr::SetPitch(const TAxisVector& v) {
  Pitch = v;
  TAxisVector sent{};
  RecalcAxisFactors(sent);
  std::vector<std::string> lines;
  if (AxisCount > 2) {
    for (int i = 0; i < 3; ++i) {
      lines.push_back(UCommand(static_cast<char>(kPitchX3 + i), FormatFixed4(sent[static_cast<size_t>(i)])));
    }
  } else {
    for (int i = 0; i < 2; ++i) {
      lines.push_back(UCommand(static_cast<char>(kPitchX2 + i), FormatFixed4(sent[static_cast<size_t>(i)])));
    }
  }
  for (size_t i = 0; i < lines.size(); ++i) {
    WriteLine(lines[i]);
    if (i + 1 < lines.size()) Pause(50);
  }
}

// The positions go out first, then the "p" action, whose reply is awaited for up to 500 ms.
void Tst_ndr::SetPos(const TAxisVector& v) {
  SendPositions(v);
  QueryLine(UAction("p"), 500);
}

void Tst_ndr::SetActiveAxes(int32_t mask) {
  // Sends the low four mask bits ORed with 0x30; for example, mask 12 becomes the character '<'.
  WriteLine(UCommand(kActiveAxes, std::string(1, static_cast<char>((mask & 0x0F) | 0x30))));
}

int32_t Tst_ndr::GetActiveAxes() {
  // An empty reply counts as character 0 and is rejected; the reply '<' gives 12.
  const std::string reply = QueryLine("UK\r", 1000);
  const unsigned char c = reply.empty() ? 0 : static_cast<unsigned char>(reply[0]);
  // The mask comes back as it was sent: the character with code mask OR 0x30.
  if (c < 0x30 || c > 0x3F) throw EConvertError("\"" + SafeText(reply) + "\" is no axis mask");
  return c & 0x0F;
}

// Only the first axis value is used.
void Tst_ndr::SetVel(const TAxisVector& v) { SetVelSingleAxis(1, v[0]); }

void Tst_ndr::SetVelSingleAxis(int32_t, double v) {
  // The value is scaled by 10 and rounded; for example, 12.3 is sent as 123. The axis argument is
  // ignored.
  WriteLine(UCommand(kVel, Int(RoundToInt64(v * 10.0))));
}

void Tst_ndr::SetAccel(const TAxisVector& v) { SetAccelSingleAxis(1, v[0]); }

void Tst_ndr::SetAccelSingleAxis(int32_t, double v) {
  // The value is scaled by 100; for example, 1.5 is sent as 150.
  WriteLine(UCommand(kAccel, Int(RoundToInt64(v * 100.0))));
}

void Tst_ndr::SetReduction(const TAxisVector& v) {
  Pause(50);
  // For example, 0.47 gives 47, which is sent as 4; 1.5 is clamped to 100 and sent as 10.
  const int64_t r = std::clamp<int64_t>(RoundToInt64(v[0] * 100.0), 0, 100);
  WriteLine(UCommand(kReduction, Int(r / 10)));
}

void Tst_ndr::Move(const TAxisVector& values, bool relative, bool wait) {
  TIFACE_GER& port = Port();
  port.ReadTimeout = MoveTimeout;
  SendPositions(values);
  // With SpeedPoti on, the letters are "g" for relative and "e" for absolute moves; otherwise they
  // are "v" and "r".
  const char* letter = SpeedPoti ? (relative ? "g" : "e") : (relative ? "v" : "r");
  port.ReadTimeout = MoveTimeout;
  port.Write(UAction(letter), wait);
  // When waiting, one end-of-move line is read with MoveTimeout and then discarded.
  if (wait) {
    port.ReadTimeout = MoveTimeout;
    std::string line;
    port.ReadLine(line);
  }
}

void Tst_ndr::MoveAbs(const TAxisVector& target, bool wait) { Move(target, false, wait); }

void Tst_ndr::MoveRel(const TAxisVector& delta, bool wait) { Move(delta, true, wait); }

// Sends "UP\r" alone and waits up to MoveTimeout for one reply.
void Tst_ndr::MoveRelShort() { QueryLine("UP\r", MoveTimeout); }

void Tst_ndr::SetJoystickMode(int32_t mode) {
  switch (mode) {
    case 0: {
      // Mode 0 waits 200 ms, then reads and drops one line with a 1000 ms time-out, which stays
      // set on the port afterwards.
      WriteLine("j\r");
      Pause(200);
      TIFACE_GER& port = Port();
      port.ReadTimeout = 1000;
      std::string line;
      port.ReadLine(line);
      break;
    }
    case 1:
      WriteLine(UAction("s"));
      break;
    case 2:
    case 4:
      WriteLine(UAction("j"));
      break;
    // Modes other than 0, 1, 2 and 4 send nothing.
    default:
      break;
  }
}

std::string Tst_ndr::GetVersionStr() { return TrimReply(QueryLine(UAction("b"), 2000)); }

double Tst_ndr::GetPosSingleAxis(int32_t axis) {
  // Axes outside 1..4 give 0.0 without a query.
  if (axis < 1 || axis > 4) return 0.0;
  const std::string reply = QueryLine("U" + AxisLetter(axis) + "\r", ReadTimeout);
  const std::string t = TrimReply(reply);
  int64_t n = 0;
  if (!TryParseInt64(t, n)) throw std::runtime_error("Readpos failed! :\"" + SafeText(reply) + "\"");
  const double f = AxisFactor[static_cast<size_t>(axis - 1)];
  const double v = FromFixed4(n);
  // With the base codec, a reply of 50000 and a factor of 2 give 5.0 / 2 = 2.5; a zero factor
  // returns the unscaled value.
  return f != 0.0 ? v / f : v;
}

TAxisVector Tst_ndr::GetPos() {
  TAxisVector v{};
  // Makes one query per axis; entries beyond Axes() stay 0.
  for (int i = 0; i < Axes(); ++i) v[static_cast<size_t>(i)] = GetPosSingleAxis(i + 1);
  return v;
}

void Tst_ndr::SetDistance(const TAxisVector& v) {
  SendPositions(v);
  WriteLine(UAction("w", false));
}

// ---------------------------------------------------------------------------
// Tst_VANTIK

Tst_VANTIK::Tst_VANTIK(TVantikControl* owner) : Tst_ndr(owner) { ControlKind = 2; }

int32_t Tst_VANTIK::QueryUInt(const std::string& command) {
  // Uses ReadTimeout, unlike the fixed time-outs of Tst_ndr.
  return ReplyToInt(TrimReply(QueryLine(command, ReadTimeout)));
}

void Tst_VANTIK::SoftwareReset() {
  WriteLine("Un\r");
  // Resets the cache to -1 so that GetAutoStatus reports the mode as unknown after the reset.
  AutoStatusCache = -1;
}

namespace {
// Packs three bits per axis for the first three axes; for example, {5,3,1} gives 5 + 24 + 64 = 93.
// The fourth axis is ignored.
int32_t NineFlags(const TAxisIntVector& masks) {
  return (masks[0] & 7) | ((masks[1] & 7) << 3) | ((masks[2] & 7) << 6);
}
}  // namespace

void Tst_VANTIK::SetSwitchPolarity3(const TAxisIntVector& masks) {
  WriteLine(UCommand(0x18, Int(NineFlags(masks))));
}

void Tst_VANTIK::SetSwitchActive3(const TAxisIntVector& masks) {
  WriteLine(UCommand('/', Int(NineFlags(masks))));
}

void Tst_VANTIK::SetEncoderPeriod(const TAxisVector& v) {
  // Sends values for one to three axes, without applying AxisFactor, under the consecutive codes
  // 0x1B, 0x1C and 0x1D.
  const int n = std::clamp(Axes(), 1, 3);
  for (int i = 0; i < n; ++i) {
    WriteLine(UCommand(static_cast<char>(0x1B + i), FormatFixed4(v[static_cast<size_t>(i)])));
  }
}

void Tst_VANTIK::SetOldParameterA(int32_t n) { WriteLine(UCommand('(', Int(n))); }
void Tst_VANTIK::SetOldParameterB(int32_t n) { WriteLine(UCommand(')', Int(n))); }

void Tst_VANTIK::SetTriggerPar(int32_t axis, int32_t mode, int32_t signal, double distance) {
  if (axis < 1 || axis > 4) return;
  WriteLine(UCommand('!', Int(axis)));
  // Mode and signal are joined as decimal texts; for example, mode 1 and signal 2 give "12".
  WriteLine(UCommand('"', Int(mode) + Int(signal)));
  WriteLine(UCommand('#', FormatFixed4(distance * AxisFactor[static_cast<size_t>(axis - 1)])));
}

// Off sends code '#', the trigger distance code, with the value 0.
void Tst_VANTIK::SetTrigger(bool on) { WriteLine(on ? UAction("t") : std::string("U#0\r")); }

int32_t Tst_VANTIK::GetEncoderMask() { return QueryUInt("Ug\r"); }
int32_t Tst_VANTIK::GetSnapshotCount() { return QueryUInt("UZ\r"); }

// Only the first flag is sent.
void Tst_VANTIK::SetSnapshotPar(bool first, bool) { WriteLine(UAction(first ? "f1" : "f0", false)); }

void Tst_VANTIK::SetMotorCurrent(const TAxisVector& v) {
  for (int i = 0; i < Axes(); ++i) {
    WriteLine("U%" + AxisLetter(i + 1) + Int(RoundToInt64(v[static_cast<size_t>(i)] * 10.0)) + "\r");
  }
}

// Indexes outside 0..15 are ignored. The other bits come from OutputBits, so they keep the last
// word this model sent, not values read back from the controller.
void Tst_VANTIK::SetDigitalOutput(int32_t index, bool on) {
  if (index < 0 || index > 15) return;
  int32_t bits = OutputBits;
  if (on) {
    bits |= 1 << index;
  } else {
    bits &= ~(1 << index);
  }
  SetDigitalOutputs(bits);
}

void Tst_VANTIK::SetDigitalOutputs(int32_t bits) {
  WriteLine("U3" + Int(bits & 0xFFFF) + "\r");
  OutputBits = bits & 0xFFFF;
}

int32_t Tst_VANTIK::GetDigitalInputs() { return QueryUInt("Ut\r"); }

void Tst_VANTIK::SetOldOutputMode(int32_t mode, int32_t value) {
  // Mode 0 selects "U5" and any other mode selects "U6".
  WriteLine((mode == 0 ? "U5" : "U6") + Int(value) + "\r");
}

void Tst_VANTIK::SetTVRMode(const TAxisIntVector& v) {
  const int n = std::clamp(Axes(), 1, 3);
  for (int i = 0; i < n; ++i) {
    // Any nonzero entry sends "d1", and zero sends "d0", each followed by the axis letter.
    WriteLine(UAction(std::string(v[static_cast<size_t>(i)] != 0 ? "d1" : "d0") + AxisLetter(i + 1), false));
  }
}

void Tst_VANTIK::SetLimit(int32_t axis, double min, double max) {
  if (axis < 1 || axis > 4) return;
  const double f = AxisFactor[static_cast<size_t>(axis - 1)];
  // Both limits are scaled by the axis factor and sent as separate "sl0" (min) and "sl1" (max)
  // actions.
  WriteLine(UAction("sl0" + AxisLetter(axis) + FormatFixed4(min * f), false));
  WriteLine(UAction("sl1" + AxisLetter(axis) + FormatFixed4(max * f), false));
}

int32_t Tst_VANTIK::GetAnalogInput(int32_t channel) { return QueryUInt("Uu" + Int(channel) + "\r"); }

// ---------------------------------------------------------------------------
// Variants

Tst_FERRO::Tst_FERRO(TVantikControl* owner) : Tst_VANTIK(owner) { ControlKind = 4; }

// The derived constructor body runs last, so kind 3 replaces the 4 set by Tst_FERRO.
Tst_VANTIKPC::Tst_VANTIKPC(TVantikControl* owner) : Tst_FERRO(owner) { ControlKind = 3; }

Tst_VantikServo::Tst_VantikServo(TVantikControl* owner) : Tst_VANTIK(owner) { ControlKind = 5; }

namespace {
// A parameter name travels inside the command line: letters and digits only.
void CheckServoName(const std::string& name) {
  // Accepts 1 to 16 ASCII letters or digits, so the name cannot add a CR or other separator to the
  // command line.
  const bool ok = !name.empty() && name.size() <= 16 &&
                  std::all_of(name.begin(), name.end(), [](char c) {
                    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                  });
  if (!ok) throw std::invalid_argument("Servo parameter name \"" + SafeText(name) + "\" refused");
}
}  // namespace

void Tst_VantikServo::SetServoParameter(int32_t axis, const std::string& name, int32_t value) {
  const std::string l = AxisLetter(axis);
  // An axis with no letter sends nothing.
  if (l.empty()) return;
  CheckServoName(name);
  // The reply is awaited for up to 1000 ms and then discarded.
  QueryLine(UAction("ks" + name + l + Int(value), false), 1000);
}

int32_t Tst_VantikServo::GetServoParameter(int32_t axis, const std::string& name) {
  const std::string l = AxisLetter(axis);
  // An axis with no letter returns 0 without a query.
  if (l.empty()) return 0;
  CheckServoName(name);
  return ReplyToInt(TrimReply(QueryLine(UAction("kg" + name + l, false), 1000)));
}

}  // namespace ortax
