// The API settings file: the records' sections and keys, loading and
// saving through the INI store, the raw command lines and the connection
// fields.
#include "link/VantikConfig.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>

#include "link/ApiTypes.h"
#include "platform/AtomicFile.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"
#include "settings/TextCodec.h"

namespace ortax {

namespace {

// Sub-sections are named with a backslash after the main section, as in the FactorPitch and
// CalibPar names below.
const char* const kMain = "Vantik";
const char* const kOptions = "Options";
const char* const kFactorPitch = "Vantik\\FactorPitch";
const char* const kCalibPar = "Vantik\\CalibPar";
const char* const kCalibOffset = "Vantik\\CalibPar\\CalibOffset";
const char* const kRMOffset = "Vantik\\CalibPar\\RMOffset";
// Index i of every per-axis array maps to these letters, used both as the axis section suffix and
// as the key name inside the FactorPitch and offset sections.
const char* const kAxisLetters[4] = {"X", "Y", "Z", "A"};

// For example, index 1 gives the section Vantik\Y; i must be 0 to 3.
std::string AxisSection(int i) { return std::string(kMain) + "\\" + kAxisLetters[i]; }

// --- typed reads: a value that does not convert (or does not fit the field)
// gives the key's default.

double ReadDouble(TMyIniFile& ini, const std::string& sec, const std::string& key, double def) {
  double v = ini.ReadFloat(sec, key, def);
  // A value that is stored as infinity or NaN also falls back to the default, so no non-finite
  // number enters a record.
  return std::isfinite(v) ? v : def;
}

uint8_t ReadFlag(TMyIniFile& ini, const std::string& sec, const std::string& key, bool def) {
  // Flags are kept as the bytes 0 and 1, whatever form the stored boolean text takes.
  return ini.ReadBool(sec, key, def) ? 1 : 0;
}

uint8_t ReadByte(TMyIniFile& ini, const std::string& sec, const std::string& key, uint8_t def) {
  int32_t v = ini.ReadInteger(sec, key, def);
  // Out-of-range numbers give the default instead of wrapping: 300 or -1 yields def, not 44 or
  // 255.
  return (v >= 0 && v <= 255) ? static_cast<uint8_t>(v) : def;
}

// A switch polarity: only the text before the first "[" counts, trimmed,
// converted strictly; anything else gives the default 0 ("High active").
uint8_t ReadPolarity(TMyIniFile& ini, const std::string& sec, const std::string& key) {
  // A missing key reads as "0" and so gives polarity 0. The written form "1" followed by blanks
  // and "[Low active]" is cut at the bracket, trimmed to "1" and read as 1.
  std::string text = ini.ReadString(sec, key, "0");
  std::string_view head(text);
  size_t br = head.find('[');
  if (br != std::string_view::npos) head = head.substr(0, br);
  int32_t v = 0;
  if (!TryParseInt32(TrimBlanks(head), v) || v < 0 || v > 255) return 0;
  return static_cast<uint8_t>(v);
}

std::string PolarityText(uint8_t polarity) {
  // The bracketed label is only for a person reading the file, since ReadPolarity ignores
  // everything from "[" on. Values other than 0 and 1 get "[?]" but still read back as their
  // number.
  std::string text = std::to_string(polarity) + std::string(12, ' ');
  if (polarity == 0) return text + "[High active]";
  if (polarity == 1) return text + "[Low active]";
  return text + "[?]";
}

void WriteDouble(TMyIniFile& ini, const std::string& sec, const std::string& key, double v) {
  ini.WriteFloat(sec, key, v, 8, 4);
}

void WriteFlag(TMyIniFile& ini, const std::string& sec, const std::string& key, uint8_t v) {
  ini.WriteBool(sec, key, v != 0);
}

// --- the records ------------------------------------------------------------

void ReadAxis(TMyIniFile& ini, int i, TAxisPars& a) {
  const std::string s = AxisSection(i);
  TAxisPars d;
  SetDefaultAxisPars(d);
  // Starting from the defaults resets every field, including the size, whatever a held before, so
  // a stale or broken record cannot leak through.
  a = d;
  a.Size = kAxisParsSize;
  a.Active = ReadFlag(ini, s, "Active", d.Active);
  a.Pitch = ReadDouble(ini, s, "Pitch", d.Pitch);
  a.MotorCurrent = ReadDouble(ini, s, "MotorCurrent", d.MotorCurrent);
  a.CurrentReduction = ini.ReadInteger(s, "CurrentReduction", d.CurrentReduction);
  a.EncoderPeriod = ReadDouble(ini, s, "EncoderPeriod", d.EncoderPeriod);
  a.LinearEncoder = ReadFlag(ini, s, "LinearEncoder", d.LinearEncoder);
  a.LimitMin = ReadDouble(ini, s, "LimitMin", d.LimitMin);
  a.LimitMax = ReadDouble(ini, s, "LimitMax", d.LimitMax);
  a.SoftLimit = ini.ReadInteger(s, "SoftLimit", d.SoftLimit);
  a.LimitSw0Active = ReadFlag(ini, s, "LimitSw0Active", d.LimitSw0Active);
  // Polarities have no default taken from d: a missing or unreadable value always gives 0.
  a.LimitSw0Polarity = ReadPolarity(ini, s, "LimitSw0Polarity");
  a.LimitSwRefActive = ReadFlag(ini, s, "LimitSwRefActive", d.LimitSwRefActive);
  a.LimitSwRefPolarity = ReadPolarity(ini, s, "LimitSwRefPolarity");
  a.LimitSwEndActive = ReadFlag(ini, s, "LimitSwEndActive", d.LimitSwEndActive);
  a.LimitSwEndPolarity = ReadPolarity(ini, s, "LimitSwEndPolarity");
  a.TVRMode = ini.ReadInteger(s, "TVRMode", d.TVRMode);
  a.FactorTVR = ReadDouble(ini, s, "FactorTVR", d.FactorTVR);
  a.VCal = ReadDouble(ini, s, "VCal", d.VCal);
  a.ACal = ReadDouble(ini, s, "ACal", d.ACal);
  a.VMax = ReadDouble(ini, s, "VMax", d.VMax);
  a.AMax = ReadDouble(ini, s, "AMax", d.AMax);
  a.LinearMotor = ReadFlag(ini, s, "LinearMotor", d.LinearMotor);
  a.HomePos = ReadDouble(ini, s, "HomePos", d.HomePos);
  a.Dimension = ReadByte(ini, s, "Dimension", d.Dimension);
  a.Gear = ReadDouble(ini, s, "Gear", d.Gear);
  a.Encoder = ReadFlag(ini, s, "Encoder", d.Encoder);
  a.EncoderRefSignal = ReadFlag(ini, s, "EncoderRefSignal", d.EncoderRefSignal);
  a.TargetWindow = ReadDouble(ini, s, "TargetWindow", d.TargetWindow);
  a.ControllerMode = ini.ReadInteger(s, "ControllerMode", d.ControllerMode);
  a.ControllerSteps = ReadDouble(ini, s, "ControllerSteps", d.ControllerSteps);
  a.ControllerFactor = ReadDouble(ini, s, "ControllerFactor", d.ControllerFactor);
  a.DisplayVelUnit = ReadByte(ini, s, "DisplayVelUnit", d.DisplayVelUnit);
  a.JoystickDir = ini.ReadInteger(s, "JoystickDir", d.JoystickDir);
  a.Accel = ReadDouble(ini, s, "Accel", d.Accel);
  a.Vel = ReadDouble(ini, s, "Vel", d.Vel);
  a.AxisDirection = ini.ReadInteger(s, "AxisDirection", d.AxisDirection);
}

void WriteAxis(TMyIniFile& ini, int i, const TAxisPars& a) {
  const std::string s = AxisSection(i);
  // The keys here mirror ReadAxis one for one, so a new field needs both; the size field is not
  // stored because reading sets it.
  WriteFlag(ini, s, "Active", a.Active);
  WriteDouble(ini, s, "Pitch", a.Pitch);
  WriteDouble(ini, s, "MotorCurrent", a.MotorCurrent);
  ini.WriteInteger(s, "CurrentReduction", a.CurrentReduction);
  WriteDouble(ini, s, "EncoderPeriod", a.EncoderPeriod);
  WriteFlag(ini, s, "LinearEncoder", a.LinearEncoder);
  WriteDouble(ini, s, "LimitMin", a.LimitMin);
  WriteDouble(ini, s, "LimitMax", a.LimitMax);
  ini.WriteInteger(s, "SoftLimit", a.SoftLimit);
  WriteFlag(ini, s, "LimitSw0Active", a.LimitSw0Active);
  ini.WriteString(s, "LimitSw0Polarity", PolarityText(a.LimitSw0Polarity));
  WriteFlag(ini, s, "LimitSwRefActive", a.LimitSwRefActive);
  ini.WriteString(s, "LimitSwRefPolarity", PolarityText(a.LimitSwRefPolarity));
  WriteFlag(ini, s, "LimitSwEndActive", a.LimitSwEndActive);
  ini.WriteString(s, "LimitSwEndPolarity", PolarityText(a.LimitSwEndPolarity));
  ini.WriteInteger(s, "TVRMode", a.TVRMode);
  WriteDouble(ini, s, "FactorTVR", a.FactorTVR);
  WriteDouble(ini, s, "VCal", a.VCal);
  WriteDouble(ini, s, "ACal", a.ACal);
  WriteDouble(ini, s, "VMax", a.VMax);
  WriteDouble(ini, s, "AMax", a.AMax);
  WriteFlag(ini, s, "LinearMotor", a.LinearMotor);
  WriteDouble(ini, s, "HomePos", a.HomePos);
  ini.WriteInteger(s, "Dimension", a.Dimension);
  WriteDouble(ini, s, "Gear", a.Gear);
  WriteFlag(ini, s, "Encoder", a.Encoder);
  WriteFlag(ini, s, "EncoderRefSignal", a.EncoderRefSignal);
  WriteDouble(ini, s, "TargetWindow", a.TargetWindow);
  ini.WriteInteger(s, "ControllerMode", a.ControllerMode);
  WriteDouble(ini, s, "ControllerSteps", a.ControllerSteps);
  WriteDouble(ini, s, "ControllerFactor", a.ControllerFactor);
  ini.WriteInteger(s, "DisplayVelUnit", a.DisplayVelUnit);
  ini.WriteInteger(s, "JoystickDir", a.JoystickDir);
  WriteDouble(ini, s, "Accel", a.Accel);
  WriteDouble(ini, s, "Vel", a.Vel);
  ini.WriteInteger(s, "AxisDirection", a.AxisDirection);
}

void ReadControlPars(TMyIniFile& ini, TControlPars& c, bool& protfile) {
  const TControlPars d = DefaultControlPars();
  // Copying the defaults first means fields without a key of their own keep default values.
  c = d;
  // Each axis is reset to its own defaults inside ReadAxis before its keys are read.
  for (int i = 0; i < 4; ++i) ReadAxis(ini, i, c.Axis[i]);
  c.ControllerCall = ini.ReadInteger(kMain, "ControllerCall", d.ControllerCall);
  c.ControllerTWDelay = ini.ReadInteger(kMain, "ControllerTWDelay", d.ControllerTWDelay);
  c.ControllerTimeout = ini.ReadInteger(kMain, "ControllerTimeout", d.ControllerTimeout);
  c.FactorMode = ReadFlag(ini, kMain, "FactorMode", d.FactorMode);
  for (int i = 0; i < 4; ++i) c.FactorPitch[i] = ReadDouble(ini, kFactorPitch, kAxisLetters[i], d.FactorPitch[i]);
  c.CorrTbl = ReadFlag(ini, kMain, "CorrTbl", d.CorrTbl);
  // The name passes through SetCorrTblFN, so a name longer than 255 bytes is cut and a missing key
  // leaves an empty name with length byte 0.
  SetCorrTblFN(c, ini.ReadString(kMain, "CorrTblFN", ""));
  for (int i = 0; i < 4; ++i)
    c.Digits[i] = ini.ReadInteger(kMain, std::string("Digits") + kAxisLetters[i], d.Digits[i]);
  c.XYAxisComp = ini.ReadInteger(kMain, "XYAxisComp", d.XYAxisComp);
  c.Trigger = ReadFlag(ini, kMain, "Trigger", d.Trigger);
  c.TriggerAxis = ini.ReadInteger(kMain, "TriggerAxis", d.TriggerAxis);
  c.TriggerMode = ini.ReadInteger(kMain, "TriggerMode", d.TriggerMode);
  c.TriggerSignal = ini.ReadInteger(kMain, "TriggerSignal", d.TriggerSignal);
  c.TriggerDistance = ReadDouble(ini, kMain, "TriggerDistance", d.TriggerDistance);
  c.Snapshot = ReadFlag(ini, kMain, "Snapshot", d.Snapshot);
  c.SnapshotHigh = ReadFlag(ini, kMain, "SnapshotHigh", d.SnapshotHigh);
  c.SnapshotAuto = ReadFlag(ini, kMain, "SnapshotAuto", d.SnapshotAuto);
  // Protfile is not part of the record and comes back through the out parameter instead.
  protfile = ini.ReadBool(kMain, "Protfile", false);
  // The size is set again at the end so the record always leaves here with a valid size field.
  c.Size = kControlParsSize;
}

void WriteControlPars(TMyIniFile& ini, const TControlPars& c, bool protfile) {
  // The record's size field is not written; only its values are.
  for (int i = 0; i < 4; ++i) WriteAxis(ini, i, c.Axis[i]);
  ini.WriteInteger(kMain, "ControllerCall", c.ControllerCall);
  ini.WriteInteger(kMain, "ControllerTWDelay", c.ControllerTWDelay);
  ini.WriteInteger(kMain, "ControllerTimeout", c.ControllerTimeout);
  WriteFlag(ini, kMain, "FactorMode", c.FactorMode);
  for (int i = 0; i < 4; ++i) WriteDouble(ini, kFactorPitch, kAxisLetters[i], c.FactorPitch[i]);
  WriteFlag(ini, kMain, "CorrTbl", c.CorrTbl);
  // An empty name deletes the key, which reads back as the empty default.
  ini.WriteString(kMain, "CorrTblFN", GetCorrTblFN(c));
  for (int i = 0; i < 4; ++i) ini.WriteInteger(kMain, std::string("Digits") + kAxisLetters[i], c.Digits[i]);
  ini.WriteInteger(kMain, "XYAxisComp", c.XYAxisComp);
  WriteFlag(ini, kMain, "Trigger", c.Trigger);
  ini.WriteInteger(kMain, "TriggerAxis", c.TriggerAxis);
  ini.WriteInteger(kMain, "TriggerMode", c.TriggerMode);
  ini.WriteInteger(kMain, "TriggerSignal", c.TriggerSignal);
  WriteDouble(ini, kMain, "TriggerDistance", c.TriggerDistance);
  WriteFlag(ini, kMain, "Snapshot", c.Snapshot);
  WriteFlag(ini, kMain, "SnapshotHigh", c.SnapshotHigh);
  WriteFlag(ini, kMain, "SnapshotAuto", c.SnapshotAuto);
  // Protfile is stored in the main section next to the record's keys.
  ini.WriteBool(kMain, "Protfile", protfile);
}

void ReadCalibPars(TMyIniFile& ini, TCalibPars& c) {
  const TCalibPars d = DefaultCalibPars();
  c = d;
  // Keys count from 1: index 0 reads CalibStep1 and RMStep1, and the loops below read CalibStep2
  // to CalibStep4 and RMStep2 to RMStep4 for indexes 1 to 3.
  c.CalibStep[0] = ini.ReadInteger(kCalibPar, "CalibStep1", d.CalibStep[0]);
  c.RMStep[0] = ini.ReadInteger(kCalibPar, "RMStep1", d.RMStep[0]);
  for (int i = 1; i < 4; ++i)
    c.CalibStep[i] = ini.ReadInteger(kCalibPar, "CalibStep" + std::to_string(i + 1), d.CalibStep[i]);
  for (int i = 1; i < 4; ++i)
    c.RMStep[i] = ini.ReadInteger(kCalibPar, "RMStep" + std::to_string(i + 1), d.RMStep[i]);
  // CalDir1 to CalDir4 hold the four directions; the offsets below are keyed by axis letter in
  // their own sub-sections.
  for (int i = 0; i < 4; ++i) c.CalDir[i] = ini.ReadInteger(kCalibPar, "CalDir" + std::to_string(i + 1), d.CalDir[i]);
  for (int i = 0; i < 4; ++i) c.CalibOffset[i] = ReadDouble(ini, kCalibOffset, kAxisLetters[i], d.CalibOffset[i]);
  for (int i = 0; i < 4; ++i) c.RMOffset[i] = ReadDouble(ini, kRMOffset, kAxisLetters[i], d.RMOffset[i]);
  c.Size = kCalibParsSize;
}

void WriteCalibPars(TMyIniFile& ini, const TCalibPars& c) {
  // The key names match ReadCalibPars exactly, so each value written here reads back into the same
  // array slot.
  ini.WriteInteger(kCalibPar, "CalibStep1", c.CalibStep[0]);
  ini.WriteInteger(kCalibPar, "RMStep1", c.RMStep[0]);
  for (int i = 1; i < 4; ++i) ini.WriteInteger(kCalibPar, "CalibStep" + std::to_string(i + 1), c.CalibStep[i]);
  for (int i = 1; i < 4; ++i) ini.WriteInteger(kCalibPar, "RMStep" + std::to_string(i + 1), c.RMStep[i]);
  for (int i = 0; i < 4; ++i) ini.WriteInteger(kCalibPar, "CalDir" + std::to_string(i + 1), c.CalDir[i]);
  for (int i = 0; i < 4; ++i) WriteDouble(ini, kCalibOffset, kAxisLetters[i], c.CalibOffset[i]);
  for (int i = 0; i < 4; ++i) WriteDouble(ini, kRMOffset, kAxisLetters[i], c.RMOffset[i]);
}

// Creates a new, empty settings file that carries the UTF-16 LE mark, so the
// store writes the file in that encoding. False when the file exists already
// or cannot be created.
bool CreateUtf16File(const std::string& fileName) {
  platform::TAtomicFileOptions createOnly;
  // Without replacing, the call only creates a file: it fails when the file already exists, so an
  // existing settings file is never overwritten by the bare mark.
  createOnly.Replace = false;
  return platform::ReplaceFileContents(fileName, kUtf16LEMark, createOnly).Ok;
}

}  // namespace

// ---------------------------------------------------------------------------
// settings file

std::vector<std::string> ReadInitCommandLines(const std::string& fileName) {
  std::vector<std::string> lines;
  // An empty name or a file that cannot be loaded gives an empty list.
  if (fileName.empty()) return lines;
  TMyStringList list;
  if (!list.LoadFromFile(fileName)) return lines;
  for (const auto& line : list.Strings) {
    std::string_view t = TrimBlanks(line);
    // Only lines whose trimmed text starts with "!" and has at least two characters are kept, and
    // they are kept untrimmed.
    if (t.size() >= 2 && t[0] == '!') lines.push_back(line);
  }
  // Fewer than three such lines count as none, so a file with two "!" lines gives an empty list.
  if (lines.size() < 3) lines.clear();
  return lines;
}

bool LoadSettings(const std::string& fileName, TVantikSettings& out, std::string* error, const TConfigLog& log) {
  // Resetting first keeps no value of an earlier load when a key is missing now.
  out = TVantikSettings();
  out.InitCommands = ReadInitCommandLines(fileName);

  TMyIniFile ini(fileName);
  ini.SetAutoUpdate(false);
  // The open error is taken before any read and only decides the return value. All reads still
  // run, so out is completely filled from defaults even when this fails.
  const std::string readError = ini.LastError();

  TConnectSettings& cs = out.Connect;
  const TConnectSettings d;
  cs.InterfaceType = ini.ReadInteger(kMain, "InterfaceType", d.InterfaceType);
  // The port name is limited to 32 bytes, the same limit as the connection record.
  cs.ComName = CutUtf8(ini.ReadString(kMain, "ComName", d.ComName), 32);
  cs.BaudRate = ini.ReadInteger(kMain, "BaudRate", d.BaudRate);
  cs.IOAdress = ini.ReadInteger(kMain, "IOAdress", d.IOAdress);
  cs.CardIndex = ini.ReadInteger(kMain, "CardIndex", d.CardIndex);
  cs.ShowProt = ini.ReadBool(kMain, "ShowProt", d.ShowProt);
  cs.ShowCmdList = ini.ReadBool(kMain, "ShowCmdList", d.ShowCmdList);
  cs.Demo = ini.ReadBool(kOptions, "Demo", d.Demo);

  ReadControlPars(ini, out.ControlPars, out.Protfile);
  // This option lives in the Options section and defaults to false.
  out.CalibRMIfRequired = ini.ReadBool(kOptions, "CalibRMIfRequired", false);
  ReadCalibPars(ini, out.CalibPars);

  if (!readError.empty()) {
    // The store saw a file it could not read; every value is a default.
    if (error) *error = readError;
    if (log) log("Settings not read, defaults used: " + readError);
    return false;
  }
  if (error) error->clear();
  return true;
}

bool SaveSettings(const std::string& fileName, const TVantikSettings& in, std::string* error) {
  // Stores the reason when the caller asked for one and yields false for the return.
  auto fail = [&](const std::string& why) {
    if (error) *error = why;
    return false;
  };
  // All checks run before the file is touched, so a rejected call leaves any existing file as it
  // was.
  if (fileName.empty()) return fail("no settings file name given");
  if (!ControlParsSizeValid(in.ControlPars)) return fail("controller configuration record has a wrong size field");
  if (!CalibParsSizeValid(in.CalibPars)) return fail("calibration record has a wrong size field");

  // A new file is written as UTF-16 LE with mark: create it empty with the
  // mark so the store picks that encoding; remove it again if the save fails.
  const bool created = !FileIdentityOf(fileName).exists && CreateUtf16File(fileName);

  std::string saveError;
  bool ok = false;
  {
    // The store lives in this block so that it is destroyed before the unlink below removes a
    // newly created file.
    TMyIniFile ini(fileName);
    ini.SetAutoUpdate(false);
    if (created) ini.SetBackupOnSave(false);  // nothing worth keeping
    const TConnectSettings& cs = in.Connect;
    ini.WriteInteger(kMain, "InterfaceType", cs.InterfaceType);
    // Only the fields of the chosen interface type are written: types 1, 5 and 11 store the port
    // name and baud rate, type 3 the IOAdress and type 4 the card index. Other types write none of
    // these keys.
    switch (cs.InterfaceType) {
      case 1:
      case 5:
      case 11:
        ini.WriteString(kMain, "ComName", CutUtf8(cs.ComName, 32));
        ini.WriteInteger(kMain, "BaudRate", cs.BaudRate);
        break;
      case 3:
        ini.WriteInteger(kMain, "IOAdress", cs.IOAdress);
        break;
      case 4:
        ini.WriteInteger(kMain, "CardIndex", cs.CardIndex);
        break;
      default:
        break;
    }
    ini.WriteBool(kMain, "ShowProt", cs.ShowProt);
    ini.WriteBool(kMain, "ShowCmdList", cs.ShowCmdList);
    ini.WriteBool(kOptions, "Demo", cs.Demo);
    WriteControlPars(ini, in.ControlPars, in.Protfile);
    ini.WriteBool(kOptions, "CalibRMIfRequired", in.CalibRMIfRequired);
    WriteCalibPars(ini, in.CalibPars);

    // The whole content is written in this one step, and its result alone decides whether the save
    // succeeded.
    ok = ini.UpdateFile();
    if (!ok) {
      saveError = ini.LastError();
      // The store would try again when it is freed; this save has failed
      // and is reported as such, so no later write may happen behind the
      // caller's back.
      ini.SetWriteHook([](int, const char*, size_t) -> ssize_t {
        errno = EIO;
        return -1;
      });
    }
  }
  if (!ok) {
    // Only a file this call created is removed; an existing file whose update failed stays in
    // place.
    if (created) unlink(fileName.c_str());
    // Falls back to a generic message naming the file when the store gave no error text.
    return fail(saveError.empty() ? "saving \"" + fileName + "\" failed" : saveError);
  }
  if (error) error->clear();
  return true;
}

bool SaveSettings(const std::u16string& fileName, const TVantikSettings& in, std::string* error) {
  // The UTF-16 name is converted to UTF-8 and then takes exactly the same path.
  return SaveSettings(Utf16ToUtf8(fileName), in, error);
}

// ---------------------------------------------------------------------------
// connection parameters

void ToConnectPars(const TConnectSettings& settings, TConnectPars& pars) {
  // The size is always set, so a record built here passes the size check of SetConnectPars and
  // Connect.
  pars.Size = kConnectParsSize;
  pars.InterfaceType = settings.InterfaceType;
  pars.ComName = CutUtf8(settings.ComName, 32);
  pars.BaudRate = settings.BaudRate;
  pars.IOAdress = settings.IOAdress;
  pars.CardIndex = settings.CardIndex;
  // True becomes -1 and false 0; FromConnectPars reads any non-zero value back as true.
  pars.ShowProt = settings.ShowProt ? -1 : 0;
  pars.ShowCmdList = settings.ShowCmdList ? -1 : 0;
  pars.Demo = settings.Demo ? -1 : 0;
}

TConnectSettings FromConnectPars(const TConnectPars& pars) {
  TConnectSettings s;
  s.InterfaceType = pars.InterfaceType;
  // The name is cut to 32 bytes in both directions of the conversion.
  s.ComName = CutUtf8(pars.ComName, 32);
  s.BaudRate = pars.BaudRate;
  s.IOAdress = pars.IOAdress;
  s.CardIndex = pars.CardIndex;
  s.ShowProt = pars.ShowProt != 0;
  s.ShowCmdList = pars.ShowCmdList != 0;
  s.Demo = pars.Demo != 0;
  return s;
}

}  // namespace ortax
