// Model of the current controller family: the "!"/"?" keyword protocol.
// A line "!" + keyword + arguments sets, "?" + keyword + arguments asks and
// is answered by exactly one line. This class holds the generic keyword
// helpers, the axis-unit conversion and the parameter, input/output,
// trigger, snapshot, oscilloscope, identification and configuration
// commands. Motion, calibration and status sequences build on it.
#pragma once

#include <memory>

#include "models/st_ger.h"

namespace ortax {

class TSplCorr;     // per-axis position correction table
class TLinPCorrXY;  // X/Y plane correction table

// Owners of the correction tables (defined with the tables).
struct TSplCorrDeleter {
  void operator()(TSplCorr* table) const noexcept;
};
struct TLinPCorrXYDeleter {
  void operator()(TLinPCorrXY* table) const noexcept;
};

class Tst_VantikIPR : public Tst_ger {
 public:
  explicit Tst_VantikIPR(TVantikControl* owner = nullptr);
  ~Tst_VantikIPR() override;

  // ---- fields ----
  TAxisVector LastPos{};  // last known position in user units
  std::unique_ptr<TSplCorr, TSplCorrDeleter> SplineCorrection;
  bool SplineCorrectionOn = false;
  std::unique_ptr<TLinPCorrXY, TLinPCorrXYDeleter> XYCorrection;
  bool XYCorrectionOn = false;
  bool RetryEnabled = true;

