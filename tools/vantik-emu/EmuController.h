// The emulated controller of the current family ("!"/"?" keyword protocol):
// its parameters, inputs and outputs, positions and error number, and the
// handling of one received command line. No I/O here: the front end feeds
// lines in and sends the produced lines out (each followed by CR).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ortax::emu {

using Clock = std::chrono::steady_clock;

struct EmuConfig {
  int axes = 3;           // 1..4
  std::string version;    // answer to "?ver"; empty: derived from the axis count
  std::string det = "0";  // answer to "?det"
  std::string iver = "01.00.00001-emu";
  std::string serial = "EMU00001";
  double travel = 200.0;  // travel range found by "!rm", controller units
  // Motion speed in controller units per second for every axis (a vector
  // move takes its longest distance / speed); 0 ends moves at once.
  double speed = 20.0;
  int calTimeMs = 1000;     // duration of a calibration or range measurement
  bool oldProtocol = false; // "?ver" answers "ERR", the fallback probe the version
  long long runTimeMs = 0;  // run time at start, reported by "?rtime"
  int validDelayMs = 300;   // "!validconfig"/"!validpar" confirmed after this
  int settleMs = 200;       // power stage switching / commutation takes this long
  // A status line goes out at the end of every motion whatever the
  // autostatus mode (the Ethernet controller pushes it on its status
  // connection).
  bool statusAlways = false;
  // Plays a controller of the old "U" protocol (see EmuUProtocol.cpp).
  bool uProtocol = false;
};

// A failed command or motion, for the error channels of the Ethernet and
// card front ends. Axis index 0..3, or 4 when no axis is concerned.
struct EmuFailure {
  int number = 0;
  int axis = 4;
};

// One oscilloscope recording as the settings made it: the header line
// (data size, channel count, sample time, prescale, trigger position, mode,
// channel, level and four channel descriptors, separated by TAB) and the
// rows of four values.
struct OsziRecording {
  std::string header;
  std::vector<std::array<long long, 4>> rows;
};

// The longest command line accepted, without its terminator; longer lines
// are refused with error 3.
inline constexpr std::size_t kMaxLineLength = 126;
// Error number of a "U" command the old controller does not know.
inline constexpr int kErrUnknownU = 4;

class EmuController {
 public:
  explicit EmuController(EmuConfig config);

  // One received line without its terminator. Replies and status lines to
  // send are appended to out, without CR.
  void HandleLine(std::string_view line, std::vector<std::string>& out);
  // A line that was longer than kMaxLineLength; begin holds its first bytes.
  void HandleOverlong(std::string_view begin, std::vector<std::string>& out);

  // Motion clock. Motions run from a start to an end time; Advance ends every
  // motion whose end time has come and appends the status lines that this
  // produces. Today every motion ends when it starts.
  void Advance(Clock::time_point now, std::vector<std::string>& out);
  // When Advance next has something to do; none while nothing moves.
  std::optional<Clock::time_point> NextEvent() const;

  // Status line: one letter per axis, four letters, "-" for missing axes,
  // then ".".
  std::string StatusLine() const;

  // Run-time settings and faults of the control lines.
  void SetSpeed(double unitsPerSecond) { config_.speed = unitsPerSecond; }
  void SetCalTime(int ms) { config_.calTimeMs = ms; }
  void SetValidDelay(int ms) { config_.validDelayMs = ms; }
  void SetSettleTime(int ms) { config_.settleMs = ms; }
  // The next move of the axis (0..3) stops halfway on a limit switch: "S"
  // in its status letter, error 12.
  bool ArmLimitFault(int axis);
  // The next calibration or range measurement of the axis fails: "E", error 14.
  bool ArmCalibrationFault(int axis);
  // Joystick switched on at the controller itself: "?joy" answers "M".
  void SetJoystickManual(bool on) { joyManual_ = on; }
  // Speed potentiometer position in percent (1..100), used while "!pot 1".
  void SetPoti(int percent) { poti_ = percent; }
  // Emergency stop pressed: "?status" answers "ERR 27", motions are refused.
  void SetEmergencyStop(bool on) { estop_ = on; }
  // Fixes the "?sysstat" state of an axis (0..16), or -1 for the computed one.
  bool SetAxisStateOverride(int axis, int state);
  void SetRunTime(long long ms);
  void SetSecurity(int status, int error);

