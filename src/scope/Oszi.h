// The oscilloscope model: four channels, the trigger, two cursors, the two
// received lists, the time base and the arithmetic that turns steps,
// divisions and samples into controller parameters.
//
// All times are in µs. A "division" is one grid square of the plot.
// Colours are 0x00BBGGRR values. The settings live in section "Oszi".
//
// The model talks to the controller only through TVantikGer; every command
// is sent only while the API reports a connection, and a model without an
// API (or with a disconnected one) keeps working on its own values. All of
// it runs in the thread that owns the window (or the command-line client);
// records arrive through TScopeFeed.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "scope/OsziCursor.h"
#include "scope/ScopeLists.h"
#include "scope/ScopeRecord.h"

namespace ortax {
class TVantikGer;
class TMyIniFile;
}  // namespace ortax

namespace ortax::scope {

inline constexpr const char* kOsziSection = "Oszi";
inline constexpr int32_t kMaxPrescale = 62018;
inline constexpr int32_t kMinDataSize = 2;
inline constexpr int32_t kMaxDataSize = 512;
inline constexpr int32_t kMaxValueSteps = 10000000;
inline constexpr double kValueStepSize = 0.01;
inline constexpr double kMinValDiv = 0.000001;
// Taken as the base sample period when the controller gives none (or 0).
inline constexpr double kFallbackSampleTime = 62.5;
// Signals that carry a warning about their frequency.
inline constexpr int32_t kWarnSignal1 = 57;
inline constexpr int32_t kWarnSignal2 = 58;
// Highest signal index used when the controller cannot tell its count.
inline constexpr int32_t kFallbackSignalHigh = 17;
inline constexpr int32_t kScopeQueryTimeoutMs = 1000;

// Default colour of channel n (by n mod 10).
uint32_t DefaultChanelColor(int32_t n);

class TChanel {
 public:
  explicit TChanel(int32_t number = 0);

  int32_t Number = 0;
  int32_t Signal = 0;
  int32_t Axis = 1;  // 1..4 = x, y, z, a
  bool Checked = true;
  uint32_t Color = 0;
  double Offset = 0;  // value units
  double Scaler = 1;
  double ValDiv = kMaxValueSteps;
  double ChanScale = 1;
  std::string Unit;
  std::vector<double> Samples;
  double MinValue = 1e300;
  double MaxValue = -1e300;
  double PixelsPerUnit = 0;

  // Keys "chanelSignal<n>", "chanelAxis<n>", "chanelChecked<n>",
  // "chanelcolor<n>", "chaneloffset<n>", "chanelScaler<n>",
  // "chanelValDiv<n>". Axis is clamped to 1..4, Scaler 0 taken as 1,
  // ValDiv at least 0.000001.
  void ReadSettings(TMyIniFile& ini);
  void WriteSettings(TMyIniFile& ini) const;
  void ResetExtremes();
};

// The trigger of the oscilloscope (not the parameter tree's trigger node).
class TTrigger {
 public:
  struct TMode {
    std::string ModeName;
    int32_t Mode = 0;
    int32_t Channel = 0;
  };
  TMode Mode;
  uint32_t Color = 0xFF00FF;
  int32_t Position = 1;  // pre-trigger samples, at least 1
  double Level = 0;      // value units of the trigger channel
  double PositionX = 0;
  double LevelY = 0;
  bool FollowPosition = true;
  bool FollowLevel = true;

  // Keys "TriggerMode", "TriggerChanel", "TriggerColor", "TriggerPosition",
  // "TriggerLevel".
  void ReadSettings(TMyIniFile& ini);
  void WriteSettings(TMyIniFile& ini) const;
};
using TOsziTrigger = TTrigger;

// Result of setting a channel's signal.
struct TSignalSetResult {
  int32_t Result = 0;  // first non-zero result code of the exchanges, else 0
  bool Warning = false;  // signal 57 or 58
  double MaxSignalFrequency = 0;  // 1000000 / (2 × SampleTime), in Hz
};

// The controller's signal list.
struct TSignalList {
  int32_t HighIndex = kFallbackSignalHigh;  // N: signals 0..N
  std::vector<std::string> Names;           // N + 1 entries
  // The count query failed (no reply, not a number or negative): the
  // window shows its error box; HighIndex is then 17.
  bool CountFailed = false;
};

// What preparing a record did.
struct TPrepareResult {
  bool Accepted = false;  // false: the record was dropped whole, nothing changed
  int Rows = 0;
  int IgnoredRows = 0;
  int DroppedRows = 0;
  std::vector<std::string> Notes;  // reasons, for the window's status or the log
};

class TOszi {
 public:
  // api may be null: the model then sends nothing.
  explicit TOszi(TVantikGer* api = nullptr);
  TOszi(const TOszi&) = delete;
  TOszi& operator=(const TOszi&) = delete;

