/*
 * Holds the scope's settings and state and keeps them in step with the controller behind api_.
 * Settings are read from and written to one INI section; Create then sends them to the controller
 * (sample period, prescale and data size, channel signals, trigger) and returns the first non-zero
 * result. Time and value divisions move along 1-2-5 step tables, and each change of the time base
 * recomputes prescale and data size. PrepareRecord turns a received record into per-channel
 * samples and extremes. Drawing, autoscale and cursor readouts then use that record's header.
 */
#include "scope/Oszi.h"

#include <algorithm>
#include <cmath>

#include "link/VantikGer.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"
#include "settings/TextCodec.h"

namespace ortax::scope {

namespace {

// Default channel colours, picked by channel number modulo 10 in DefaultChanelColor.
constexpr uint32_t kChanelColors[10] = {0x00FF00, 0xFFFF00, 0x00FFFF, 0x0080FF, 0x000080,
                                        0xFF00FF, 0xFFFF00, 0x008080, 0x00FFFF, 0xFF80FF};
// More signals than this are not believed (each costs a query of up to 1 s).
constexpr int32_t kMaxSignalHigh = 1023;

// Doubles are stored as text made by FormatGeneral; ReadFinite reads them back with ReadFloat.
void WriteDouble(TMyIniFile& ini, const std::string& key, double v) {
  ini.WriteString(kOsziSection, key, FormatGeneral(v));
}

// Colours are stored as signed integers, so one with the top bit set is written as a negative
// number; the cast in ReadColor gives back the same bits.
void WriteColor(TMyIniFile& ini, const std::string& key, uint32_t c) {
  ini.WriteInteger(kOsziSection, key, static_cast<int32_t>(c));
}

uint32_t ReadColor(TMyIniFile& ini, const std::string& key, uint32_t def) {
  return static_cast<uint32_t>(ini.ReadInteger(kOsziSection, key, static_cast<int32_t>(def)));
}

// A stored value that reads as infinite or NaN falls back to def.
double ReadFinite(TMyIniFile& ini, const std::string& key, double def) {
  const double v = ini.ReadFloat(kOsziSection, key, def);
  return std::isfinite(v) ? v : def;
}

// Keeps the first non-zero result: with results 0, 5 and 7, first ends as 5. Callers still run
// every step and report the earliest failure.
void Keep(int32_t& first, int32_t r) {
  if (first == 0) first = r;
}

std::string TrimReply(const std::string& reply) { return std::string(TrimBlanks(reply)); }

}  // namespace

uint32_t DefaultChanelColor(int32_t n) {
  // The double modulo maps negative numbers into 0..9: n = -3 gives ((-3 % 10) + 10) % 10 = 7.
  const int32_t i = ((n % 10) + 10) % 10;
  return kChanelColors[i];
}

std::string ConvertScopeUnit(std::string_view raw) {
  std::string text(TrimBlanks(raw));
  if (!IsValidUtf8(text)) text = Cp1252ToUtf8(text);  // 0xB0 is "°" there
  // Only the first "um" changes: its "u" is replaced by the two-byte UTF-8 micro sign, so "um/s"
  // becomes "µm/s".
  const size_t um = text.find("um");
  if (um != std::string::npos) text.replace(um, 1, "\xC2\xB5");
  return text;
}

// ---------------------------------------------------------------------------
// channel and trigger

TChanel::TChanel(int32_t number) : Number(number), Signal(number), Color(DefaultChanelColor(number)) {}

void TChanel::ReadSettings(TMyIniFile& ini) {
  const std::string n = std::to_string(Number);
  Signal = ini.ReadInteger(kOsziSection, "chanelSignal" + n, Number);
  // Axis is held to 1..4, the same range SetChanelAxis uses.
  Axis = std::clamp(ini.ReadInteger(kOsziSection, "chanelAxis" + n, 1), 1, 4);
  Checked = ini.ReadBool(kOsziSection, "chanelChecked" + n, true);
  Color = ReadColor(ini, "chanelcolor" + n, DefaultChanelColor(Number));
  Offset = ReadFinite(ini, "chaneloffset" + n, 0);
  Scaler = ReadFinite(ini, "chanelScaler" + n, 1);
  // Zero is not taken as a scaler; 1 is used instead, as SetScaler also does.
  if (Scaler == 0) Scaler = 1;
  // The value per division never falls below kMinValDiv.
  ValDiv = std::max(ReadFinite(ini, "chanelValDiv" + n, kMaxValueSteps), kMinValDiv);
}

void TChanel::WriteSettings(TMyIniFile& ini) const {
  const std::string n = std::to_string(Number);
  ini.WriteInteger(kOsziSection, "chanelSignal" + n, Signal);
  ini.WriteInteger(kOsziSection, "chanelAxis" + n, Axis);
  ini.WriteBool(kOsziSection, "chanelChecked" + n, Checked);
  WriteColor(ini, "chanelcolor" + n, Color);
  WriteDouble(ini, "chaneloffset" + n, Offset);
  WriteDouble(ini, "chanelScaler" + n, Scaler);
  WriteDouble(ini, "chanelValDiv" + n, ValDiv);
}

// The extremes start beyond any sample, so the first sample sets both. A channel without samples
// keeps MinValue above MaxValue.
void TChanel::ResetExtremes() {
  MinValue = 1e300;
  MaxValue = -1e300;
}

void TTrigger::ReadSettings(TMyIniFile& ini) {
  Mode.Mode = ini.ReadInteger(kOsziSection, "TriggerMode", 0);
  Mode.Channel = ini.ReadInteger(kOsziSection, "TriggerChanel", 0);
  Color = ReadColor(ini, "TriggerColor", 0xFF00FF);
  // The trigger position is at least 1, as SetPosition also keeps it.
  Position = std::max(1, ini.ReadInteger(kOsziSection, "TriggerPosition", 1));
  Level = ReadFinite(ini, "TriggerLevel", 0);
}

void TTrigger::WriteSettings(TMyIniFile& ini) const {
  ini.WriteInteger(kOsziSection, "TriggerMode", Mode.Mode);
  ini.WriteInteger(kOsziSection, "TriggerChanel", Mode.Channel);
  WriteColor(ini, "TriggerColor", Color);
  ini.WriteInteger(kOsziSection, "TriggerPosition", Position);
  WriteDouble(ini, "TriggerLevel", Level);
}

// ---------------------------------------------------------------------------
// the scope

TOszi::TOszi(TVantikGer* api) : ValueSteps(BuildValueSteps()), api_(api) {
  // Before any query the step table rests on the initial SampleTime, through the same fallback
  // St() uses.
  MaxTimeSteps = ComputeMaxTimeSteps(SampleTime);
  TimeSteps = BuildTimeSteps(MaxTimeSteps);
}

bool TOszi::Connected() const { return api_ && api_->IsConnected(); }

// The sample period behind every time calculation: SampleTime when it is positive and finite, else
// kFallbackSampleTime, so no division by it is by zero.
double TOszi::St() const { return SampleTime > 0 && std::isfinite(SampleTime) ? SampleTime : kFallbackSampleTime; }

void TOszi::ReadSettings(TMyIniFile& ini) {
  Prescale = std::clamp(ini.ReadInteger(kOsziSection, "Prescale", 1), 1, kMaxPrescale);
  DataSize = std::clamp(ini.ReadInteger(kOsziSection, "DataSize", 512), kMinDataSize, kMaxDataSize);
  TimeDiv = ReadFinite(ini, "TimeDiv", 2500000);
  // Catches a zero or negative stored TimeDiv.
  if (!(TimeDiv > 0)) TimeDiv = 2500000;
  TimeDivNum = std::max(1, ini.ReadInteger(kOsziSection, "TimeDivNum", 8));
  PowerDivNum = std::max(1, ini.ReadInteger(kOsziSection, "PowerDivNum", 8));
  HorzGrid = std::max(1, ini.ReadInteger(kOsziSection, "HorzGrid", 5));
  VertGrid = std::max(1, ini.ReadInteger(kOsziSection, "VertGrid", 5));
  LineColor = ReadColor(ini, "LineColor", 0x808040);
  BackColor = ReadColor(ini, "Backcolor", 0x282800);
  MinValueSteps = ini.ReadInteger(kOsziSection, "MinValueSteps", 1);
  MinTimeSteps = ini.ReadInteger(kOsziSection, "MinTimeSteps", 1);
  Autoscale = ini.ReadBool(kOsziSection, "Autoscale", false);
  Discret = ini.ReadBool(kOsziSection, "Discret", false);
  XYBetrieb = ini.ReadBool(kOsziSection, "XYBetrieb", false);
  XChanel = ini.ReadInteger(kOsziSection, "XChanel", 0);
  YChanel = ini.ReadInteger(kOsziSection, "YChanel", 0);
  // Keeps both XY channel indexes within the channel range.
  ClampXY();
  for (auto& c : Channels) c.ReadSettings(ini);
  Trigger.ReadSettings(ini);
}

void TOszi::WriteSettings(TMyIniFile& ini) const {
  ini.WriteInteger(kOsziSection, "Prescale", Prescale);
  ini.WriteInteger(kOsziSection, "DataSize", DataSize);
  WriteDouble(ini, "TimeDiv", TimeDiv);
  ini.WriteInteger(kOsziSection, "TimeDivNum", TimeDivNum);
  ini.WriteInteger(kOsziSection, "PowerDivNum", PowerDivNum);
  ini.WriteInteger(kOsziSection, "HorzGrid", HorzGrid);
  ini.WriteInteger(kOsziSection, "VertGrid", VertGrid);
  WriteColor(ini, "LineColor", LineColor);
  WriteColor(ini, "BackColor", BackColor);
  ini.WriteInteger(kOsziSection, "MaxValueSteps", MaxValueSteps);
  WriteDouble(ini, "ValueStepSize", ValueStepSize);
  ini.WriteInteger(kOsziSection, "MinValueSteps", MinValueSteps);
  ini.WriteInteger(kOsziSection, "MinTimeSteps", MinTimeSteps);
  ini.WriteBool(kOsziSection, "Autoscale", Autoscale);
  ini.WriteBool(kOsziSection, "Discret", Discret);
  ini.WriteBool(kOsziSection, "XYBetrieb", XYBetrieb);
  ini.WriteInteger(kOsziSection, "XChanel", XChanel);
  ini.WriteInteger(kOsziSection, "YChanel", YChanel);
  for (const auto& c : Channels) c.WriteSettings(ini);
  Trigger.WriteSettings(ini);
}

// The sample period is queried first because the lower bound of TimeDiv, the prescale and the time
// steps all depend on St(). Channels are set before the trigger, since SetLevel uses the ChanScale
// that SetChanelSignal reads.
int32_t TOszi::Create() {
  int32_t first = 0;
  ValueSteps = BuildValueSteps();
  MaxValueSteps = kMaxValueSteps;
  Keep(first, QuerySampleTime());
  // A time division shorter than one sample period is raised to one sample period.
  TimeDiv = std::max(TimeDiv, St());
  Prescale = std::clamp(Prescale, 1, kMaxPrescale);
  DataSize = std::clamp(DataSize, kMinDataSize, kMaxDataSize);
  Keep(first, RecomputePrescale());
  for (int n = 0; n < kChannelCount; ++n) {
    TChanel& c = Channels[static_cast<size_t>(n)];
    // A stored signal above the highest index that LoadSignalList last found falls back to 0.
    if (c.Signal < 0 || c.Signal > SignalHigh) c.Signal = 0;
    Keep(first, SetChanelSignal(n, c.Signal).Result);
  }
  Keep(first, SetTrigMode(Trigger.Mode.Mode));
  Keep(first, SetPosition(Trigger.Position));
  Keep(first, SetLevel(Trigger.Level));
  // Rebuilt here because QuerySampleTime may have changed MaxTimeSteps.
  TimeSteps = BuildTimeSteps(MaxTimeSteps);
  UpdateTimeUnit();
  const int p = TimeDivPosition();
  // FullScale is 8 times the current step, which is first capped at MaxTimeSteps: a step of 50
  // gives 400.
  const double scale = 8.0 * std::min<double>(MaxTimeSteps, TimeSteps[static_cast<size_t>(p - 1)]);
  for (TOsziVertCursor* c : {&Cursor1, &Cursor2}) {
    c->FullScale = scale;
    c->SetSampleCount(DataSize);
  }
  Requested = false;
  if (Connected()) {
    Keep(first, api_->SetOsziOn());
    // Online is set only when connected, whatever SetOsziOn returns.
    Online = true;
  }
  return first;
}

void TOszi::Close() {
  Cursor1.Active = false;
  Cursor2.Active = false;
  Online = false;
  // The controller is told to stop only when connected; its result is not used.
  if (Connected()) api_->SetOsziOff();
}

int32_t TOszi::QuerySampleTime() {
  if (!Connected()) return 0;
  std::string reply;
  const int32_t r = api_->SendString("?oszisamplerate\r", reply, true, kScopeQueryTimeoutMs);
  double v = 0;
  // Only a zero result with a positive number is taken. Otherwise the fallback is used, and
  // SampleTimeError tells a failed query apart from an unusable reply.
  if (r == 0 && TryParseDouble(TrimReply(reply), v) && v > 0) {
    SampleTime = v;
    SampleTimeError.clear();
  } else {
    SampleTime = kFallbackSampleTime;
    SampleTimeError = r != 0 ? "the controller did not tell its sample period (result " + std::to_string(r) + ")"
                             : "the controller's sample period \"" + TrimReply(reply) + "\" is not usable";
  }
  // Recomputed in both cases, so MaxTimeSteps always matches the SampleTime now in use.
  MaxTimeSteps = ComputeMaxTimeSteps(SampleTime);
  return r;
}

// ---------------------------------------------------------------------------
// step tables

std::vector<int32_t> TOszi::BuildValueSteps() {
  // Builds 22 values 1, 2, 5, 10, 20, 50 and so on; the last one is 10000000.
  std::vector<int32_t> steps;
  for (int32_t decade = 1; steps.size() < 22; decade *= 10) {
    for (int32_t m : {1, 2, 5}) {
      if (steps.size() < 22) steps.push_back(m * decade);
    }
  }
  return steps;
}

// The same 1-2-5 sequence, capped: the first value that reaches cap is replaced by cap and ends
// the table. With cap 300 that gives 1, 2, 5, 10, 20, 50, 100, 200, 300. int64 keeps m * decade
// from overflowing near the int32 limit.
std::vector<int32_t> TOszi::BuildTimeSteps(int32_t maxTimeSteps) {
  const int32_t cap = std::max(1, maxTimeSteps);
  std::vector<int32_t> steps;
  for (int64_t decade = 1;; decade *= 10) {
    for (int64_t m : {1, 2, 5}) {
      const int32_t v = static_cast<int32_t>(std::min<int64_t>(m * decade, cap));
      steps.push_back(v);
      if (v == cap) return steps;
    }
  }
}

int32_t TOszi::ComputeMaxTimeSteps(double sampleTime) {
  const double st = sampleTime > 0 && std::isfinite(sampleTime) ? sampleTime : kFallbackSampleTime;
  // 2500000 divided by the sample period, rounded and at least 1: a period of 100 gives 25000.
  return std::max(1, RoundToInt32(2500000.0 / st));
}

// Returns the 1-based position whose step times factor lies nearest to value. On a tie the earlier
// position wins, and an empty table gives 1.
int TOszi::NearestStepPosition(const std::vector<int32_t>& steps, double factor, double value) {
  int best = 1;
  double bestDiff = -1;
  for (size_t i = 0; i < steps.size(); ++i) {
    const double diff = std::fabs(steps[i] * factor - value);
    if (bestDiff < 0 || diff < bestDiff) {
      bestDiff = diff;
      best = static_cast<int>(i) + 1;
    }
  }
  return best;
}

// ---------------------------------------------------------------------------
// time base

int32_t TOszi::RecomputePrescale() {
  // Picks the prescale so that DataSize-1 samples cover TimeDivNum divisions, then raises DataSize
  // when the span needs more samples; it never lowers it. With St 100, TimeDivNum 10, TimeDiv
  // 100000 and DataSize 512: the span is 1000000, the prescale is round(19.57) = 20 (if
  // kMaxPrescale allows), c = 500 + 1 = 501, and DataSize stays 512.
  const double st = St();
  DataSize = std::clamp(DataSize, kMinDataSize, kMaxDataSize);
  const double span = static_cast<double>(TimeDivNum) * TimeDiv;
  Prescale = std::clamp(RoundToInt32(span / (DataSize - 1) / st), 1, kMaxPrescale);
  int32_t c = RoundToInt32(span / (Prescale * st));
  // A count of 511 or more becomes 512; any other count gains one sample.
  c = c > 510 ? 512 : c + 1;
  if (c > DataSize) DataSize = c;
  int32_t first = 0;
  // Sent only when connected, the prescale before the data size.
  if (Connected()) {
    Keep(first, api_->SetOsziPrescale(Prescale));
    Keep(first, api_->SetOsziDataSize(DataSize));
  }
  return first;
}

int32_t TOszi::SetDataSize(int32_t size) {
  DataSize = std::clamp(size, kMinDataSize, kMaxDataSize);
  const int32_t r = RecomputePrescale();
  // The recomputation may raise the data size; the cursors take the final one.
  Cursor1.SetSampleCount(DataSize);
  Cursor2.SetSampleCount(DataSize);
  return r;
}

// The step at p, capped at MaxTimeSteps, is taken as samples per division, and TimeDiv becomes
// that many sample periods. With St 100, p = 5 gives step 20 and TimeDiv 2000. The cursors are
// rescaled to 8 such divisions before the prescale is recomputed.
int32_t TOszi::SetTimeDivPosition(int p) {
  if (TimeSteps.empty()) TimeSteps = BuildTimeSteps(MaxTimeSteps);
  p = std::clamp(p, 1, static_cast<int>(TimeSteps.size()));
  const int32_t a = std::min(MaxTimeSteps, TimeSteps[static_cast<size_t>(p - 1)]);
  TimeDiv = std::max(a * St(), St());
  Cursor1.Rescale(8.0 * a);
  Cursor2.Rescale(8.0 * a);
  const int32_t r = RecomputePrescale();
  UpdateTimeUnit();
  return r;
}

int TOszi::TimeDivPosition() const {
  // The inverse of SetTimeDivPosition: the step whose number of sample periods lies nearest
  // TimeDiv.
  return NearestStepPosition(TimeSteps.empty() ? BuildTimeSteps(MaxTimeSteps) : TimeSteps, St(), TimeDiv);
}

void TOszi::UpdateTimeUnit() {
  // TimeDiv 2500000 gives unit 2 ("s") and factor 0.000001, so TimeDiv times the factor is 2.5.
  if (TimeDiv >= 1000000) {
    TimeUnit = 2;
    TimeFactor = 0.000001;
  } else if (TimeDiv >= 1000) {
    TimeUnit = 1;
    TimeFactor = 0.001;
  } else {
    TimeUnit = 0;
    TimeFactor = 1;
  }
}

const char* TOszi::TimeUnitText() const {
  switch (TimeUnit) {
    case 2: return "s";
    case 1: return "ms";
    default: return "\xC2\xB5s";
  }
}

std::string TOszi::MaxFrequencyText() const {
  // 1000000 / (prescale × St × 2): prescale 1 and St 100 give 5000 Hz.
  const double f = 1000000.0 / (std::max(1, Prescale) * St() * 2);
  return std::to_string(RoundToInt64(f)) + " Hz";
}

// ---------------------------------------------------------------------------
// values per division

void TOszi::SetValDivPosition(int channel, int p) {
  if (!ValidChannel(channel)) return;
  if (ValueSteps.empty()) ValueSteps = BuildValueSteps();
  p = std::clamp(p, 1, static_cast<int>(ValueSteps.size()));
  TChanel& c = Channels[static_cast<size_t>(channel)];
  // The offset is kept as a share of ValDiv, so it stays at the same number of divisions: offset 2
  // at ValDiv 1 becomes 10 at ValDiv 5.
  const double ratio = c.ValDiv != 0 ? c.Offset / c.ValDiv : 0;
  // The step is capped at MaxValueSteps, multiplied by ValueStepSize and kept at least kMinValDiv.
  c.ValDiv = std::max(std::min(ValueSteps[static_cast<size_t>(p - 1)], MaxValueSteps) * ValueStepSize, kMinValDiv);
  c.Offset = c.ValDiv * ratio;
}

int TOszi::ValDivPosition(int channel) const {
  if (!ValidChannel(channel)) return 1;
  return NearestStepPosition(ValueSteps.empty() ? BuildValueSteps() : ValueSteps, ValueStepSize,
                             Channels[static_cast<size_t>(channel)].ValDiv);
}

double TOszi::ValDivDisplay(int channel) const {
  if (!ValidChannel(channel)) return 0;
  const TChanel& c = Channels[static_cast<size_t>(channel)];
  // The shown value per division is divided by the scaler; a zero scaler counts as 1.
  return c.ValDiv / (c.Scaler != 0 ? c.Scaler : 1);
}

double TOszi::OffsetDivisions(int channel) const {
  if (!ValidChannel(channel)) return 0;
  const TChanel& c = Channels[static_cast<size_t>(channel)];
  return c.ValDiv != 0 ? c.Offset / c.ValDiv : 0;
}

void TOszi::SetOffsetDivisions(int channel, double d) {
  if (!ValidChannel(channel) || !std::isfinite(d)) return;
  TChanel& c = Channels[static_cast<size_t>(channel)];
  c.Offset = c.ValDiv * d;
  // Setting the offset by hand turns Autoscale off, so ApplyAutoscale no longer overwrites it.
  Autoscale = false;
}

int32_t TOszi::SetScaler(int channel, double value, std::optional<double> levelDivisions) {
  if (!ValidChannel(channel) || !std::isfinite(value)) return 0;
  TChanel& c = Channels[static_cast<size_t>(channel)];
  c.Scaler = value == 0 ? 1 : value;
  // For the trigger channel, with a level given in divisions, the level is sent again so it stays
  // at that many divisions under the new scaler.
  if (channel == Trigger.Mode.Channel && levelDivisions) return SetLevel(c.ValDiv * *levelDivisions);
  return 0;
}

// ---------------------------------------------------------------------------
// channels

TSignalSetResult TOszi::SetChanelSignal(int channel, int32_t signal) {
  // Result holds the first non-zero result, but every later query still runs. The warning and
  // frequency are filled in even when not connected.
  TSignalSetResult res;
  if (!ValidChannel(channel)) return res;
  TChanel& c = Channels[static_cast<size_t>(channel)];
  c.Signal = signal;
  if (Connected()) {
    Keep(res.Result, api_->SetOsziChanelSignal(channel, signal, c.Axis));
    double scale = 0;
    const int32_t rs = api_->GetOsziChanScaler(channel, scale);
    Keep(res.Result, rs);
    // ChanScale changes only on a successful, finite reply, and 0 is taken as 1.
    if (rs == 0 && std::isfinite(scale)) c.ChanScale = scale == 0 ? 1 : scale;
    std::string reply;
    const int32_t ru =
        api_->SendString("?oszichanunit " + std::to_string(channel) + "\r", reply, true, kScopeQueryTimeoutMs);
    Keep(res.Result, ru);
    if (ru == 0) c.Unit = ConvertScopeUnit(reply);
  }
  res.Warning = signal == kWarnSignal1 || signal == kWarnSignal2;
  // The same formula as MaxFrequencyText with a prescale of 1.
  res.MaxSignalFrequency = 1000000.0 / (2 * St());
  return res;
}

TSignalSetResult TOszi::SetChanelAxis(int channel, int32_t axis) {
  if (!ValidChannel(channel)) return {};
  TChanel& c = Channels[static_cast<size_t>(channel)];
  c.Axis = std::clamp(axis, 1, 4);
  // The axis is sent together with the signal, so the signal is set again.
  return SetChanelSignal(channel, c.Signal);
}

std::string TOszi::SignalWarningText(const std::string& hint) const {
  const double f = 1000000.0 / (2 * St());
  std::string text = hint;
  // Joins hint and frequency with one space, unless hint is empty or already ends in one.
  if (!text.empty() && text.back() != ' ') text += ' ';
  return text + FormatGeneral(f) + " Hz";
}

TSignalList TOszi::LoadSignalList(const std::function<std::string(const std::string&)>& translate,
                                  const std::function<std::string(int32_t)>& defaultEntry) {
  TSignalList list;
  auto fallback = [&](int32_t j) { return defaultEntry ? defaultEntry(j) : std::to_string(j); };
  int32_t high = -1;
  if (Connected()) {
    std::string reply;
    const int32_t r = api_->SendString("?oszisiginfo\r\n", reply, true, kScopeQueryTimeoutMs);
    const std::string text = TrimReply(reply);
    int32_t n = 0;
    // An empty reply counts as highest index 0; a number is the highest index, so n means n+1
    // signals.
    if (r == 0 && (text.empty() || TryParseInt32(text, n))) high = text.empty() ? 0 : n;
  }
  // When not connected, on a failed query or a non-number, or with an index below 0 or above
  // kMaxSignalHigh, kFallbackSignalHigh is used and CountFailed is set.
  if (high < 0 || high > kMaxSignalHigh) {
    list.CountFailed = true;
    high = kFallbackSignalHigh;
  }
  list.HighIndex = high;
  for (int32_t j = 0; j <= high; ++j) {
    std::string name;
    if (Connected()) {
      std::string reply;
      const int32_t r =
          api_->SendString("?oszisiginfo " + std::to_string(j) + "\r", reply, true, kScopeQueryTimeoutMs);
      // The name is the field between the first and second tab, or up to the end: "3\tCurrent\tA"
      // gives "Current". A reply without a tab gives the fallback entry.
      const size_t t1 = reply.find('\t');
      if (r == 0 && t1 != std::string::npos) {
        const size_t t2 = reply.find('\t', t1 + 1);
        name = std::string(TrimBlanks(std::string_view(reply).substr(
            t1 + 1, t2 == std::string::npos ? std::string::npos : t2 - t1 - 1)));
        if (!IsValidUtf8(name)) name = Cp1252ToUtf8(name);
      }
    }
    if (name.empty()) {
      list.Names.push_back(fallback(j));
    } else {
      // translate is applied only to names from the controller, never to fallback entries.
      list.Names.push_back(translate ? translate(name) : name);
    }
  }
  // Create uses this to check stored channel signals.
  SignalHigh = high;
  return list;
}

// ---------------------------------------------------------------------------
// trigger

int32_t TOszi::SetTrigMode(int32_t mode, const std::string& modeName) {
  Trigger.Mode.Mode = mode;
  // An empty modeName keeps the name stored before.
  if (!modeName.empty()) Trigger.Mode.ModeName = modeName;
  return Connected() ? api_->SetOsziTrigMode(mode, Trigger.Mode.Channel) : 0;
}

int32_t TOszi::SetTrigChannel(int32_t channel, double levelDivisions) {
  Trigger.Mode.Channel = channel;
  int32_t first = 0;
  // The new channel is sent with the current mode, then the level is applied again in divisions of
  // the new channel.
  if (Connected()) Keep(first, api_->SetOsziTrigMode(Trigger.Mode.Mode, channel));
  Keep(first, SetLevelDivisions(levelDivisions));
  return first;
}

// The level is kept in display units; the controller gets it divided by Scaler × ChanScale, and
// its reply times that factor replaces it. Scaler 2 and ChanScale 2.5 give k 5: level 10 sends 2,
// and a reply of 2.1 stores 10.5.
int32_t TOszi::SetLevel(double x) {
  if (!std::isfinite(x)) return 0;
  // Stored even when there is no valid trigger channel or no connection.
  Trigger.Level = x;
  const int32_t ch = Trigger.Mode.Channel;
  if (!ValidChannel(ch) || !Connected()) return 0;
  const TChanel& c = Channels[static_cast<size_t>(ch)];
  double k = c.Scaler * c.ChanScale;
  if (k == 0 || !std::isfinite(k)) k = 1;
  int32_t r = api_->SetOsziTriggerLevel(x / k);
  // A failed set skips the read-back, and the requested level stays.
  if (r != 0) return r;
  double back = 0;
  r = api_->GetOsziTriggerLevel(back);
  if (r == 0 && std::isfinite(back)) Trigger.Level = back * k;
  return r;
}

int32_t TOszi::SetLevelDivisions(double d) {
  const int32_t ch = Trigger.Mode.Channel;
  // Without a valid trigger channel, d is used as the level itself.
  return SetLevel(ValidChannel(ch) ? Channels[static_cast<size_t>(ch)].ValDiv * d : d);
}

double TOszi::LevelDivisions() const {
  const int32_t ch = Trigger.Mode.Channel;
  if (!ValidChannel(ch)) return Trigger.Level;
  const double v = Channels[static_cast<size_t>(ch)].ValDiv;
  return v != 0 ? Trigger.Level / v : 0;
}

int32_t TOszi::SetPositionDivisions(double d) {
  if (!std::isfinite(d)) return 0;
  // Divisions become samples, TimeDiv × d over prescale × St: TimeDiv 2000, d 2, prescale 1 and St
  // 100 give 40.
  return SetPosition(RoundToInt32(TimeDiv * d / (std::max(1, Prescale) * St())));
}

double TOszi::PositionDivisions() const {
  return TimeDiv > 0 ? Trigger.Position * std::max(1, Prescale) * St() / TimeDiv : 0;
}

int32_t TOszi::SetPosition(int32_t position) {
  Trigger.Position = std::max(1, position);
  // The position is sent as the pre-trigger data size.
  return Connected() ? api_->SetOsziPreTrigDataSize(Trigger.Position) : 0;
}

// ---------------------------------------------------------------------------
// records

TPrepareResult TOszi::PrepareRecord(const TScopeRecord& record) {
  // A header that does not parse, or a block without a usable row, leaves the current record as it
  // is and returns with Accepted false and a note. Otherwise header, text and samples are all
  // replaced.
  TPrepareResult res;
  TScopeHeader header;
  std::string error;
  if (!ParseScopeHeader(record.HeaderText, header, &error)) {
    res.Notes.push_back("record " + std::to_string(record.Serial) + ": " + error);
    return res;
  }
  TScopeBlock block = ParseScopeBlock(record.BlockText);
  res.Rows = block.Rows;
  res.IgnoredRows = block.IgnoredRows;
  res.DroppedRows = block.DroppedRows;
  for (auto& n : block.Notes) res.Notes.push_back("record " + std::to_string(record.Serial) + ", " + n);
  if (block.Rows == 0) {
    res.Notes.push_back("record " + std::to_string(record.Serial) + " dropped: its data block has no usable row");
    return res;
  }
  Params.SetHeader(record.HeaderText, header);
  recordHeader_ = header;
  Values.SetText(record.BlockText);
  for (size_t n = 0; n < Channels.size(); ++n) {
    TChanel& c = Channels[n];
    // block.Columns is taken by channel index; its columns are moved, not copied.
    c.Samples = std::move(block.Columns[n]);
    c.ResetExtremes();
    for (double v : c.Samples) {
      c.MinValue = std::min(c.MinValue, v);
      c.MaxValue = std::max(c.MaxValue, v);
    }
  }
  res.Accepted = true;
  return res;
}

bool TOszi::ChanelDrawable(int channel) const {
  if (!ValidChannel(channel)) return false;
  const TChanel& c = Channels[static_cast<size_t>(channel)];
  // A channel is drawn only when it has samples and the record was taken with its current signal,
  // so after a signal change an old trace is not shown.
  return !c.Samples.empty() && recordHeader_.Signal[static_cast<size_t>(channel)] == c.Signal;
}

double TOszi::DisplayValue(int channel, double v) const {
  if (!ValidChannel(channel)) return 0;
  // Raw value times the record's scale for the channel and the channel's scaler.
  return recordHeader_.Scale[static_cast<size_t>(channel)] * v * Channels[static_cast<size_t>(channel)].Scaler;
}

void TOszi::ApplyAutoscale() {
  if (!Autoscale) return;
  const TScopeHeader& h = recordHeader_;
  // The divisions on hand: PowerDivNum, or the smaller of both counts in XY mode, at least 1.
  const int32_t m = std::max(1, XYBetrieb ? std::min(TimeDivNum, PowerDivNum) : PowerDivNum);
  for (size_t n = 0; n < Channels.size(); ++n) {
    TChanel& c = Channels[n];
    if (c.Samples.empty()) continue;
    const double s = h.Scale[n];
    const double d = s * c.MaxValue * c.Scaler - s * c.MinValue * c.Scaler;
    if (!std::isfinite(d)) continue;  // values beyond the double range: leave the scale
    // A span under 0.0001 gets ValDiv 1. Otherwise the span plus 1% is spread over m divisions,
    // and the offset puts the middle of the trace at 0: scaled min 2 and max 10 give d 8 and an
    // offset of -4 - 2 = -6.
    c.ValDiv = d < 0.0001 ? 1 : std::max(d * 1.01 / m, kMinValDiv);
    c.Offset = -0.5 * d - s * c.MinValue * c.Scaler;
  }
}

std::optional<double> TOszi::CursorValue(const TOsziVertCursor& cursor, int channel) const {
  if (!ValidChannel(channel)) return std::nullopt;
  const auto& samples = Channels[static_cast<size_t>(channel)].Samples;
  const int32_t i = cursor.IndexIn(samples.size());
  // A negative index gives no value.
  if (i < 0) return std::nullopt;
  // Unlike DisplayValue, this leaves out the channel's Scaler.
  return recordHeader_.Scale[static_cast<size_t>(channel)] * samples[static_cast<size_t>(i)];
}

void TOszi::ClampXY() {
  XChanel = std::clamp(XChanel, 0, kChannelCount - 1);
  YChanel = std::clamp(YChanel, 0, kChannelCount - 1);
}

bool TOszi::RecordTakenWithOtherTrigger() const {
  const TScopeHeader& h = recordHeader_;
  // A different mode or channel counts as another trigger; otherwise the levels are compared in
  // display units with a tolerance of 0.0001.
  if (h.TrigMode != Trigger.Mode.Mode || h.TrigChannel != Trigger.Mode.Channel) return true;
  const int32_t ch = h.TrigChannel;
  // With the same mode and channel but no valid channel, the record counts as taken with this
  // trigger.
  if (!ValidChannel(ch)) return false;
  const size_t k = static_cast<size_t>(ch);
  return std::fabs(Trigger.Level - h.TrigLevel * h.Scale[k] * Channels[k].Scaler) > 0.0001;
}

}  // namespace ortax::scope