  // Inputs of the outside world, for fault injection and tests.
  void SetDigitalInputs(std::uint16_t bits, bool extended);
  bool SetAnalogInput(int channel, int value);
  // A limit switch of axis 0..3 (the minimum or the maximum switch) pressed
  // or released; false for an axis out of range.
  bool SetLimitSwitch(int axis, bool maximum, bool pressed);
  // The operator moves a standing axis: by the joystick while it is on, or
  // by hand while the axis' power stage is soft off ("!pa ... 2"). False
  // (nothing moves) otherwise.
  bool MoveByOperator(int axis, double distance);
  // The answers of "?stopstatus" and "?pt100res", as given (any text, so
  // that a reply that is no number can be played).
  void SetStopStatus(std::string text) { stopStatus_ = std::move(text); }
  void SetPT100Resistance(std::string text) { pt100Res_ = std::move(text); }
  // The digital outputs 0..15 and 16..31 as bits, as the program left them.
  std::uint16_t DigitalOutputs(bool extended) const { return extended ? eDigOut_ : digOut_; }
  const std::array<int, 4>& AnalogOutputs() const { return anaOut_; }
  void TakeSnapshot();
  void SetError(int number) { error_ = number; }

  int axisCount() const { return axes_; }
  int lastError() const { return error_; }
  const std::string& version() const { return version_; }

  // The failures since the last call, oldest first; cleared by the call.
  std::vector<EmuFailure> TakeFailures();
  // True once after the program asked for a recording ("?oszirecord"),
  // unless recordings are muted.
  bool TakeOsziRequest();
  void SetOsziMute(bool on) { osziMute_ = on; }
  // The recording the current settings give: "!oszichansigsel",
  // "!osziprescale", "!oszidatasize", "!oszipretrigdata", "!oszitrigmode"
  // (mode 0 free run, 1 rising edge, 2 falling edge, 3 either edge through
  // the level on the trigger channel; without such an edge the recording
  // starts at once) and "!oszitriglevel".
  OsziRecording MakeOsziRecording() const;
  // Run time in milliseconds as "?rtime" reports it.
  long long RunTimeMs() const;
  // Position of an axis (0..3) now, controller units.
  double Position(int axis) const { return PosNow(axis); }

  // Every keyword the emulator knows, for --help.
  static std::vector<std::string> Keywords();

 private:
  struct AxisState {
    double pos = 0.0;
    double encoder = 0.0;
    double start = 0.0;
    double target = 0.0;
    bool moving = false;
    Clock::time_point startTime{};
    Clock::time_point endTime{};
    enum class Run { Move, Cal, Rm } run = Run::Move;
    char endFault = 0;       // letter set when the running motion ends
    bool limitArmed = false; // next move stops on a limit switch
    bool calFailArmed = false;
    char limitHit = 0;       // "l" lower or "u" upper switch pressed
    int pa = 1;              // power stage: 0 off, 1 on, 2 soft off
    Clock::time_point settledAt{};  // power stage / commutation done
    int stateOverride = -1;
    bool configured = true;
    Clock::time_point validAt{};    // "!validpar" confirmed from then on
    char ref = '@';    // "@" at rest, "A" calibrated, "D" range measured
    char fault = 0;    // letter reported in the next status line ("F", "J", "S")
    bool calibrated = false;
    bool measured = false;
  };

