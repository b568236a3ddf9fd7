// The PCI card controller of the keyword-protocol family (its transport is
// the card transport). It differs from the main command set in the speed,
// gear, power-stage, joystick and output commands, in the motor parameter
// group, and in the axis-selective moves, which name every axis and write
// "*" for an axis that stays where it is.
#pragma once

#include "models/st_VantikIPR.h"

namespace ortax {

class TSt_VantikPP : public Tst_VantikIPR {
 public:
  explicit TSt_VantikPP(TVantikControl* owner = nullptr);

  // Speed and acceleration setters also set the calibration / range
  // measurement speeds and the deceleration (set by UseOldCommandset).
  bool ExtendedSpeeds = false;

  // Result of GetLimit when the controller has no limit set ("-.-").
  static constexpr int32_t kNoLimit = 4032;

  void SetAxisCount(uint8_t n) override;
  std::string FormatPosition(double x) override;
  void SetDelay(int32_t n) override;
  int32_t GetDelay() override;
  void GetSnapshotPar(int32_t& first, int32_t& second) override;
  void SetMotorCurrent(const TAxisVector& v) override;
  TAxisVector GetMotorCurrent() override;
  void SetDigitalOutput(int32_t index, bool on) override;
  void SetJoystickAxes(int32_t mask) override;
  int32_t GetJoystickAxes() override;
  void SetSwChange(int32_t mask) override;
  int32_t GetSwChange() override;
  int32_t GetLimit(int32_t axis, double& min, double& max) override;
  void SetVel(const TAxisVector& v) override;
  void SetVelSingleAxis(int32_t axis, double v) override;
  void SetAccel(const TAxisVector& v) override;
  void SetAccelSingleAxis(int32_t axis, double v) override;
  // Only the axes whose flag is set move; LastPos changes only for them.
  void MoveAbsMasked(const TAxisVector& target, bool wait, const TAxisFlags& axes) override;
  void MoveRelMasked(const TAxisVector& delta, bool wait, const TAxisFlags& axes) override;
  void SetGear(const TAxisVector& v) override;
  TAxisVector GetGear() override;
  void SetJoystickMode(int32_t mode) override;
  void SetGearDenominator(const TAxisIntVector& v) override;
  TAxisIntVector GetGearDenominator() override;
  void SetGearNumerator(const TAxisIntVector& v) override;
  TAxisIntVector GetGearNumerator() override;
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
  void SetCalibBackSpeed(int32_t n) override;
  int32_t GetCalibBackSpeed() override;
  void SetRefSpeed(int32_t n) override;
  int32_t GetRefSpeed() override;
  void ReadControlPars(TControlPars& pars) override;
  void SetDigitalOutputs(int32_t bits) override;
  void SetVelFac(const TAxisVector& v) override;
  void SetVelFacSingleAxis(int32_t axis, double v) override;
  TAxisVector GetVelFac() override;
  void SetPowerAmplifier(bool on) override;
  bool GetPowerAmplifier() override;
  void SetJoystickFilter(bool on) override;
  void UseOldCommandset(bool on) override;
  void SetAccelJerk(const TAxisVector& v) override;
  void SetDecelJerk(const TAxisVector& v) override;
  TAxisVector GetAccelJerk() override;
  TAxisVector GetDecelJerk() override;
  void SetStopDecelJerk(const TAxisVector& v) override;
  TAxisVector GetStopDecelJerk() override;
  void SetCalibRMVel(const TAxisVector& v) override;
  TAxisVector GetCalibRMVel() override;
  void SetCalibRMAccel(const TAxisVector& v) override;
  TAxisVector GetCalibRMAccel() override;
  void SetCalibRMJerk(const TAxisVector& v) override;
  TAxisVector GetCalibRMJerk() override;
  void SetCalibRMBackSpeed(const TAxisVector& v) override;
  TAxisVector GetCalibRMBackSpeed() override;
  void SetJoyVel(const TAxisVector& v) override;
  TAxisVector GetJoyVel() override;
  void SetStopDecel(const TAxisVector& v) override;
  TAxisVector GetStopDecel() override;
  void SetMaxUserCurrent(const TAxisVector& v) override;
  TAxisVector GetMaxUserCurrent() override;
  void SetMotorMaxVel(const TAxisVector& v) override;
  TAxisVector GetMotorMaxVel() override;
  void SetMotorStandForce(const TAxisVector& v) override;
  TAxisVector GetMotorStandForce() override;
  void SetMotorStandMoment(const TAxisVector& v) override;
  TAxisVector GetMotorStandMoment() override;
  void SetMotorFieldDir(const TAxisIntVector& v) override;
  TAxisIntVector GetMotorFieldDir() override;
  void SetMotorType(const TAxisIntVector& v) override;
  TAxisIntVector GetMotorType() override;
  void SetDeceleration(const TAxisVector& v) override;
  void SetDecelSingleAxis(int32_t axis, double v) override;
  TAxisVector GetDeceleration() override;
  void ConfigMaxAxes(int32_t n) override;

 protected:
  // The "!moa"/"!mor" line of an axis-selective move: one field per present
  // axis, "*" for an axis whose flag is clear. Waits like MoveEx.
  virtual void MaskedMove(const TAxisVector& values, bool relative, bool wait,
                          const TAxisFlags& axes);
  // One field of a move line: whole units (unit code 0) or one decimal
  // (code 1), else the plain position text ("7.5").
  std::string MoveField(int32_t axis, double value) const;
};

}  // namespace ortax