  void SetApi(TVantikGer* api) { api_ = api; }
  TVantikGer* Api() const { return api_; }
  // The API exists and reports a connection.
  bool Connected() const;

  TValueList Values;
  TParList Params;
  std::array<TChanel, kChannelCount> Channels{TChanel(0), TChanel(1), TChanel(2), TChanel(3)};
  TTrigger Trigger;
  TOsziVertCursor Cursor1{1};
  TOsziVertCursor Cursor2{2};

  int32_t Prescale = 1;
  int32_t DataSize = 512;
  double TimeDiv = 2500000;
  int32_t TimeDivNum = 8;
  int32_t PowerDivNum = 8;
  int32_t HorzGrid = 5;
  int32_t VertGrid = 5;
  uint32_t LineColor = 0x808040;
  uint32_t BackColor = 0x282800;
  double SampleTime = kFallbackSampleTime;
  int32_t MaxTimeSteps = 40000;
  int32_t MaxValueSteps = kMaxValueSteps;
  double ValueStepSize = kValueStepSize;
  int32_t MinValueSteps = 1;
  int32_t MinTimeSteps = 1;
  bool Autoscale = false;
  bool Discret = false;
  bool XYBetrieb = false;
  int32_t XChanel = 0;
  int32_t YChanel = 0;
  bool RollMode = false;
  bool Online = false;
  bool Busy = false;
  bool Requested = false;
  int32_t TimeUnit = 0;  // 0 "µs", 1 "ms", 2 "s"
  double TimeFactor = 1;  // multiplies µs to give TimeUnit

  // Highest signal index of the controller's list (see LoadSignalList).
  int32_t SignalHigh = kFallbackSignalHigh;
  std::vector<int32_t> ValueSteps;  // 22 entries 1, 2, 5, ... 10000000
  std::vector<int32_t> TimeSteps;   // see BuildTimeSteps
  // Set when the controller's sample period could not be read.
  std::string SampleTimeError;

  // ---- settings (section "Oszi") ----
  // Every key of the model, the channels and the trigger. "Backcolor" is
  // read, "BackColor" written. Values out of range are brought into range.
  void ReadSettings(TMyIniFile& ini);
  void WriteSettings(TMyIniFile& ini) const;

  // ---- creation ----
  // What the window does when it is shown, after ReadSettings: value steps;
  // the sample period from "?oszisamplerate"; MaxTimeSteps; TimeDiv at
  // least SampleTime; prescale and data size recomputed (and sent); the
  // trigger position and level sent; each channel's signal set (its signal
  // clamped to the list, 0 when outside); time steps; the time unit. When
  // connected: SetOsziOn and Online. Returns the first failing result code
  // (0 when all went well or nothing was sent).
  int32_t Create();
  // The window is closed: cursors off, Online false, SetOsziOff when
  // connected.
  void Close();

  // "?oszisamplerate" into SampleTime (a reply that is missing, not a
  // number or not above 0 leaves kFallbackSampleTime and sets
  // SampleTimeError); then MaxTimeSteps.
  int32_t QuerySampleTime();

  // ---- step tables ----
  static std::vector<int32_t> BuildValueSteps();
  // 1, 2, 5, 10, ... each capped at maxTimeSteps, ending with the first
  // entry equal to maxTimeSteps (at least one entry).
  static std::vector<int32_t> BuildTimeSteps(int32_t maxTimeSteps);
  // round(2500000 / sampleTime); sampleTime not above 0 is taken as
  // kFallbackSampleTime.
  static int32_t ComputeMaxTimeSteps(double sampleTime);
  // 1-based position in the table whose step × factor is nearest to value.
  static int NearestStepPosition(const std::vector<int32_t>& steps, double factor, double value);

  // ---- time base ----
  // Prescale from TimeDivNum, TimeDiv, DataSize and SampleTime (clamped
  // 1..62018); DataSize raised to fit the record; both sent when connected.
  int32_t RecomputePrescale();
  // Clamps to 2..512, recomputes, gives both cursors the resulting sample
  // count.
  int32_t SetDataSize(int32_t size);
  // Trackbar position p (1-based): TimeDiv := min(MaxTimeSteps, step p) ×
  // SampleTime; cursors rescaled to 8 × that step; recompute; time unit.
  int32_t SetTimeDivPosition(int p);
  // Trackbar position of the current TimeDiv.
  int TimeDivPosition() const;
  void UpdateTimeUnit();
  const char* TimeUnitText() const;  // "µs", "ms" or "s"
  // What the time field shows: TimeDiv × TimeFactor.
  double TimeDivDisplay() const { return TimeDiv * TimeFactor; }
  // round(1000000 / (Prescale × SampleTime × 2)) + " Hz".
  std::string MaxFrequencyText() const;