  // A parameter kept by keyword. Its values: one per axis (vector), `width`
  // per axis (axis group), one (scalar), `width` indexed from `first`
  // (indexed; a channel takes the word "c" before the index), or one per
  // axis whose form without an axis letter reads the first axis and writes
  // every axis (axis or scalar).
  enum class Shape { Vector, AxisGroup, Scalar, Indexed, Channel, AxisOrScalar };
  // Float: any number. Int: a 32-bit integer, one of `choices` when the
  // parameter has them. Bool: 0 or 1. Text: one of `choices`, kept as its
  // index and answered as its text.
  enum class Num { Float, Int, Bool, Text };
  struct ParamDef {
    std::string_view kw;
    Shape shape;
    Num num;
    int width;
    double init;
    bool readOnly = false;
    bool writeOnly = false;
    int first = 0;            // first index of an indexed parameter
    bool allowFour = false;   // vector accepts four values on fewer axes
    const std::vector<std::string>* choices = nullptr;
    bool initByAxis = false;  // vector: axis i starts at i + 1 instead of init
  };
  struct Param {
    const ParamDef* def;
    std::vector<double> values;
  };

  using Args = std::vector<std::string_view>;
  // Returns 0 or the controller error number; a query stores its reply.
  using Handler = int (EmuController::*)(bool query, const Args& args, std::string& reply,
                                         std::vector<std::string>& out);

  // Parameters kept by keyword (EmuParams.cpp).
  static const std::vector<ParamDef>& ParamDefs();
  void ResetParams();
  int AxisOfLetter(std::string_view word, int& axis, bool anySlot = false) const;
  int HandleParam(Param& p, bool query, const Args& args, std::string& reply);
  int HandleIndexed(Param& p, bool query, const Args& args, std::string& reply);
  int StoreValue(const ParamDef& def, std::string_view word, double& target) const;
  std::string FormatParamValue(const ParamDef& def, double v) const;