  // ---- overridden operations (slot order of Tst_ger) ----
  void SetAxisCount(uint8_t n) override;
  int32_t GetSnapshotCount() override;
  int32_t GetEncoderMask() override;
  void SetSnapshot(bool on) override;
  void SetSnapshotPar(bool first, bool second) override;
  bool GetSnapshot() override;
  void GetSnapshotPar(int32_t& first, int32_t& second) override;
  void SetSnapshotFilter(int32_t n) override;
  int32_t GetSnapshotFilter() override;
  void SetDelay(int32_t n) override;
  int32_t GetDelay() override;
  void SetSwitchPolarity3(const TAxisIntVector& masks) override;
  void SetSwitchActive3(const TAxisIntVector& masks) override;
  TAxisIntVector GetSwitchPolarity() override;
  TAxisIntVector GetSwitchActive() override;
  void SetTriggerPar(int32_t axis, int32_t mode, int32_t signal, double distance) override;
  void SetTrigger(bool on) override;
  void GetTriggerPar(int32_t& axis, int32_t& mode, int32_t& signal, double& distance) override;
  bool GetTrigger() override;
  void SoftwareReset() override;
  void SetMotorCurrent(const TAxisVector& v) override;
  TAxisVector GetMotorCurrent() override;
  void SetDigitalOutput(int32_t index, bool on) override;
  int32_t GetDigitalInputs() override;
  void SetPitch(const TAxisVector& v) override;
  TAxisVector GetPitch() override;
  void SetTVROutPitch(const TAxisVector& v) override;
  TAxisVector GetTVROutPitch() override;
  void SetActiveAxes(int32_t mask) override;
  int32_t GetActiveAxes() override;
  void SetAutoLimitAfterCalibRM(int32_t mask) override;
  int32_t GetAutoLimitAfterCalibRM() override;
  void ClearPos(int32_t mask) override;
  void SetSwitchPolarity(const TAxisIntVector& masks) override;
  void SetSwitchActive(const TAxisIntVector& masks) override;
  void SetEncoderPeriod(const TAxisVector& v) override;
  TAxisVector GetEncoderPeriod() override;
  void SetTVRMode(const TAxisIntVector& v) override;
  TAxisIntVector GetTVRMode() override;
  void SetTVROutMode(const TAxisIntVector& v) override;
  TAxisIntVector GetTVROutMode() override;
  void SetDigIO_Off(int32_t index) override;
  void SetDigIO_Polarity(int32_t index, bool polarity) override;
  void SetDigIO_EmergencyStop(int32_t index) override;
  void SetDigIO_Distance(int32_t index, bool on, double distance, int32_t axis) override;
  void SetLimit(int32_t axis, double min, double max) override;
  int32_t GetLimit(int32_t axis, double& min, double& max) override;
  void SetLimitControl(int32_t axis, bool on) override;
  bool GetLimitControl(int32_t axis) override;
  void SetVel(const TAxisVector& v) override;
  void SetVelSingleAxis(int32_t axis, double v) override;
  TAxisVector GetVel() override;
  void SetAccel(const TAxisVector& v) override;
  void SetAccelSingleAxis(int32_t axis, double v) override;
  TAxisVector GetAccel() override;
  void SetVelTVRO(const TAxisVector& v) override;
  void SetVelSingleAxisTVRO(int32_t axis, double v) override;
  TAxisVector GetVelTVRO() override;
  void SetAccelTVRO(const TAxisVector& v) override;
  void SetAccelSingleAxisTVRO(int32_t axis, double v) override;
  TAxisVector GetAccelTVRO() override;
  void SetSpeedPoti(bool on) override;
  bool GetSpeedPoti() override;
  void SetAutoStatus(int32_t mode) override;
  int32_t GetAutoStatus() override;
  int32_t GetInputTrigMove() override;
  void SetLimitControlMode(int32_t mode) override;
  int32_t GetLimitControlMode() override;
  void SetReduction(const TAxisVector& v) override;
  TAxisVector GetReduction() override;
  void SetJoystickDir(const TAxisIntVector& v) override;
  TAxisIntVector GetJoystickDir() override;
  void SetEncoderMask(int32_t mask) override;
  void SetGear(const TAxisVector& v) override;
  TAxisVector GetGear() override;
  void JoyChangeAxis(bool on) override;
  bool GetJoyChangeAxis() override;
  int32_t GetHandWheel() override;
  int32_t GetAnalogInput(int32_t channel) override;
  void SetAnalogOutput(int32_t channel, int32_t value) override;
  void SetFactorTVR(const TAxisVector& v) override;
  TAxisVector GetFactorTVR() override;
  void SetTVROutResolution(const TAxisIntVector& v) override;
  TAxisIntVector GetTVROutResolution() override;
  void SetTargetWindow(const TAxisVector& v) override;
  TAxisVector GetTargetWindow() override;
  void SetEncoderRefSignal(const TAxisIntVector& v) override;
  TAxisIntVector GetEncoderRefSignal() override;
  void SetEncoderPosition(bool on) override;
  bool GetEncoderPosition() override;
  void SetController(const TAxisIntVector& v) override;
  void SetControllerCall(int32_t n) override;
  void SetControllerSteps(const TAxisVector& v) override;
  void SetControllerFactor(const TAxisVector& v) override;
  void SetControllerTWDelay(int32_t n) override;
  void SetControllerTimeout(int32_t n) override;
  TAxisIntVector GetController() override;
  int32_t GetControllerCall() override;
  TAxisVector GetControllerSteps() override;
  TAxisVector GetControllerFactor() override;
  int32_t GetControllerTWDelay() override;
  int32_t GetControllerTimeout() override;
  void SetCtrFastMoveOn() override;
  void SetCtrFastMoveOff() override;
  bool GetCtrFastMove() override;
  void ClearCtrFastMoveCounter() override;
  TAxisIntVector GetCtrFastMoveCounter() override;
  void ClearEncoder(int32_t axis) override;
  TAxisVector GetEncoder() override;
  std::string GetVersionStr() override;
  std::string GetVersionStrDet() override;
  std::string GetVersionStrInfo() override;
  int32_t GetError() override;
  void SetDistance(const TAxisVector& v) override;
  TAxisVector GetDistance() override;
  void SetDimensions(const TAxisIntVector& codes) override;
  TAxisIntVector GetDimensions() override;
  void RecalcAxisFactors(TAxisVector& sent) override;
  void UnloadCorrection() override;
  void SetXYAxisComp(int32_t n) override;
  int32_t GetXYAxisComp() override;
  void SetEncoderActive(int32_t mask) override;
  int32_t GetEncoderActive() override;
  int32_t GetSwitches() override;
  void GetConfig(uint8_t* buffer, int32_t size, int32_t& count) override;
  std::string GetSerialNr() override;
  void SetCalibOffset(const TAxisVector& v) override;
  TAxisVector GetCalibOffset() override;
  void SetRMOffset(const TAxisVector& v) override;
  TAxisVector GetRMOffset() override;
  void SetCalibBackSpeed(int32_t n) override;
  int32_t GetCalibBackSpeed() override;
  void SetRefSpeed(int32_t n) override;
  int32_t GetRefSpeed() override;
  void SetAxisDirection(const TAxisIntVector& v) override;
  TAxisIntVector GetAxisDirection() override;
  void SetCalibrateDir(const TAxisIntVector& v) override;
  TAxisIntVector GetCalibrateDir() override;
  void VantikSave() override;
  void SetBPZ(int32_t n) override;
  int32_t GetBPZ() override;
  void SetBPZTrackballFactor(double v) override;
  double GetBPZTrackballFactor() override;
  void SetBPZTrackballBackLash(const TAxisVector& v) override;
  TAxisVector GetBPZTrackballBackLash() override;
  void SetBPZJoyspeed(int32_t index, double v) override;
  double GetBPZJoyspeed(int32_t index) override;
  void SetJoystickWindow(int32_t n) override;
  int32_t GetJoystickWindow() override;
  void ReadControlPars(TControlPars& pars) override;
  void SetCurrentDelay(const TAxisIntVector& v) override;
  TAxisIntVector GetCurrentDelay() override;
  void SetDigitalOutputs(int32_t bits) override;
  void SetDigitalOutputsE(int32_t bits) override;
  int32_t GetSecurityStatus() override;
  int32_t GetSecurityErr() override;
  int32_t GetDigitalInputsE() override;
  void EnableCommandRetry(bool on) override;
  void SetVelFac(const TAxisVector& v) override;
  void SetVelFacSingleAxis(int32_t axis, double v) override;
  TAxisVector GetVelFac() override;
  void SetOutFuncLev(const TAxisVector& v) override;
  TAxisVector GetOutFuncLev() override;
  void SetPowerAmplifier(bool on) override;
  bool GetPowerAmplifier() override;
  void SetMotorTablePatch(bool on) override;
  bool GetMotorTablePatch() override;
  void SetJoystickFilter(bool on) override;
  bool GetJoystickFilter() override;
  void SetVLevel(int32_t k, const TAxisVector& values) override;
  TAxisVector GetVLevel(int32_t k) override;
  void SetStopPolarity(bool on) override;
  bool GetStopPolarity() override;
  void SetStopAccel(const TAxisVector& v) override;
  TAxisVector GetStopAccel() override;
  void SetDigJoySpeed(const TAxisVector& v) override;
  TAxisVector GetDigJoySpeed() override;
  void SetTrigCount(int32_t n) override;
  int32_t GetTrigCount() override;
  void SetTVRInPulse(int32_t axis, bool positive) override;
  void SetOsziTrigMode(int32_t mode, int32_t source) override;
  void GetOsziTrigMode(int32_t& mode, int32_t& source) override;
  void SetOsziDataSize(int32_t n) override;
  int32_t GetOsziDataSize() override;
  void OsziReset() override;
  void SetOsziOn() override;
  void SetOsziOff() override;
  bool SetOsziRecordOn() override;
  int32_t GetOsziStatus() override;
  void SetOsziPreTrigDataSize(int32_t n) override;
  int32_t GetOsziPreTrigDataSize() override;
  void SetOsziTrigLevel(int32_t n) override;
  int32_t GetOsziTrigLevel() override;
  void SetOsziTriggerLevel(double value) override;
  double GetOsziTriggerLevel() override;
  double GetOsziChanScaler(int32_t channel) override;
  void SetOsziPrescale(int32_t n) override;
  int32_t GetOsziPrescale() override;
  void SetOsziChanelSignal(int32_t channel, int32_t signal, int32_t axis) override;
  void GetOsziChanelSignal(int32_t channel, int32_t& signal, int32_t& axis) override;

