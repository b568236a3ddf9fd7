// The configuration records' defaults: the values of a missing settings
// file, the size checks of the records and the correction table's name.
#include "link/VantikConfig.h"

#include <cstring>

#include "settings/TextCodec.h"

namespace ortax {

// ---------------------------------------------------------------------------
// defaults

void SetDefaultAxisPars(TAxisPars& a) {
  // Zeroing first gives every field not set below the value 0, including the limit switch flags
  // and polarities, and also clears the padding.
  std::memset(&a, 0, sizeof a);
  // ControlParsSizeValid checks this size field on each axis, so a record filled any other way
  // fails that check unless its size is set.
  a.Size = kAxisParsSize;
  a.Active = 1;
  a.Pitch = 4;
  a.MotorCurrent = 0;
  a.CurrentReduction = 50;
  a.EncoderPeriod = 0;
  a.LinearEncoder = 1;
  a.LimitMin = 0;
  a.LimitMax = 0;
  a.SoftLimit = 1;
  a.TVRMode = 0;
  a.FactorTVR = 1;
  a.VCal = 10;
  a.ACal = 1;
  a.VMax = 40;
  a.AMax = 20;
  a.LinearMotor = 0;
  a.HomePos = 0;
  a.Dimension = 2;
  a.Gear = 1;
  a.Encoder = 0;
  a.EncoderRefSignal = 0;
  a.TargetWindow = 1;
  a.ControllerMode = 0;
  a.ControllerSteps = 1;
  a.ControllerFactor = 1;
  a.DisplayVelUnit = 0;
  a.JoystickDir = 1;
  a.Accel = 1;
  a.Vel = 10;
  a.AxisDirection = 0;
}

void SetDefaultControlPars(TControlPars& c) {
  std::memset(&c, 0, sizeof c);
  c.Size = kControlParsSize;
  // Each axis record gets its own defaults, including its own size field.
  for (auto& a : c.Axis) SetDefaultAxisPars(a);
  c.ControllerCall = 2;
  c.ControllerTWDelay = 2;
  c.ControllerTimeout = 0;
  c.FactorMode = 0;
  for (int i = 0; i < 4; ++i) c.FactorPitch[i] = 4.0;  // packed: no references
  c.CorrTbl = 0;
  for (int i = 0; i < 4; ++i) c.Digits[i] = 4;
  c.XYAxisComp = 0;
  c.Trigger = 0;
  c.TriggerAxis = 1;
  c.TriggerMode = 0;
  c.TriggerSignal = 5;
  c.TriggerDistance = 1;
  c.Snapshot = 0;
  c.SnapshotHigh = 0;
  c.SnapshotAuto = 0;
}

void SetDefaultCalibPars(TCalibPars& c) {
  // Only the first entries of CalibStep and RMStep get 15; the other three stay 0 from the memset,
  // and ReadCalibPars uses those values as the defaults of keys 2 to 4.
  std::memset(&c, 0, sizeof c);
  c.Size = kCalibParsSize;
  c.CalibStep[0] = 15;
  c.RMStep[0] = 15;
}

TControlPars DefaultControlPars() {
  TControlPars c;
  SetDefaultControlPars(c);
  return c;
}

TCalibPars DefaultCalibPars() {
  TCalibPars c;
  SetDefaultCalibPars(c);
  return c;
}

// Both records are filled here, so a settings object that no file was read into still passes both
// size checks.
TVantikSettings::TVantikSettings() {
  SetDefaultControlPars(ControlPars);
  SetDefaultCalibPars(CalibPars);
}

bool ControlParsSizeValid(const TControlPars& pars) {
  if (pars.Size != kControlParsSize) return false;
  for (const auto& a : pars.Axis) {
    if (a.Size != kAxisParsSize) return false;
  }
  return true;
}

bool CalibParsSizeValid(const TCalibPars& pars) { return pars.Size == kCalibParsSize; }

std::string GetCorrTblFN(const TControlPars& pars) {
  // The name is stored length-prefixed: byte 0 holds the count and the text follows with no
  // terminator, so "a.tbl" is stored as 5 followed by those five bytes.
  size_t len = pars.CorrTblFN[0];  // at most 255: always inside the array
  return std::string(reinterpret_cast<const char*>(pars.CorrTblFN + 1), len);
}

void SetCorrTblFN(TControlPars& pars, std::string_view fileName) {
  // Limiting the name to 255 bytes lets its length fit the single prefix byte.
  std::string cut = CutUtf8(fileName, 255);
  // Clearing first leaves no bytes of a longer earlier name behind the new one.
  std::memset(pars.CorrTblFN, 0, sizeof pars.CorrTblFN);
  pars.CorrTblFN[0] = static_cast<uint8_t>(cut.size());
  std::memcpy(pars.CorrTblFN + 1, cut.data(), cut.size());
}

}  // namespace ortax