  // Command table, received lines, identity, settings and run time
  // (EmuController.cpp).
  static const std::map<std::string_view, Handler>& Handlers();
  void HandleBare(std::string_view line, std::vector<std::string>& out);
  void Fail(int number, int axis = 4);
  int CmdSave(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdErr(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdVer(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdDet(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdIver(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdReadSn(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdReadConfig(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdRTime(bool q, const Args& a, std::string& r, std::vector<std::string>& out);

  // Moves, calibration, range measurement, status lines and the motion
  // clock (EmuMotion.cpp).
  void StartMotion(int axis, double target, Clock::duration d, AxisState::Run run, Clock::time_point now);
  double PosAt(const AxisState& a, Clock::time_point now) const;
  double PosNow(int axis) const { return PosAt(axis_[static_cast<std::size_t>(axis)], Clock::now()); }
  void EndMotion(AxisState& a, std::size_t i);
  double EffectiveSpeed();
  bool AnyCalibrating() const;
  void FinishMotion(std::vector<std::string>& out, bool forceStatus);
  void EmitStatus(std::vector<std::string>& out);
  char AxisLetter(int axis) const;
  int CmdMove(bool relative, const Args& args, std::vector<std::string>& out);
  int CmdMoa(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdMor(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdPos(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdClearPos(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdHwCount(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdClearHwCount(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdEncPos(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdItm(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdMss(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdAutoStatus(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdCal(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdRm(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdCalibration(bool measure, const Args& a, std::vector<std::string>& out);
  int CmdStatus(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdStatusAxis(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdStatusLimit(bool q, const Args& a, std::string& r, std::vector<std::string>& out);

  // Inputs and outputs, joystick and handwheel, TVR outputs (EmuIo.cpp).
  int CmdDigOut(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdEDigOut(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int DigOut(std::uint16_t& bits, bool q, const Args& a, std::string& r);
  int CmdDigIn(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdDigInExt(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdDigFkt(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdEDigFkt(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int DigFkt(std::array<std::string, 16>& fkt, bool q, const Args& a, std::string& r);
  int CmdAnaIn(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdAnaOut(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdReadSw(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdDigOutExt(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdStopStatus(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdPt100Res(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdJoy(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdHw(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdSpeed(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdTvroMoa(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdTvroMor(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int TvroMove(bool relative, const Args& a);
  int CmdTvroPos(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdTvroStatus(bool q, const Args& a, std::string& r, std::vector<std::string>& out);

  // Trigger, snapshots and oscilloscope (EmuScope.cpp).
  int CmdTrigA(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdTrigATwo(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int TrigAxis(int& axis, bool q, const Args& a, std::string& r);
  int CmdSnsP(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdSnsA(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdSnsC(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziTrigMode(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziChanSigSel(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziChanScale(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziChanUnit(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziTrigLevel(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziRecord(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziReset(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziSampleRate(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdOsziSigInfo(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int OsziSetting(std::string_view kw, int lo, int hi) const;
  double OsziTrigLevel() const;

  // Axis states, power stages and confirmations (EmuAxisStates.cpp).
  int SysStat(int axis, Clock::time_point now) const;
  int CmdSysStat(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdPa(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdStandby(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdValidConfig(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdValidPar(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdConfigurated(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdConfigMaxAxis(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdAutoKomm(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int CmdQuit(bool q, const Args& a, std::string& r, std::vector<std::string>& out);
  int PerAxisReply(const Args& args, std::string& r, int (EmuController::*value)(int, Clock::time_point) const);
  int PaValue(int axis, Clock::time_point) const { return axis_[static_cast<std::size_t>(axis)].pa; }
  int ValidParValue(int axis, Clock::time_point now) const {
    return now >= axis_[static_cast<std::size_t>(axis)].validAt ? 1 : 0;
  }

  // The "U" protocol (EmuUProtocol.cpp).
  void HandleU(std::string_view line, std::vector<std::string>& out);
  void RunUAction(char action, std::vector<std::string>& out);
  std::array<double, 4> uValues_{};  // position values sent before an action
  char uAction_ = 0;                 // action letter waiting for "UP"
  bool uReplyPending_ = false;       // a motion's reply line goes out when it ends
  int uActiveMask_ = 0;

  EmuConfig config_;
  int axes_;
  std::string version_;
  std::array<AxisState, 4> axis_{};
  std::array<double, 4> tvroPos_{};
  std::map<std::string_view, Param> params_;
  std::map<std::string_view, Param> savedParams_;
  int error_ = 0;
  int autostatus_ = 0;
  int joystick_ = 0;
  int handwheel_ = 0;
  int itm_ = 0;
  bool encPos_ = false;
  bool motionStatusPending_ = false;
  bool calStatusPending_ = false;  // a calibration ended: its line goes out whatever the autostatus
  bool joyManual_ = false;
  int poti_ = 100;
  bool estop_ = false;
  int configMaxAxis_ = 0;
  Clock::time_point validConfigAt_{};
  Clock::time_point created_ = Clock::now();
  std::uint16_t digOut_ = 0, eDigOut_ = 0, digIn_ = 0, eDigIn_ = 0;
  std::array<std::string, 16> digFkt_{}, eDigFkt_{};
  std::array<int, 16> anaIn_{};
  std::array<std::array<bool, 2>, 4> limitSw_{};  // per axis: minimum, maximum pressed
  std::string stopStatus_ = "0";
  std::string pt100Res_ = "100.00";
  std::array<int, 4> anaOut_{};
  int trigAxis_ = 1;     // axis of the trigger ("triga"), 1..4
  int trigAxisTwo_ = 1;  // axis of the second trigger ("triga_two")
  std::vector<std::array<double, 4>> snapshots_;
  int osziTrigMode_ = 0, osziTrigSource_ = 0;
  std::array<int, 4> osziSignal_{};
  std::array<int, 4> osziAxis_{1, 1, 1, 1};
  std::string osziTrigLevel_ = "0";
  std::vector<std::string> followLines_;  // lines that follow a query's reply
  bool osziRecording_ = false;
  bool osziRequest_ = false;
  bool osziMute_ = false;
  std::vector<EmuFailure> failures_;
};

}  // namespace ortax::emu