  // ---- motion, calibration and status sequences (st_VantikIPRMotion.cpp) ----
  void StopAxes() override;
  std::string GetStatus() override;
  TAxisVector GetSnapshotPos() override;
  void Calibrate(bool check) override;
  void RMeasure(bool check) override;
  void SetPos(const TAxisVector& v) override;
  TAxisVector GetPos() override;
  void SetPosTVRO(const TAxisVector& v) override;
  TAxisVector GetPosTVRO() override;
  void MoveAbsSingleAxis(int32_t axis, double value, bool wait) override;
  void MoveRelSingleAxis(int32_t axis, double value, bool wait) override;
  void MoveSequence(int32_t n, bool wait) override;
  void MoveAbsTVROSingleAxis(int32_t axis, double value, bool wait) override;
  void MoveRelTVROSingleAxis(int32_t axis, double value, bool wait) override;
  void CalibrateEx(int32_t mask) override;
  void RMeasureEx(int32_t mask) override;
  std::string GetStatusAxis() override;
  std::string GetStatusLimit() override;
  void MoveAbs(const TAxisVector& target, bool wait) override;
  void MoveRel(const TAxisVector& delta, bool wait) override;
  // Axis-selective moves: only the axes whose flag is set move (see the
  // implementation for the command forms).
  void MoveAbsMasked(const TAxisVector& target, bool wait, const TAxisFlags& axes) override;
  void MoveRelMasked(const TAxisVector& delta, bool wait, const TAxisFlags& axes) override;
  void MoveAbsTVRO(const TAxisVector& target, bool wait) override;
  void MoveRelTVRO(const TAxisVector& delta, bool wait) override;
  void MoveRelShort() override;
  void SetInputTrigMove(int32_t mode, bool wait) override;
  void SetJoystickMode(int32_t mode) override;
  int32_t GetJoystick() override;
  void SetHandWheelMode(int32_t mode) override;
  double GetPosSingleAxis(int32_t axis) override;
  TAxisVector GetPosEx(bool encoder) override;
  // Loads a correction file (per-axis splines, or the X/Y grid when
  // "CorrectionXY" of section "Options" is on). Raises ECorrectionError for a
  // bad file; then, as for a missing file, no correction is active.
  void LoadCorrection(const std::string& file) override;
  TAxisVector GetSnapshotPosArray(int32_t index) override;
  // A time-out of 0 or less waits at most MoveTimeout ms.
  bool WaitForAxisStop(int32_t mask, int32_t timeout) override;
  std::string GetStatusTVRO() override;
  void SetDigJoyOff() override;

