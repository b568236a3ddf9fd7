// The controller configuration records that cross the API boundary. They are
// packed (no alignment gaps) and start with their own size, so that callers
// and the API object can check that both sides agree on the layout.
#pragma once

#include <cstdint>

namespace ortax {

#pragma pack(push, 1)

// Settings of one axis (217 bytes).
struct TAxisPars {
  int32_t Size;
  uint8_t Active;
  double Pitch;
  double MotorCurrent;
  int32_t CurrentReduction;   // percent
  double EncoderPeriod;
  uint8_t LinearEncoder;
  double LimitMin;
  double LimitMax;
  int32_t SoftLimit;          // 0 off, 1 on, 2 on with limits set by this system
  uint8_t LimitSw0Active;
  uint8_t LimitSw0Polarity;   // 0 = high active, 1 = low active
  uint8_t LimitSwRefActive;
  uint8_t LimitSwRefPolarity;
  uint8_t LimitSwEndActive;
  uint8_t LimitSwEndPolarity;
  int32_t TVRMode;
  double FactorTVR;
  double VCal;
  double ACal;
  double VMax;
  double AMax;
  uint8_t LinearMotor;
  double HomePos;
  uint8_t Dimension;          // 0 increments, 1 um, 2 mm, 3 degrees, 4 revolutions, 5 nm
  double Gear;
  uint8_t Encoder;
  uint8_t EncoderRefSignal;
  double TargetWindow;
  int32_t ControllerMode;
  double ControllerSteps;
  double ControllerFactor;
  uint8_t Reserved[40];       // neither read nor written
  uint8_t DisplayVelUnit;
  int32_t JoystickDir;
  double Accel;
  double Vel;
  int32_t AxisDirection;
};

// The whole controller configuration (1218 bytes).
struct TControlPars {
  int32_t Size;
  TAxisPars Axis[4];          // X, Y, Z, A
  int32_t ControllerCall;
  int32_t ControllerTWDelay;
  int32_t ControllerTimeout;
  uint8_t FactorMode;
  double FactorPitch[4];
  uint8_t CorrTbl;
  uint8_t CorrTblFN[256];     // length byte followed by up to 255 characters
  int32_t Digits[4];
  int32_t XYAxisComp;
  uint8_t Trigger;
  int32_t TriggerAxis;
  int32_t TriggerMode;
  int32_t TriggerSignal;
  double TriggerDistance;
  uint8_t Snapshot;
  uint8_t SnapshotHigh;
  uint8_t SnapshotAuto;
};

// Calibration sequence and offsets (116 bytes).
struct TCalibPars {
  int32_t Size;
  int32_t CalibStep[4];       // axis masks, bit 0 = X
  int32_t RMStep[4];
  int32_t CalDir[4];
  double CalibOffset[4];
  double RMOffset[4];
};

#pragma pack(pop)

inline constexpr int32_t kAxisParsSize = 217;
inline constexpr int32_t kControlParsSize = 1218;
inline constexpr int32_t kCalibParsSize = 116;

static_assert(sizeof(TAxisPars) == kAxisParsSize, "TAxisPars layout");
static_assert(sizeof(TControlPars) == kControlParsSize, "TControlPars layout");
static_assert(sizeof(TCalibPars) == kCalibParsSize, "TCalibPars layout");

}  // namespace ortax
