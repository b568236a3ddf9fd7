/*
 * Provides the base controller model Tst_ger and the free helpers that derived models share.
 * Number helpers turn positions, speeds and TVR values into the plain decimal text the controller
 * takes, and convert fixed-point values with four implied decimals. Commands go through Port(),
 * which raises without a transport, while ClearBuffers, AbortWait and SetProcessMessages then do
 * nothing. Status replies are checked one character per axis up to the '.'. An error letter
 * becomes an EVKCmdError whose text comes from the model's lookup, else the process-wide lookup
 * guarded by a mutex, else the built-in default.
 */
#include "models/st_ger.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "transport/if_Ger.h"
#include "settings/Numbers.h"

namespace ortax {

// ---------------------------------------------------------------------------
// Controller error texts and message lookup

namespace {

// Indexed by controller error number 1 to 32; slot 0 is unused, which is why there are 33 entries.
const char* const kErrorTexts[33] = {
    "",
    "Angegebene Achse nicht vorhanden",
    "Funktion kann nicht ausgeführt werden",
    "Zu viele Zeichen im Befehlsstring",
    "Unbekannter Befehl",
    "Außerhalb des gültigen Zahlenbereichs",
    "Anzahl Parameter falsch",
    "Befehl muß mit ! oder ? beginnen",
    "Kein TVR möglich, da Achse aktiv",
    "Kein Ein- oder Ausschalten der Achsen, da TVR aktiv",
    "Funktion nicht konfiguriert",
    "Kein Move-Befehl möglich, da Joystick-Hand",
    "Endschalter betätigt",
    "Funktion kann nicht ausgeführt werden, da Encoder erkannt",
    "Fehler beim Kalibrieren! Endschalter nicht korrekt freigefahren",
    "Fehler beim Kalibrieren auf Referenzmarke",
    "Save-Befehl fehlgeschlagen",
    "Achse noch in Benutzung",
    "Achse nicht bereit",
    "Achse nicht kalibriert",
    "Treiberrelais defekt (Sicherheitskreis K3/K4)",
    "Es dürfen nur einzelne Vektoren verfahren werden (Einrichtbetrieb)",
    ("Es darf kein Kalibrieren, Tischhubmessen oder Joystickbetrieb durchgeführt werden.(Tür "
     "offen oder Einrichtbetrieb)"),
    "SECURITY Error X-Achse",
    "SECURITY Error Y-Achse",
    "SECURITY Error Z-Achse",
    "SECURITY Error A-Achse",
    "Not-STOP",
    "Fehler im Türschaltersicherheitskreis",
    "Endstufen nicht eingeschaltet",
    "GAL Sicherheitsfehler",
    "Joystick lässt sich nicht einschalten, da move aktiv",
    "Vektor außerhalb des Verfahrbereiches",
};

// Function-local statics give one mutex and one lookup per process, created on first use.
std::mutex& LookupMutex() {
  static std::mutex m;
  return m;
}

TMessageLookup& GlobalLookup() {
  static TMessageLookup lookup;
  return lookup;
}

// 4100 + n without overflowing for absurd controller numbers.
int32_t ErrorCodeFor(int32_t base, int32_t n) {
  // Summing in 64 bits and clamping means n = INT32_MAX yields INT32_MAX rather than a wrapped
  // negative code.
  int64_t v = static_cast<int64_t>(base) + n;
  v = std::clamp<int64_t>(v, std::numeric_limits<int32_t>::min(),
                          std::numeric_limits<int32_t>::max());
  return static_cast<int32_t>(v);
}

}  // namespace

std::string ControllerErrorText(int number) {
  // Numbers outside 1 to 32 give an empty text instead of reading past the table.
  if (number < 1 || number > 32) return {};
  return kErrorTexts[number];
}

void SetGlobalMessageLookup(TMessageLookup lookup) {
  // Replaces the process-wide lookup under the mutex; an empty function object makes
  // LookupGlobalMessage return defaults.
  std::lock_guard<std::mutex> lock(LookupMutex());
  GlobalLookup() = std::move(lookup);
}

std::string LookupGlobalMessage(const std::string& section, int key, const std::string& def) {
  // The lookup is copied under the lock and called outside it, so a lookup that calls
  // SetGlobalMessageLookup does not block on the mutex, and a replacement made during the call
  // does not affect it.
  TMessageLookup lookup;
  {
    std::lock_guard<std::mutex> lock(LookupMutex());
    lookup = GlobalLookup();
  }
  if (!lookup) return def;
  return lookup(section, key, def);
}

// ---------------------------------------------------------------------------
// Number texts

std::string FormatPositionText(double x) {
  // Up to 15 significant digits first; text longer than 7 characters, such as 123.456789, is then
  // sent with four fixed decimals instead.
  std::string s = FormatGeneral(x, 15);
  // Positions and speeds go out as plain decimals; an exponent form would not
  // be understood by the controller, so it takes the fixed form as well.
  if (s.size() > 7 || s.find_first_of("eE") != std::string::npos) s = FormatFixed(x, 4);
  return s;
}

std::string FormatTvrValue(double x) {
  // Same rule as FormatPositionText, but long or exponent text gets three fixed decimals.
  std::string s = FormatGeneral(x, 15);
  if (s.size() > 7 || s.find_first_of("eE") != std::string::npos) s = FormatFixed(x, 3);
  return s;
}

std::string FormatValueText(double x, int digits) {
  // A value equal to its half-even rounding is whole and goes out with no decimals; any other
  // value gets `digits` decimals, since the comparison is exact.
  double r = RoundHalfEven(x);
  if (x == r) return FormatFixed(r, 0);
  return FormatFixed(x, digits);
}

// Four implied decimals: 1.23456 becomes 12346, and FromFixed4Value(12346) gives 1.2346.
int64_t ToFixed4Value(double x) noexcept { return RoundToInt64(x * 10000.0); }

double FromFixed4Value(int64_t n) noexcept { return static_cast<double>(n) / 10000.0; }

std::string FormatFixed4Text(double x) { return std::to_string(ToFixed4Value(x)); }

double ParseFixed4Text(std::string_view text) noexcept {
  // A trailing carriage return is dropped first; text that does not parse as an integer gives 0.0,
  // which looks the same as a real zero.
  if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
  int64_t n = 0;
  if (!TryParseInt64(text, n)) return 0.0;
  return FromFixed4Value(n);
}

// ---------------------------------------------------------------------------
// Tst_ger

Tst_ger::Tst_ger(TVantikControl* owner) : Owner(owner) {}

TIFACE_GER& Tst_ger::Port() {
  // Every write and query passes through here, so a model without a transport raises
  // std::runtime_error on its first command.
  if (Transport == nullptr) throw std::runtime_error("No transport assigned to the controller model");
  return *Transport;
}

void Tst_ger::WriteLine(const std::string& text, bool flag) { Port().Write(text, flag); }

std::string Tst_ger::QueryLine(const std::string& command, int32_t timeout) {
  TIFACE_GER& port = Port();
  // The timeout stays set on the port after this query; the next ReadAnswer replaces it with the
  // model's ReadTimeout.
  port.ReadTimeout = timeout;
  port.Write(command, false);
  std::string line;
  port.ReadLine(line);
  return line;
}

void Tst_ger::SetAxisCount(uint8_t n) { AxisCount = n; }

void Tst_ger::SetTvrAxisCount(uint8_t n) { TvrAxisCount = n; }

void Tst_ger::ClearBuffers() {
  // With no transport there is nothing to purge, and AbortWait likewise returns silently instead
  // of raising like Port().
  if (Transport != nullptr) Transport->Purge();
}

std::string Tst_ger::FormatPosition(double x) { return FormatPositionText(x); }

std::string Tst_ger::FormatValue(double x, int digits) { return FormatValueText(x, digits); }

void Tst_ger::AbortWait() {
  if (Transport != nullptr) Transport->AbortRead(true);
}

bool Tst_ger::SetProcessMessages(bool on) {
  // Returns the previous setting so the caller can restore it; with no transport it reports true.
  if (Transport == nullptr) return true;
  bool previous = Transport->ProcessMessages;
  Transport->ProcessMessages = on;
  return previous;
}

void Tst_ger::SendCommand(const std::string& text) { WriteLine(text); }

void Tst_ger::ReadAnswer(std::string& text) {
  TIFACE_GER& port = Port();
  port.ReadTimeout = ReadTimeout;
  port.ReadLine(text);
}

void Tst_ger::GetTriggerPar(int32_t& axis, int32_t& mode, int32_t& signal, double& distance) {
  // The base model has no trigger parameters, so all outputs are zeroed.
  axis = mode = signal = 0;
  distance = 0.0;
}

void Tst_ger::SetFactorMode(bool mode, const TAxisVector& factors) {
  FactorMode = mode;
  Factor = factors;
}

void Tst_ger::MoveAbsSingleAxis(int32_t axis, double value, bool wait) {
  // Axes outside 1 to 4 are ignored; the other axes are sent at the positions GetPos returns.
  if (axis < 1 || axis > 4) return;
  TAxisVector p = GetPos();
  p[axis - 1] = value;
  MoveAbs(p, wait);
}

void Tst_ger::MoveRelSingleAxis(int32_t axis, double value, bool wait) {
  if (axis < 1 || axis > 4) return;
  // The delta is zero for every axis but the chosen one, so no current position has to be read.
  TAxisVector d{};
  d[axis - 1] = value;
  MoveRel(d, wait);
}

void Tst_ger::MoveAbsTVROSingleAxis(int32_t axis, double value, bool wait) {
  if (axis < 1 || axis > 4) return;
  TAxisVector p = GetPosTVRO();
  p[axis - 1] = value;
  MoveAbsTVRO(p, wait);
}

void Tst_ger::MoveRelTVROSingleAxis(int32_t axis, double value, bool wait) {
  if (axis < 1 || axis > 4) return;
  TAxisVector d{};
  d[axis - 1] = value;
  MoveRelTVRO(d, wait);
}

namespace {
// Runs `run` with the active axes restricted to mask AND active, restoring
// the previous active axes afterwards, also when the run raised.
template <typename Run>
void WithActiveAxes(Tst_ger& model, int32_t mask, Run run) {
  int32_t active = model.GetActiveAxes();
  int32_t selected = mask & active;
  // A mask that keeps every active axis runs without switching: active 0b0111 and mask 0b1111 give
  // selected 0b0111 and no SetActiveAxes call.
  if (selected == active) {
    run();
    return;
  }
  model.SetActiveAxes(selected);
  try {
    run();
  } catch (...) {
    model.SetActiveAxes(active);
    throw;
  }
  model.SetActiveAxes(active);
}
}  // namespace

void Tst_ger::CalibrateEx(int32_t mask) {
  // Only masked axes that are already active are calibrated; a masked axis that is inactive is not
  // switched on.
  WithActiveAxes(*this, mask, [this] { Calibrate(false); });
}

void Tst_ger::RMeasureEx(int32_t mask) {
  WithActiveAxes(*this, mask, [this] { RMeasure(false); });
}

void Tst_ger::SetDimensions(const TAxisIntVector& codes) {
  for (size_t i = 0; i < 4; ++i) Dimension[i] = static_cast<uint8_t>(codes[i]);
}

TAxisIntVector Tst_ger::GetDimensions() {
  return {Dimension[0], Dimension[1], Dimension[2], Dimension[3]};
}

void Tst_ger::RecalcAxisFactors(TAxisVector& sent) {
  for (size_t i = 0; i < 4; ++i) {
    // Sent is Factor in factor mode, else Pitch; AxisFactor is sent/Pitch (1 when Pitch is 0),
    // scaled by 0.000001 for dimension code 5. Factor 2 over Pitch 4 gives 0.5.
    sent[i] = FactorMode ? Factor[i] : Pitch[i];
    double c = (Pitch[i] != 0.0) ? sent[i] / Pitch[i] : 1.0;
    AxisFactor[i] = (Dimension[i] == 5) ? c * 0.000001 : c;
  }
}

// ---------------------------------------------------------------------------
// Status letters

std::string Tst_ger::Msg(const std::string& section, int key, const std::string& def) const {
  // The model's own MessageLookup wins; otherwise the process-wide one is used, which falls back
  // to def.
  if (MessageLookup) return MessageLookup(section, key, def);
  return LookupGlobalMessage(section, key, def);
}

EVKCmdError Tst_ger::ControllerError(int32_t n) const {
  std::string text;
  // Errors 11, 12, 14, 27 and 32 get their own text with the built-in table as default. Any other
  // number gets a generic prefix plus the lookup text. The code is 4100 + n, so error 12 gives
  // 4112.
  if (n == 11 || n == 12 || n == 14 || n == 27 || n == 32) {
    text = Msg("Errors", n, ControllerErrorText(n));
  } else {
    text = Msg("Vantik", 1, "Vantik-Fehlermeldung: ") + " " + Msg("Errors", n, "");
  }
  return EVKCmdError(text, ErrorCodeFor(4100, n));
}

void Tst_ger::CheckStatusChar(char c) {
  // J, T, S, F and E raise and any other letter returns normally; F first asks the controller for
  // its error number through GetError.
  switch (c) {
    case 'J':
      throw EVKCmdError(Msg("Vantik", 10, "Kein Verfahrbefehl möglich, da Joystick eingeschaltet!!"),
                        4012);
    case 'T':
      throw EVKCmdError(Msg("Vantik", 11, "Regler-Timeout bei Move-Befehl!!"), 4013);
    case 'S':
      throw EVKCmdError(Msg("Vantik", 12, "Endschalter in Verfahrrichtung betätigt!!"), 4015);
    case 'F':
      throw ControllerError(GetError());
    case 'E':
      throw EVKCmdError(
          Msg("Vantik", 14, "Fehler beim Kalibrieren! Endschalter nicht korrekt freigefahren"), 4014);
    default:
      break;
  }
}

void Tst_ger::CheckAxisStatus(const std::string& text, uint32_t mask) {
  size_t dot = text.find('.');
  // Text without a '.' is not checked. Bit i of mask selects character i, so "0S0." passes with
  // mask 0b001 and raises for 'S' with mask 0b010.
  if (dot == std::string::npos) return;
  // one character per axis before the "."; the mask has 32 axis bits at most
  for (size_t i = 0; i < dot && i < 32; ++i) {
    if (mask & (1u << i)) CheckStatusChar(text[i]);
  }
}

void Tst_ger::CheckAllAxes(const std::string& text) {
  size_t dot = text.find('.');
  if (dot == std::string::npos) return;
  // Every character before the '.' is checked, with no mask and no 32-character limit.
  for (size_t i = 0; i < dot; ++i) CheckStatusChar(text[i]);
}

}  // namespace ortax