  // ---- operations introduced here, in slot order ----
  virtual TAxisVector ToControllerVector(const TAxisVector& x);
  virtual double ToController(int32_t axis, double x);
  virtual TAxisVector FromControllerVector(const TAxisVector& x);
  virtual double FromController(int32_t axis, double x);
  virtual TAxisVector RelToControllerVector(const TAxisVector& d);
  virtual double RelToController(int32_t axis, double d);
  // Moves all axes (axis 0 or less) or one axis (1..4; a larger number
  // sends nothing). `count` limits the values of an all-axes move.
  virtual void MoveEx(const TAxisVector& target, int32_t axis, bool relative, bool wait,
                      int32_t count);
  virtual void SendFloatVector(const std::string& kw, const TAxisVector& values, int32_t count);
  virtual void SendFloatVectorDigits(const std::string& kw, const TAxisVector& values,
                                     int32_t digits, int32_t count);
  virtual void SendTvrFloatVector(const std::string& kw, const TAxisVector& values,
                                  int32_t count);
  virtual void SendIntVector(const std::string& kw, const TAxisIntVector& values);
  virtual void SendTvrIntVector(const std::string& kw, const TAxisIntVector& values);
  virtual void SendMaskVector(const std::string& kw, int32_t mask);
  virtual void SendRaw64(const std::string& kw, double value);
  virtual TAxisVector QueryFloatVector(const std::string& kw);
  virtual TAxisVector QueryTvrFloatVector(const std::string& kw);
  virtual TAxisVector QueryPositionVector(const std::string& kw);
  virtual TAxisIntVector QueryIntVector(const std::string& kw);
  virtual int32_t QueryInt(const std::string& kw);
  virtual double QueryFloat(const std::string& kw);
  virtual double QueryRaw64(const std::string& kw);

