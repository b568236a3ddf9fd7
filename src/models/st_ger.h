// Controller model base: turns every operation of the controller API into the
// command lines of one controller family and interprets the replies. The
// command thread owns exactly one model per connection and calls it only from
// its own thread; the model owns no thread, queue or connection.
//
// Tst_ger itself answers every operation with a harmless default; the
// controller families override what they support. The virtual operations are
// declared in their fixed slot order.
#pragma once

#include <cstdint>
#include <mutex>
#include <stdexcept>
#include <string>

#include "models/ReplyParser.h"
#include "models/VantikTypes.h"

namespace ortax {

struct TControlPars;
struct TCalibPars;

// A failure that the controller reports (status letters, error numbers). The
// command thread turns ErrorNumber into the API result code.
class EVKCmdError : public std::runtime_error {
 public:
  EVKCmdError(const std::string& message, int32_t errorNumber)
      : std::runtime_error(message), ErrorNumber(errorNumber) {}
  int32_t ErrorNumber;
};

// Built-in text of a controller error number (1..32); empty for other numbers.
std::string ControllerErrorText(int number);

// Process-wide message lookup used by every model without its own lookup.
// An empty function restores the built-in texts.
void SetGlobalMessageLookup(TMessageLookup lookup);
// Looks up (section, key) through the process-wide lookup, else `def`.
std::string LookupGlobalMessage(const std::string& section, int key, const std::string& def);

// Number texts of the command lines (the process separator is ".").
// General format with 15 significant digits; longer than 7 characters (or
// with an exponent): fixed format with 4 decimals.
std::string FormatPositionText(double x);
// The same with 3 decimals, for the values of the TVR axes.
std::string FormatTvrValue(double x);
// An integral value as integer, otherwise fixed with `digits` decimals.
std::string FormatValueText(double x, int digits);

// Fixed-point codec of the "U" protocol (value x 10000, half to even).
int64_t ToFixed4Value(double x) noexcept;
double FromFixed4Value(int64_t n) noexcept;
std::string FormatFixed4Text(double x);
// Removes one trailing CR; a text that is not an integer gives 0.0.
double ParseFixed4Text(std::string_view text) noexcept;

class Tst_ger {
 public:
  // Create: sets the defaults; `owner` is the API object (not owned).
  explicit Tst_ger(TVantikControl* owner = nullptr);
  virtual ~Tst_ger() = default;
  Tst_ger(const Tst_ger&) = delete;
  Tst_ger& operator=(const Tst_ger&) = delete;

  // ---- fields, in declaration order ----
  uint8_t AxisCount = 0;      // regular axes (1..4); vector commands send this many values
  uint8_t TvrAxisCount = 0;   // axes of the TVR option
  uint8_t ControlKind = 0;    // controller kind code
  TAxisVector AxisFactor{1.0, 1.0, 1.0, 1.0};  // controller value = user value x factor
  TAxisVector Pitch{1.0, 1.0, 1.0, 1.0};       // as last set with SetPitch
  std::array<uint8_t, 4> Dimension{2, 2, 2, 2};  // unit code per axis
  bool FactorMode = false;
  TAxisVector Factor{1.0, 1.0, 1.0, 1.0};      // factors of SetFactorMode
  bool SpeedPoti = false;
  int32_t AutoStatusCache = -1;  // last autostatus mode sent; -1 = unknown
  TIFACE_GER* Transport = nullptr;  // not owned; set by the command thread
  int32_t CalibTimeout = 120000;   // ms, calibration and range-measure replies
  int32_t MoveTimeout = 2000000;   // ms, end-of-move status lines
  int32_t ReadTimeout = 1000;      // ms, ordinary query replies
  TVantikControl* Owner = nullptr;  // not owned
  // Per-model message lookup; empty = the process-wide lookup.
  TMessageLookup MessageLookup;

