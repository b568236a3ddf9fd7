// The controllers older than the keyword protocol: the byte-coded "U"
// protocol. A command is "U", one command byte, a decimal argument where
// there is one, and CR. Actions are "U" 7 + action letter + CR, mostly
// followed by "UP" CR in the same write. Positions travel per axis as
// "U" + byte (axis - 1) + value x 10000 in controller units.
//
// Tst_ndr is the oldest family; Tst_VANTIK adds the switch, encoder,
// trigger, snapshot, output and input commands; Tst_FERRO and Tst_VANTIKPC
// differ only in the controller kind; Tst_VantikServo adds the servo
// parameters.
#pragma once

#include "models/st_ger.h"

namespace ortax {

class Tst_ndr : public Tst_ger {
 public:
  explicit Tst_ndr(TVantikControl* owner = nullptr);

  // Command bytes.
  static constexpr char kAction = 0x07;
  static constexpr char kAccel = 0x08;
  static constexpr char kVel = 0x09;
  static constexpr char kReduction = 0x0A;
  static constexpr char kActiveAxes = 0x0B;
  static constexpr char kDelay = 0x0C;
  static constexpr char kPitchX2 = 0x0D;  // pitch X, 2-axis controllers (0x0E: Y)
  static constexpr char kResolution2 = 0x0F;
  // Position read of axis 1..4: "Ux", "Uy", "Uz", "Ua" + CR, answered by
  // the position x 10000 in controller units.
  static constexpr char kPitchX3 = 0x15;  // pitch X, 3-axis controllers (0x16: Y, 0x17: Z)
  static constexpr char kResolution3 = 0x19;

  std::string GetStatus() override;
  void StopAxes() override;
  void InitResolution(int32_t code) override;
  void SetDelay(int32_t n) override;
  void Calibrate(bool check) override;
  void RMeasure(bool check) override;
  void SetPitch(const TAxisVector& v) override;
  void SetPos(const TAxisVector& v) override;
  TAxisVector GetPos() override;
  void SetActiveAxes(int32_t mask) override;
  int32_t GetActiveAxes() override;
  void SetVel(const TAxisVector& v) override;
  void SetVelSingleAxis(int32_t axis, double v) override;
  void SetAccel(const TAxisVector& v) override;
  void SetAccelSingleAxis(int32_t axis, double v) override;
  void MoveAbs(const TAxisVector& target, bool wait) override;
  void MoveRel(const TAxisVector& delta, bool wait) override;
  void MoveRelShort() override;
  void SetReduction(const TAxisVector& v) override;
  void SetJoystickMode(int32_t mode) override;
  std::string GetVersionStr() override;
  double GetPosSingleAxis(int32_t axis) override;
  void SetDistance(const TAxisVector& v) override;

  // "U" + command byte + argument + CR.
  static std::string UCommand(char code, const std::string& argument = std::string());
  // "U" 7 + letters + CR, followed by "UP" CR when `go`.
  static std::string UAction(const std::string& letters, bool go = true);

 protected:
  int Axes() const { return AxisCount < 4 ? AxisCount : 4; }
  // One "U" + byte (axis - 1) + value line per present axis.
  void SendPositions(const TAxisVector& values);
  void Move(const TAxisVector& values, bool relative, bool wait);
  // Pause between lines the controller needs time for (ms).
  virtual void Pause(int ms);
};

class Tst_VANTIK : public Tst_ndr {
 public:
  explicit Tst_VANTIK(TVantikControl* owner = nullptr);

  void SoftwareReset() override;
  // Nine flags (zero, reference, end switch of X, Y, Z) as one number:
  // bits 0..2 X, 3..5 Y, 6..8 Z.
  void SetSwitchPolarity3(const TAxisIntVector& masks) override;
  void SetSwitchActive3(const TAxisIntVector& masks) override;
  void SetEncoderPeriod(const TAxisVector& v) override;
  void SetOldParameterA(int32_t n) override;
  void SetOldParameterB(int32_t n) override;
  void SetTriggerPar(int32_t axis, int32_t mode, int32_t signal, double distance) override;
  void SetTrigger(bool on) override;
  int32_t GetEncoderMask() override;
  int32_t GetSnapshotCount() override;
  void SetSnapshotPar(bool first, bool second) override;
  void SetMotorCurrent(const TAxisVector& v) override;
  void SetDigitalOutput(int32_t index, bool on) override;
  void SetDigitalOutputs(int32_t bits) override;
  int32_t GetDigitalInputs() override;
  void SetOldOutputMode(int32_t mode, int32_t value) override;
  void SetTVRMode(const TAxisIntVector& v) override;
  void SetLimit(int32_t axis, double min, double max) override;
  int32_t GetAnalogInput(int32_t channel) override;

 protected:
  int32_t OutputBits = 0;  // last output word sent with "U3"
  int32_t QueryUInt(const std::string& command);
};

class Tst_FERRO : public Tst_VANTIK {
 public:
  explicit Tst_FERRO(TVantikControl* owner = nullptr);
};

class Tst_VANTIKPC : public Tst_FERRO {
 public:
  explicit Tst_VANTIKPC(TVantikControl* owner = nullptr);
};

class Tst_VantikServo : public Tst_VANTIK {
 public:
  explicit Tst_VantikServo(TVantikControl* owner = nullptr);
  // "U" 7 "ks" + name + axis letter + value + CR, one reply line.
  void SetServoParameter(int32_t axis, const std::string& name, int32_t value) override;
  // "U" 7 "kg" + name + axis letter + CR, answered by an integer.
  int32_t GetServoParameter(int32_t axis, const std::string& name) override;
};

}  // namespace ortax