  // Read time-outs of the identification and configuration queries (ms).
  static constexpr int32_t kVersionTimeout = 2000;
  static constexpr int32_t kConfigTimeout = 5000;
  static constexpr int32_t kSaveTimeout = 20000;
  // Bounds of the configuration transfer: lines in all, and lines accepted
  // after the buffer is full, before the transfer counts as failed.
  static constexpr int32_t kMaxConfigLines = 4096;
  static constexpr int32_t kMaxConfigLinesWhenFull = 16;
  // Read time-out of the status line of a waiting input-triggered move (one day).
  static constexpr int32_t kInputTrigMoveTimeout = 86400000;

 protected:
  // Reads the trigger group of the configuration record ("?trig" and the
  // trigger parameters).
  void ReadTriggerPars(TControlPars& pars);
  // Sends a move line; with `wait`, arms the status capture first and
  // waits for the move's status line.
  void WriteMove(const std::string& text, bool wait);
  // Conversion of one reply word; the Ethernet model reads floats its own way.
  virtual double WordToFloat(const std::string& word, bool emptyIsZero);
  // Regular and TVR axes actually present (never more than 4).
  int Axes() const { return AxisCount < 4 ? AxisCount : 4; }
  int TvrAxes() const { return TvrAxisCount < 4 ? TvrAxisCount : 4; }
  // "!" + kw + " " + text + CR, and "?" + kw + CR answered by one line.
  void SendSetting(const std::string& kw, const std::string& args);
  std::string Ask(const std::string& kw, int32_t timeout);
  std::string Ask(const std::string& kw) { return Ask(kw, ReadTimeout); }
  // Shared body of the float vector queries.
  TAxisVector QueryFloatWords(const std::string& kw, int count);
  // Switch lines "!swact x 1 0 1" for the first `axes` axes.
  void SendSwitchLines(const std::string& kw, const TAxisIntVector& masks, int axes);
  TAxisIntVector QuerySwitchMasks(const std::string& kw);
  // Prefix "!digfkt n" / "!edigfkt n" of the digital I/O function commands.
  static std::string DigFunctionPrefix(int32_t index);
  // Correction hook: the position correction table applied to one axis
  // value (forward towards the controller or inverse); the value itself
  // while no table is loaded.
  double ApplySplineCorrection(int32_t axis, double x, bool inverse) const;
  // The X/Y plane correction of an absolute target pair; true when the pair
  // was replaced, false (unchanged) while no grid is loaded or the pair lies
  // outside it.
  bool ApplyXYCorrection(double& x, double& y) const;
  // Decimal places of a move target of axis 1..4 (from Dimension).
  int MoveDigits(int32_t axis) const;
  // Waits for the end-of-move line (read time-out `timeout` ms) and checks
  // every axis letter of it.
  void ReadMoveStatus(int32_t timeout);
  // The end of "!cal" / "!rm" (all active axes or one axis).
  void CalibrationRun(bool measure, const std::string& command, int32_t mask, bool secondAll);
  // Whether every axis of `mask` shows `letter` in quarter `quarter` of "?statuslimit".
  bool AllAxesShow(int32_t mask, int quarter, char letter);
  void RunCalibration(bool measure, bool check);
  void RunCalibrationEx(bool measure, int32_t mask);
  // Positions of a "?pos"-style reply: one word per axis, converted to user units.
  TAxisVector PositionsOf(const std::string& reply);
};

}  // namespace ortax