  // ---- values per division ----
  // Trackbar position p (1-based): ValDiv := min(step p, MaxValueSteps) ×
  // ValueStepSize; the offset in divisions is kept.
  void SetValDivPosition(int channel, int p);
  // Trackbar position whose step × ValueStepSize is nearest to ValDiv.
  int ValDivPosition(int channel) const;
  // What the value field shows: ValDiv / Scaler.
  double ValDivDisplay(int channel) const;
  // Offset in divisions (Offset / ValDiv).
  double OffsetDivisions(int channel) const;
  // Offset field d: Offset := ValDiv × d; Autoscale off.
  void SetOffsetDivisions(int channel, double d);
  // Scaler field (0 taken as 1). When the channel is the trigger channel,
  // the level is set again from levelDivisions (the level field).
  int32_t SetScaler(int channel, double value, std::optional<double> levelDivisions = std::nullopt);

  // ---- channels ----
  // Signal s: when connected SetOsziChanelSignal (channel, s, Axis),
  // GetOsziChanScaler into ChanScale (0 → 1) and "?oszichanunit <n>" into
  // Unit (0xB0 → "°", the first "um" → "µm").
  TSignalSetResult SetChanelSignal(int channel, int32_t signal);
  // Axis 1..4 (clamped); sets the signal again.
  TSignalSetResult SetChanelAxis(int channel, int32_t axis);
  // The hint for signals 57 and 58: hint + " " + frequency + " Hz".
  std::string SignalWarningText(const std::string& hint) const;
  // "?oszisiginfo" for N, then "?oszisiginfo j" for each entry: the text
  // between the first and second TAB of the reply, passed through
  // `translate` (identity when empty); no reply gives defaultEntry(j).
  // Keeps SignalHigh.
  TSignalList LoadSignalList(const std::function<std::string(const std::string&)>& translate,
                             const std::function<std::string(int32_t)>& defaultEntry);

  // ---- trigger ----
  // SetOsziTrigMode (mode, Channel).
  int32_t SetTrigMode(int32_t mode, const std::string& modeName = std::string());
  // SetOsziTrigMode (Mode, channel), then the level is set again from the
  // level field (the new channel's scale applies).
  int32_t SetTrigChannel(int32_t channel, double levelDivisions);
  // Level := x; with a trigger channel 0..3: x / (Scaler × ChanScale) is
  // sent and read back, Level := read value × (Scaler × ChanScale).
  int32_t SetLevel(double x);
  // SetLevel (ValDiv of the trigger channel × d).
  int32_t SetLevelDivisions(double d);
  // What the level field shows: Level / ValDiv of the trigger channel.
  double LevelDivisions() const;
  // Position := round(TimeDiv × d / (Prescale × SampleTime)), at least 1;
  // SetOsziPreTrigDataSize.
  int32_t SetPositionDivisions(double d);
  // Position × Prescale × SampleTime / TimeDiv.
  double PositionDivisions() const;
  // Position directly (at least 1), sent.
  int32_t SetPosition(int32_t position);

  // ---- records ----
  // Parses the record's header and block; when both are usable, Params and
  // Values take them, every channel's Samples, MinValue and MaxValue are
  // filled. A malformed header or a block without a usable row drops the
  // record whole (nothing changes) and says why.
  TPrepareResult PrepareRecord(const TScopeRecord& record);
  // The header of the record prepared last (an empty header before the
  // first); kept by the model's thread, so the drawing reads it without a
  // lock or a copy.
  const TScopeHeader& RecordHeader() const { return recordHeader_; }
  // Header signal n equals the channel's Signal (and the channel has
  // samples).
  bool ChanelDrawable(int channel) const;
  // s × v × Scaler with s the header's scale of the channel.
  double DisplayValue(int channel, double v) const;
  // When Autoscale is on: ValDiv and Offset of every channel with samples
  // (trace centred). m is PowerDivNum, in XY display the smaller of
  // TimeDivNum and PowerDivNum.
  void ApplyAutoscale();
  // s × Samples[index] at the cursor (index clamped to the samples); none
  // when the channel has no samples.
  std::optional<double> CursorValue(const TOsziVertCursor& cursor, int channel) const;
  // XChanel and YChanel within 0..3.
  void ClampXY();

  // The record was taken with other trigger settings than the current ones
  // (its trace is drawn with a thicker pen): header trigger mode or channel
  // differ, or |Level - header level × header scale × Scaler| > 0.0001 for
  // the trigger channel.
  bool RecordTakenWithOtherTrigger() const;

 private:
  bool ValidChannel(int channel) const { return channel >= 0 && channel < kChannelCount; }
  double St() const;  // SampleTime, never 0
  TVantikGer* api_ = nullptr;
  TScopeHeader recordHeader_;
};

// Converts the controller's unit text: the byte 0xB0 becomes "°" and the
// "u" of the first "um" becomes "µ"; other bytes that are not valid UTF-8
// are read as Windows-1252.
std::string ConvertScopeUnit(std::string_view raw);

}  // namespace ortax::scope