  // ---- virtual operations, in slot order ----
  virtual void SetAxisCount(uint8_t n);
  virtual void SetTvrAxisCount(uint8_t n);
  virtual void ClearBuffers();
  virtual std::string FormatPosition(double x);
  virtual std::string FormatValue(double x, int digits);
  virtual void AbortWait();
  virtual void StopAxes() {}
  virtual bool SetProcessMessages(bool on);
  virtual void SendCommand(const std::string& text);
  virtual void ReadAnswer(std::string& text);
  virtual int64_t ToFixed4(double x) { return ToFixed4Value(x); }
  virtual double FromFixed4(int64_t n) { return FromFixed4Value(n); }
  virtual std::string FormatFixed4(double x) { return FormatFixed4Text(x); }
  virtual double ParseFixed4(const std::string& text) { return ParseFixed4Text(text); }
  virtual std::string GetStatus() { return {}; }
  virtual int32_t GetSnapshotCount() { return 0; }
  virtual TAxisVector GetSnapshotPos() { return {}; }
  virtual int32_t GetEncoderMask() { return 0; }
  virtual void SetSnapshot(bool on) {}
  virtual void SetSnapshotPar(bool first, bool second) {}
  virtual bool GetSnapshot() { return false; }
  virtual void GetSnapshotPar(int32_t& first, int32_t& second) { first = second = 0; }
  virtual void SetSnapshotFilter(int32_t n) {}
  virtual int32_t GetSnapshotFilter() { return 0; }
  virtual void SetDelay(int32_t n) {}
  virtual int32_t GetDelay() { return 0; }
  virtual void InitResolution(int32_t code) {}
  virtual void SetSwitchPolarity3(const TAxisIntVector& masks) {}
  virtual void SetSwitchActive3(const TAxisIntVector& masks) {}
  virtual TAxisIntVector GetSwitchPolarity() { return {}; }
  virtual TAxisIntVector GetSwitchActive() { return {}; }
  virtual void SetOldParameterA(int32_t n) {}
  virtual void SetOldParameterB(int32_t n) {}
  virtual void SetTriggerPar(int32_t axis, int32_t mode, int32_t signal, double distance) {}
  virtual void SetTrigger(bool on) {}
  virtual void GetTriggerPar(int32_t& axis, int32_t& mode, int32_t& signal, double& distance);
  virtual bool GetTrigger() { return false; }
  virtual void Calibrate(bool check) {}
  virtual void RMeasure(bool check) {}
  virtual void SoftwareReset() {}
  virtual void SetMotorCurrent(const TAxisVector& v) {}
  virtual TAxisVector GetMotorCurrent() { return {}; }
  virtual void SetDigitalOutput(int32_t index, bool on) {}
  virtual int32_t GetDigitalInputs() { return 0; }
  virtual void GetAnalogInputs2(int32_t& a, int32_t& b, int32_t& c) { a = b = c = 0; }
  virtual void SetOldOutputMode(int32_t mode, int32_t value) {}
  virtual void SetFactorMode(bool mode, const TAxisVector& factors);
  virtual void SetServoParameter(int32_t axis, const std::string& name, int32_t value) {}
  virtual int32_t GetServoParameter(int32_t axis, const std::string& name) { return 0; }
  virtual void SetPitch(const TAxisVector& v) {}
  virtual TAxisVector GetPitch() { return {}; }
  virtual void SetTVROutPitch(const TAxisVector& v) {}
  virtual TAxisVector GetTVROutPitch() { return {}; }
  virtual void SetPos(const TAxisVector& v) {}
  virtual TAxisVector GetPos() { return {}; }
  virtual void SetPosTVRO(const TAxisVector& v) {}
  virtual TAxisVector GetPosTVRO() { return {}; }
  virtual void SetActiveAxes(int32_t mask) {}
  virtual int32_t GetActiveAxes() { return 0; }
  virtual void SetJoystickAxes(int32_t mask) {}
  virtual int32_t GetJoystickAxes() { return 0; }
  virtual void SetSwChange(int32_t mask) {}
  virtual int32_t GetSwChange() { return 0; }
  virtual void SetAutoLimitAfterCalibRM(int32_t mask) {}
  virtual int32_t GetAutoLimitAfterCalibRM() { return 0; }
  virtual void ClearPos(int32_t mask) {}
  // Per-axis masks: bit 0 zero switch, bit 1 reference switch, bit 2 end switch.
  virtual void SetSwitchPolarity(const TAxisIntVector& masks) { SetSwitchPolarity3(masks); }
  virtual void SetSwitchActive(const TAxisIntVector& masks) { SetSwitchActive3(masks); }
  virtual void SetEncoderPeriod(const TAxisVector& v) {}
  virtual TAxisVector GetEncoderPeriod() { return {}; }
  virtual void SetTVRMode(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetTVRMode() { return {}; }
  virtual void SetTVROutMode(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetTVROutMode() { return {}; }
  virtual void MoveAbsSingleAxis(int32_t axis, double value, bool wait);
  virtual void MoveRelSingleAxis(int32_t axis, double value, bool wait);
  virtual void MoveSequence(int32_t n, bool wait) {}
  virtual void MoveAbsTVROSingleAxis(int32_t axis, double value, bool wait);
  virtual void MoveRelTVROSingleAxis(int32_t axis, double value, bool wait);
  virtual void SetDigIO_Off(int32_t index) {}
  virtual void SetDigIO_Polarity(int32_t index, bool polarity) {}
  virtual void SetDigIO_EmergencyStop(int32_t index) {}
  virtual void SetDigIO_Distance(int32_t index, bool on, double distance, int32_t axis) {}
  virtual int32_t GetDigIO_Function(int32_t index) { return 0; }
  virtual int32_t GetDigIO_Polarity(int32_t index) { return 0; }
  virtual double GetDigIO_Distance(int32_t index) { return 0.0; }
  virtual void SetLimit(int32_t axis, double min, double max) {}
  // Returns 0, or a model's own result code when the limits are not known.
  virtual int32_t GetLimit(int32_t axis, double& min, double& max) {
    min = max = 0.0;
    return 0;
  }
  virtual void SetLimitControl(int32_t axis, bool on) {}
  virtual bool GetLimitControl(int32_t axis) { return false; }
  virtual void SetVel(const TAxisVector& v) {}
  virtual void SetVelSingleAxis(int32_t axis, double v) {}
  virtual TAxisVector GetVel() { return {}; }
  virtual void SetAccel(const TAxisVector& v) {}
  virtual void SetAccelSingleAxis(int32_t axis, double v) {}
  virtual TAxisVector GetAccel() { return {}; }
  virtual void SetVelTVRO(const TAxisVector& v) {}
  virtual void SetVelSingleAxisTVRO(int32_t axis, double v) {}
  virtual TAxisVector GetVelTVRO() { return {}; }
  virtual void SetAccelTVRO(const TAxisVector& v) {}
  virtual void SetAccelSingleAxisTVRO(int32_t axis, double v) {}
  virtual TAxisVector GetAccelTVRO() { return {}; }
  virtual void CalibrateEx(int32_t mask);
  virtual void RMeasureEx(int32_t mask);
  virtual void SetSpeedPoti(bool on) { SpeedPoti = on; }
  virtual bool GetSpeedPoti() { return SpeedPoti; }
  virtual void SetAutoStatus(int32_t mode) { AutoStatusCache = mode; }
  virtual int32_t GetAutoStatus() { return AutoStatusCache; }
  virtual std::string GetStatusAxis() { return "@@@@."; }
  virtual std::string GetStatusLimit() { return "@@@@."; }
  virtual void MoveAbs(const TAxisVector& target, bool wait) {}
  virtual void MoveRel(const TAxisVector& delta, bool wait) {}
  virtual void MoveAbsMasked(const TAxisVector& target, bool wait, const TAxisFlags& axes) {}
  virtual void MoveRelMasked(const TAxisVector& delta, bool wait, const TAxisFlags& axes) {}
  virtual void MoveAbsTVRO(const TAxisVector& target, bool wait) {}
  virtual void MoveRelTVRO(const TAxisVector& delta, bool wait) {}
  virtual void MoveRelShort() {}
  virtual void SetInputTrigMove(int32_t mode, bool wait) {}
  virtual int32_t GetInputTrigMove() { return 0; }
  virtual void SetLimitControlMode(int32_t mode) {}
  virtual int32_t GetLimitControlMode() { return 0; }
  virtual void SetReduction(const TAxisVector& v) {}
  virtual TAxisVector GetReduction() { return {}; }
  virtual void SetJoystickDir(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetJoystickDir() { return {}; }
  virtual void SetEncoderMask(int32_t mask) {}
  virtual void SetGear(const TAxisVector& v) {}
  virtual TAxisVector GetGear() { return {}; }
  virtual void SetJoystickMode(int32_t mode) {}
  virtual int32_t GetJoystick() { return 0; }
  virtual void JoyChangeAxis(bool on) {}
  virtual bool GetJoyChangeAxis() { return false; }
  virtual void SetHandWheelMode(int32_t mode) {}
  virtual int32_t GetHandWheel() { return 0; }
  virtual int32_t GetAnalogInput(int32_t channel) { return 0; }
  virtual void SetAnalogOutput(int32_t channel, int32_t value) {}
  virtual void SetFactorTVR(const TAxisVector& v) {}
  virtual TAxisVector GetFactorTVR() { return {}; }
  virtual void SetTVROutResolution(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetTVROutResolution() { return {}; }
  virtual void SetTargetWindow(const TAxisVector& v) {}
  virtual TAxisVector GetTargetWindow() { return {}; }
  virtual void SetJoyVelSkal(const TAxisVector& v) {}
  virtual TAxisVector GetJoyVelSkal() { return {}; }
  virtual void SetGearDenominator(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetGearDenominator() { return {}; }
  virtual void SetGearNumerator(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetGearNumerator() { return {}; }
  virtual void SetEncoderRefSignal(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetEncoderRefSignal() { return {}; }
  virtual void SetEncoderPosition(bool on) {}
  virtual bool GetEncoderPosition() { return false; }
  virtual void SetController(const TAxisIntVector& v) {}
  virtual void SetControllerCall(int32_t n) {}
  virtual void SetControllerSteps(const TAxisVector& v) {}
  virtual void SetControllerFactor(const TAxisVector& v) {}
  virtual void SetControllerTWDelay(int32_t n) {}
  virtual void SetControllerTimeout(int32_t n) {}
  virtual TAxisIntVector GetController() { return {}; }
  virtual int32_t GetControllerCall() { return 0; }
  virtual TAxisVector GetControllerSteps() { return {}; }
  virtual TAxisVector GetControllerFactor() { return {}; }
  virtual int32_t GetControllerTWDelay() { return 0; }
  virtual int32_t GetControllerTimeout() { return 0; }
  virtual void SetCtrFastMoveOn() {}
  virtual void SetCtrFastMoveOff() {}
  virtual bool GetCtrFastMove() { return false; }
  virtual void ClearCtrFastMoveCounter() {}
  virtual TAxisIntVector GetCtrFastMoveCounter() { return {}; }
  virtual void ClearEncoder(int32_t axis) {}
  virtual TAxisVector GetEncoder() { return {}; }
  virtual std::string GetVersionStr() { return {}; }
  virtual std::string GetVersionStrDet() { return {}; }
  virtual std::string GetVersionStrInfo() { return {}; }
  virtual int32_t GetError() { return 0; }
  virtual double GetPosSingleAxis(int32_t axis) { return 0.0; }
  virtual void SetDistance(const TAxisVector& v) {}
  virtual TAxisVector GetDistance() { return {}; }
  virtual TAxisVector GetPosEx(bool encoder) { return GetPos(); }
  virtual void SetDimensions(const TAxisIntVector& codes);
  virtual TAxisIntVector GetDimensions();
  // Computes AxisFactor from Pitch, Factor and Dimension; `sent` receives
  // the pitch values to send to the controller.
  virtual void RecalcAxisFactors(TAxisVector& sent);
  virtual void LoadCorrection(const std::string& file) {}
  virtual void UnloadCorrection() {}
  virtual void SetXYAxisComp(int32_t n) {}
  virtual int32_t GetXYAxisComp() { return 0; }
  virtual void SetEncoderActive(int32_t mask) {}
  virtual int32_t GetEncoderActive() { return 0; }
  virtual int32_t GetSwitches() { return 0; }
  // Reads the configuration block into buffer[0..size-1]; count = bytes stored.
  virtual void GetConfig(uint8_t* buffer, int32_t size, int32_t& count) { count = 0; }
  virtual std::string GetSerialNr() { return {}; }
  virtual void SetCalibOffset(const TAxisVector& v) {}
  virtual TAxisVector GetCalibOffset() { return {}; }
  virtual void SetRMOffset(const TAxisVector& v) {}
  virtual TAxisVector GetRMOffset() { return {}; }
  virtual void SetCalibBackSpeed(int32_t n) {}
  virtual int32_t GetCalibBackSpeed() { return 0; }
  virtual void SetRefSpeed(int32_t n) {}
  virtual int32_t GetRefSpeed() { return 0; }
  virtual TAxisVector GetSnapshotPosArray(int32_t index) { return {}; }
  virtual void SetAxisDirection(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetAxisDirection() { return {}; }
  virtual void SetCalibrateDir(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetCalibrateDir() { return {}; }
  virtual void VantikSave() {}
  virtual void SetBPZ(int32_t n) {}
  virtual int32_t GetBPZ() { return 0; }
  virtual void SetBPZTrackballFactor(double v) {}
  virtual double GetBPZTrackballFactor() { return 0.0; }
  virtual void SetBPZTrackballBackLash(const TAxisVector& v) {}
  virtual TAxisVector GetBPZTrackballBackLash() { return {}; }
  virtual void SetBPZJoyspeed(int32_t index, double v) {}
  virtual double GetBPZJoyspeed(int32_t index) { return 0.0; }
  virtual void SetJoystickWindow(int32_t n) {}
  virtual int32_t GetJoystickWindow() { return 0; }
  virtual void ReadControlPars(TControlPars& pars) {}
  virtual void ReadCalibPars(TCalibPars& pars) {}
  virtual void SetCurrentDelay(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetCurrentDelay() { return {}; }
  // True when the axes of `mask` stopped, false when `timeout` ms passed.
  virtual bool WaitForAxisStop(int32_t mask, int32_t timeout) { return true; }
  virtual void SetDigitalOutputs(int32_t bits) {}
  virtual void SetDigitalOutputsE(int32_t bits) {}
  virtual int32_t GetSecurityStatus() { return 0; }
  virtual int32_t GetSecurityErr() { return 0; }
  virtual int32_t GetDigitalInputsE() { return 0; }
  virtual void EnableCommandRetry(bool on) {}
  virtual int32_t GetEEPRomValue(int32_t address) { return 0; }
  virtual void SetEEPRomValue(int32_t address, int32_t value) {}
  virtual void SetVelFac(const TAxisVector& v) {}
  virtual void SetVelFacSingleAxis(int32_t axis, double v) {}
  virtual TAxisVector GetVelFac() { return {}; }
  virtual void SetOutFuncLev(const TAxisVector& v) {}
  virtual TAxisVector GetOutFuncLev() { return {}; }
  virtual void SetPowerAmplifier(bool on) {}
  virtual bool GetPowerAmplifier() { return false; }
  virtual void SetMotorTablePatch(bool on) {}
  virtual bool GetMotorTablePatch() { return false; }
  virtual void SetJoystickFilter(bool on) {}
  virtual bool GetJoystickFilter() { return false; }
  virtual void UseOldCommandset(bool on) {}
  virtual void SetVLevel(int32_t k, const TAxisVector& values) {}
  virtual TAxisVector GetVLevel(int32_t k) { return {}; }
  virtual void SetStopPolarity(bool on) {}
  virtual bool GetStopPolarity() { return false; }
  virtual void SetStopAccel(const TAxisVector& v) {}
  virtual TAxisVector GetStopAccel() { return {}; }
  virtual void SetDigJoySpeed(const TAxisVector& v) {}
  virtual TAxisVector GetDigJoySpeed() { return {}; }
  virtual std::string GetStatusTVRO() { return {}; }
  virtual void SetTrigCount(int32_t n) {}
  virtual int32_t GetTrigCount() { return 0; }
  virtual void SetTVRInPulse(int32_t axis, bool positive) {}
  virtual void SetDigJoyOff() {}
  virtual void SetOsziTrigMode(int32_t mode, int32_t source) {}
  virtual void GetOsziTrigMode(int32_t& mode, int32_t& source) { mode = source = 0; }
  virtual void SetOsziDataSize(int32_t n) {}
  virtual int32_t GetOsziDataSize() { return 0; }
  virtual void OsziReset() {}
  virtual void SetOsziOn() {}
  virtual void SetOsziOff() {}
  virtual bool SetOsziRecordOn() { return false; }
  virtual int32_t GetOsziStatus() { return 0; }
  virtual void SetOsziPreTrigDataSize(int32_t n) {}
  virtual int32_t GetOsziPreTrigDataSize() { return 0; }
  virtual void SetOsziTrigLevel(int32_t n) {}
  virtual int32_t GetOsziTrigLevel() { return 0; }
  // The trigger level travels as the raw 64 bits of the float.
  virtual void SetOsziTriggerLevel(double value) {}
  virtual double GetOsziTriggerLevel() { return 0.0; }
  virtual double GetOsziChanScaler(int32_t channel) { return 0.0; }
  virtual void SetOsziPrescale(int32_t n) {}
  virtual int32_t GetOsziPrescale() { return 0; }
  virtual void SetOsziChanelSignal(int32_t channel, int32_t signal, int32_t axis) {}
  virtual void GetOsziChanelSignal(int32_t channel, int32_t& signal, int32_t& axis) {}
  virtual void ReservedA() {}
  virtual void ReservedB() {}
  virtual void SetAccelJerk(const TAxisVector& v) {}
  virtual void SetDecelJerk(const TAxisVector& v) {}
  virtual TAxisVector GetAccelJerk() { return {}; }
  virtual TAxisVector GetDecelJerk() { return {}; }
  virtual void SetStopDecelJerk(const TAxisVector& v) {}
  virtual TAxisVector GetStopDecelJerk() { return {}; }
  virtual void SetCalibRMVel(const TAxisVector& v) {}
  virtual TAxisVector GetCalibRMVel() { return {}; }
  virtual void SetCalibRMAccel(const TAxisVector& v) {}
  virtual TAxisVector GetCalibRMAccel() { return {}; }
  virtual void SetCalibRMJerk(const TAxisVector& v) {}
  virtual TAxisVector GetCalibRMJerk() { return {}; }
  virtual void SetCalibRMBackSpeed(const TAxisVector& v) {}
  virtual TAxisVector GetCalibRMBackSpeed() { return {}; }
  virtual void SetJoyVel(const TAxisVector& v) {}
  virtual TAxisVector GetJoyVel() { return {}; }
  virtual void SetStopDecel(const TAxisVector& v) {}
  virtual TAxisVector GetStopDecel() { return {}; }
  virtual void SetMaxUserCurrent(const TAxisVector& v) {}
  virtual TAxisVector GetMaxUserCurrent() { return {}; }
  virtual void SetMotorMaxVel(const TAxisVector& v) {}
  virtual TAxisVector GetMotorMaxVel() { return {}; }
  virtual void SetMotorStandForce(const TAxisVector& v) {}
  virtual TAxisVector GetMotorStandForce() { return {}; }
  virtual void SetMotorStandMoment(const TAxisVector& v) {}
  virtual TAxisVector GetMotorStandMoment() { return {}; }
  virtual void SetMotorFieldDir(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetMotorFieldDir() { return {}; }
  virtual void SetMotorType(const TAxisIntVector& v) {}
  virtual TAxisIntVector GetMotorType() { return {}; }
  virtual void SetDeceleration(const TAxisVector& v) {}
  virtual void SetDecelSingleAxis(int32_t axis, double v) {}
  virtual TAxisVector GetDeceleration() { return {}; }
  virtual void ConfigMaxAxes(int32_t n) {}

  // ---- status letters and messages (not virtual) ----
  // Checks the characters before the first "." whose axis bit is set in
  // `mask` (bit 0 = first character); raises EVKCmdError for an error letter.
  void CheckAxisStatus(const std::string& text, uint32_t mask);
  // Checks every character before the first ".".
  void CheckAllAxes(const std::string& text);
  // Raises EVKCmdError for "J", "T", "S", "F" (asks GetError) and "E".
  void CheckStatusChar(char c);
  // Message text through MessageLookup, else the process-wide lookup.
  std::string Msg(const std::string& section, int key, const std::string& def) const;
  // The exception for controller error number n reported with an "F" letter.
  EVKCmdError ControllerError(int32_t n) const;

 protected:
  // The transport; raises when none is assigned.
  TIFACE_GER& Port();
  // Writes one complete command line (the caller adds the CR).
  void WriteLine(const std::string& text, bool flag = false);
  // Sets the transport's read time-out, writes `command` and reads one line.
  std::string QueryLine(const std::string& command, int32_t timeout);
};

}  // namespace ortax
