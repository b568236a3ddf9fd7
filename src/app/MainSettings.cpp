/*
 * Maps the main window's settings record to keys of the settings file and back, and holds the
 * start-up rules around it. ReadMainSettings fills a fresh record key by key, each missing key
 * falling back to a default-constructed record, and WriteMainSettings writes the same keys under
 * the same sections. Small helpers encode axis quartets, vector strings, macros and function-key
 * section names alike in both directions. Version checks, window placement and the copy of
 * connection fields to and from the API's record complete it.
 */
#include "app/MainSettings.h"

#include <algorithm>
#include <sstream>

#include "app/ConnectChoice.h"
#include "link/VantikConfig.h"
#include "settings/MyIniFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Axis index 0 to 3 maps to these letters, used as key names (X, Y, Z, A), as the suffix of
// PosSourceX and the like, and in section names such as Vantik\X.
constexpr const char* kAxisLetters[4] = {"X", "Y", "Z", "A"};

void WriteDouble(TMyIniFile& ini, const std::string& section, const std::string& key, double v) {
  ini.WriteString(section, key, FormatGeneral(v));
}

// "1.5;2;0;-3;" - every value in its shortest exact form.
std::string VectorText(const std::array<double, 4>& v) {
  // Each value is followed by a semicolon, so {1.5, 2, 0, -3} gives the text shown above, trailing
  // semicolon included.
  std::string s;
  for (double x : v) s += FormatGeneral(x) + ";";
  return s;
}

// Splits at semicolons into at most four parts; an empty part, or one TryParseDouble rejects,
// leaves that position's default. With default {0,0,0,0}, "1.5;;7" gives {1.5, 0, 7, 0}; the
// trailing semicolon VectorText writes is never reached, as the loop stops after four values.
std::array<double, 4> ReadVectorText(TMyIniFile& ini, const std::string& section, const std::string& key,
                                     const std::array<double, 4>& def) {
  std::string text = ini.ReadString(section, key, "");
  if (text.empty()) return def;
  std::array<double, 4> out = def;
  size_t i = 0, start = 0;
  while (i < 4 && start <= text.size()) {
    size_t end = text.find(';', start);
    std::string part = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    double v;
    if (!part.empty() && TryParseDouble(part, v)) out[i] = v;
    ++i;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return out;
}

// Reads keys X, Y, Z and A of one section, each falling back to the matching entry of def.
std::array<double, 4> ReadAxisKeys(TMyIniFile& ini, const std::string& section, const std::array<double, 4>& def) {
  std::array<double, 4> out{};
  for (int i = 0; i < 4; ++i) out[i] = ini.ReadFloat(section, kAxisLetters[i], def[i]);
  return out;
}

void WriteAxisKeys(TMyIniFile& ini, const std::string& section, const std::array<double, 4>& v) {
  for (int i = 0; i < 4; ++i) WriteDouble(ini, section, kAxisLetters[i], v[i]);
}

// Puts a multi-line macro on one line: each CR becomes "~" and each LF is dropped, so "G1\r\nG2"
// is stored as "G1~G2".
std::string MacroToFile(const std::string& macro) {
  std::string out;
  for (char c : macro) {
    if (c == '\r') out += '~';
    else if (c != '\n') out += c;
  }
  return out;
}

// Turns every "~" back into CR, so the stored "G1~G2" reads back as "G1\rG2", without LF.
std::string MacroFromFile(const std::string& stored) {
  std::string out = stored;
  std::replace(out.begin(), out.end(), '~', '\r');
  return out;
}

// Key 3 gets the section FKeys\3; the literal's doubled backslash is one backslash in the name.
std::string FKeySection(int k) { return "FKeys\\" + std::to_string(k); }

}  // namespace

// Key k (1 to 10) sits at index k-1 with the name "F" plus k and k on all four axes of Vel and
// KeyJSVec, so F3 gets {3, 3, 3, 3}.
std::array<TFKeySettings, 10> TMainSettings::DefaultFKeys() {
  std::array<TFKeySettings, 10> keys;
  for (int k = 1; k <= 10; ++k) {
    TFKeySettings& f = keys[k - 1];
    f.FKeyName = "F" + std::to_string(k);
    f.Vel.fill(k);
    f.KeyJSVec.fill(k);
  }
  return keys;
}

TMainSettings ReadMainSettings(TMyIniFile& ini) {
  TMainSettings s;
  // d supplies the fallbacks; the few keys read with a literal fallback use the same value as the
  // member default.
  const TMainSettings d;
  s.Version = ini.ReadString("Ortax5", "Version", d.Version);
  s.LanguageKey = ini.ReadString("Common", "LanguageKey", "");

  s.InterfaceType = ini.ReadInteger("Vantik", "InterfaceType", d.InterfaceType);
  s.ComName = ini.ReadString("Vantik", "ComName", d.ComName);
  // A name longer than kComNameMax (32) is cut to its first 32 characters, as the write does too.
  if (s.ComName.size() > kComNameMax) s.ComName.resize(kComNameMax);
  s.BaudRate = ini.ReadInteger("Vantik", "BaudRate", d.BaudRate);
  s.IOAdress = ini.ReadInteger("Vantik", "IOAdress", d.IOAdress);
  s.CardIndex = ini.ReadInteger("Vantik", "CardIndex", d.CardIndex);
  s.ShowProt = ini.ReadBool("Vantik", "ShowProt", d.ShowProt);
  s.ShowCmdList = ini.ReadBool("Vantik", "ShowCmdList", d.ShowCmdList);
  s.Demo = ini.ReadBool("Options", "Demo", d.Demo);
  // Each axis has its own section, Vantik\X to Vantik\A, holding one DisplayVelUnit key.
  for (int i = 0; i < 4; ++i) {
    s.DisplayVelUnit[i] =
        ini.ReadInteger(std::string("Vantik\\") + kAxisLetters[i], "DisplayVelUnit", d.DisplayVelUnit[i]);
  }
  s.SendPars = ReadTransferMode(ini);
  s.EditPosVec = ReadVectorText(ini, "EditPos", "Vec", d.EditPosVec);
  s.AutoConnect = ini.ReadBool("Options", "AutoConnect", d.AutoConnect);

  const std::string m = "Maeander";
  s.MaeLenX = ini.ReadFloat(m, "LenX", d.MaeLenX);
  s.MaeLenY = ini.ReadFloat(m, "LenY", d.MaeLenY);
  s.MaePause = ini.ReadFloat(m, "Pause", d.MaePause);
  s.MaePosB = ini.ReadFloat(m, "PosB", d.MaePosB);
  s.MaeCountX = ini.ReadInteger(m, "CountX", d.MaeCountX);
  s.MaeCountY = ini.ReadInteger(m, "CountY", d.MaeCountY);
  s.MaeWaitForKey = ini.ReadBool(m, "WaitForKey", d.MaeWaitForKey);
  s.MaeSwapXY = ini.ReadBool(m, "SwapXY", d.MaeSwapXY);
  s.MaeAbsPos = ini.ReadBool(m, "AbsPos", d.MaeAbsPos);
  s.MaeUpdateStatusPos = ini.ReadBool(m, "UpdateStatusPos", d.MaeUpdateStatusPos);
  s.MaeMCmd = ini.ReadBool(m, "MCmd", d.MaeMCmd);
  s.MaeMoveBackToStartPos = ini.ReadBool(m, "MoveBackToStartPos", d.MaeMoveBackToStartPos);
  s.MaeUnidir = ini.ReadBool(m, "Unidir", d.MaeUnidir);
  s.MaeIO = ini.ReadBool(m, "MaeIO", d.MaeIO);

  const std::string c = "Chain";
  s.ChainComplete = ini.ReadBool(c, "Complete", d.ChainComplete);
  s.ChainToPos = ini.ReadBool(c, "ToPos", d.ChainToPos);
  s.ChainLoop = ini.ReadBool(c, "Loop", d.ChainLoop);
  s.ChainValFromPos = ini.ReadInteger(c, "ValFromPos", d.ChainValFromPos);
  s.ChainValToPos = ini.ReadInteger(c, "ValToPos", d.ChainValToPos);
  s.ChainWaitForKey = ini.ReadBool(c, "WaitForKey", d.ChainWaitForKey);
  s.ChainPause = ini.ReadFloat(c, "Pause", d.ChainPause);
  s.ChainRelative = ini.ReadBool(c, "Relative", d.ChainRelative);
  s.ChainIO = ini.ReadBool(c, "ChainIO", d.ChainIO);

  s.KeyJSPoti = ini.ReadBool("KeyJS", "Poti", d.KeyJSPoti);
  s.KeyJSNumPad = ini.ReadBool("KeyJS", "NumPad", d.KeyJSNumPad);
  s.KeyJSAllEqual = ini.ReadBool("KeyJS", "AllEqual", d.KeyJSAllEqual);
  s.KeyJSVec = ReadAxisKeys(ini, "KeyJS\\Vec", d.KeyJSVec);
  s.AnalogJSConnected = ini.ReadBool("AnalogJS", "Connected", d.AnalogJSConnected);
  s.AnalogJSPosUpdate = ini.ReadBool("AnalogJS", "PosUpdate", d.AnalogJSPosUpdate);

  s.Poti = ini.ReadBool("Options", "Poti", d.Poti);
  s.PollPos = ini.ReadBool("Options", "PollPos", d.PollPos);
  // Clamped to 10 to 10000 ms, so a stored 5 reads as 10 and 20000 as 10000; the write stores the
  // field as it is.
  s.PollIntervalMovingMs =
      std::clamp(ini.ReadInteger("Options", "PollIntervalMoving", d.PollIntervalMovingMs), 10, 10000);
  for (int i = 0; i < 4; ++i) {
    s.PosSource[i] = ini.ReadBool("Options", std::string("PosSource") + kAxisLetters[i], false);
  }
  s.ProgSingleStep = ini.ReadBool("Prog", "SingleStep", d.ProgSingleStep);
  // Names are keyed In0 to In31 and Out0 to Out31 in one section; a missing name reads as empty.
  for (int i = 0; i < 32; ++i) {
    s.DigInNames[i] = ini.ReadString("DigIONames", "In" + std::to_string(i), "");
    s.DigOutNames[i] = ini.ReadString("DigIONames", "Out" + std::to_string(i), "");
  }
  s.WriteLogText = ini.ReadBool("Options", "WriteLogText", d.WriteLogText);
  s.Inker = ini.ReadBool("Options", "Inker", d.Inker);
  s.InkerDelay = ini.ReadInteger("Options", "InkerDelay", d.InkerDelay);
  s.InkerOffsetX = ini.ReadFloat("Options", "InkerOffsetX", d.InkerOffsetX);
  s.InkerOffsetY = ini.ReadFloat("Options", "InkerOffsetY", d.InkerOffsetY);
  for (int k = 1; k <= 10; ++k) {
    TFKeySettings& f = s.FKeys[k - 1];
    const TFKeySettings& df = d.FKeys[k - 1];
    const std::string sec = FKeySection(k);
    f.FKeyType = ini.ReadInteger(sec, "FKeyType", df.FKeyType);
    f.Macro = MacroFromFile(ini.ReadString(sec, "Macro", ""));
    f.ShowFKeyName = ini.ReadBool(sec, "ShowFKeyName", df.ShowFKeyName);
    f.FKeyName = ini.ReadString(sec, "FKeyName", df.FKeyName);
    f.ProgramFN = ini.ReadString(sec, "ProgramFN", "");
    f.Vel = ReadAxisKeys(ini, sec + "\\Vel", df.Vel);
    f.KeyJSVec = ReadAxisKeys(ini, sec + "\\KeyJSVec", df.KeyJSVec);
  }
  s.ProtMoveFilter = ini.ReadBool("Options", "ProtMoveFilter", d.ProtMoveFilter);
  // Keys are numbered from 1, so index 0 is CalibStep1, RMStep1 and AKStep1.
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    s.CalibStep[i] = ini.ReadInteger("Vantik", "CalibStep" + n, d.CalibStep[i]);
    s.RMStep[i] = ini.ReadInteger("Vantik", "RMStep" + n, d.RMStep[i]);
    s.AKStep[i] = ini.ReadInteger("Vantik", "AKStep" + n, d.AKStep[i]);
  }
  return s;
}

void WriteMainSettings(TMyIniFile& ini, const TMainSettings& s, const std::string& programVersion) {
  // The stored version is programVersion, not s.Version, so the file names the program that wrote
  // it last.
  ini.WriteString("Ortax5", "Version", programVersion);
  ini.WriteString("Common", "LanguageKey", s.LanguageKey);

  ini.WriteInteger("Vantik", "InterfaceType", s.InterfaceType);
  ini.WriteString("Vantik", "ComName", s.ComName.substr(0, kComNameMax));
  ini.WriteInteger("Vantik", "BaudRate", s.BaudRate);
  ini.WriteInteger("Vantik", "IOAdress", s.IOAdress);
  ini.WriteInteger("Vantik", "CardIndex", s.CardIndex);
  ini.WriteBool("Vantik", "ShowProt", s.ShowProt);
  ini.WriteBool("Vantik", "ShowCmdList", s.ShowCmdList);
  ini.WriteBool("Options", "Demo", s.Demo);
  for (int i = 0; i < 4; ++i) {
    ini.WriteInteger(std::string("Vantik\\") + kAxisLetters[i], "DisplayVelUnit", s.DisplayVelUnit[i]);
  }
  WriteTransferMode(ini, s.SendPars);
  ini.WriteString("EditPos", "Vec", VectorText(s.EditPosVec));
  ini.WriteBool("Options", "AutoConnect", s.AutoConnect);

  const std::string m = "Maeander";
  WriteDouble(ini, m, "LenX", s.MaeLenX);
  WriteDouble(ini, m, "LenY", s.MaeLenY);
  WriteDouble(ini, m, "Pause", s.MaePause);
  WriteDouble(ini, m, "PosB", s.MaePosB);
  ini.WriteInteger(m, "CountX", s.MaeCountX);
  ini.WriteInteger(m, "CountY", s.MaeCountY);
  ini.WriteBool(m, "WaitForKey", s.MaeWaitForKey);
  ini.WriteBool(m, "SwapXY", s.MaeSwapXY);
  ini.WriteBool(m, "AbsPos", s.MaeAbsPos);
  ini.WriteBool(m, "UpdateStatusPos", s.MaeUpdateStatusPos);
  ini.WriteBool(m, "MCmd", s.MaeMCmd);
  ini.WriteBool(m, "MoveBackToStartPos", s.MaeMoveBackToStartPos);
  ini.WriteBool(m, "Unidir", s.MaeUnidir);
  ini.WriteBool(m, "MaeIO", s.MaeIO);

  const std::string c = "Chain";
  ini.WriteBool(c, "Complete", s.ChainComplete);
  ini.WriteBool(c, "ToPos", s.ChainToPos);
  ini.WriteBool(c, "Loop", s.ChainLoop);
  ini.WriteInteger(c, "ValFromPos", s.ChainValFromPos);
  ini.WriteInteger(c, "ValToPos", s.ChainValToPos);
  ini.WriteBool(c, "WaitForKey", s.ChainWaitForKey);
  WriteDouble(ini, c, "Pause", s.ChainPause);
  ini.WriteBool(c, "Relative", s.ChainRelative);
  ini.WriteBool(c, "ChainIO", s.ChainIO);

  ini.WriteBool("KeyJS", "Poti", s.KeyJSPoti);
  ini.WriteBool("KeyJS", "NumPad", s.KeyJSNumPad);
  ini.WriteBool("KeyJS", "AllEqual", s.KeyJSAllEqual);
  WriteAxisKeys(ini, "KeyJS\\Vec", s.KeyJSVec);
  ini.WriteBool("AnalogJS", "Connected", s.AnalogJSConnected);
  ini.WriteBool("AnalogJS", "PosUpdate", s.AnalogJSPosUpdate);

  ini.WriteBool("Options", "Poti", s.Poti);
  ini.WriteBool("Options", "PollPos", s.PollPos);
  ini.WriteInteger("Options", "PollIntervalMoving", s.PollIntervalMovingMs);
  for (int i = 0; i < 4; ++i) {
    ini.WriteBool("Options", std::string("PosSource") + kAxisLetters[i], s.PosSource[i]);
  }
  ini.WriteBool("Prog", "SingleStep", s.ProgSingleStep);
  for (int i = 0; i < 32; ++i) {
    ini.WriteString("DigIONames", "In" + std::to_string(i), s.DigInNames[i]);
    ini.WriteString("DigIONames", "Out" + std::to_string(i), s.DigOutNames[i]);
  }
  ini.WriteBool("Options", "WriteLogText", s.WriteLogText);
  ini.WriteBool("Options", "Inker", s.Inker);
  ini.WriteInteger("Options", "InkerDelay", s.InkerDelay);
  WriteDouble(ini, "Options", "InkerOffsetX", s.InkerOffsetX);
  WriteDouble(ini, "Options", "InkerOffsetY", s.InkerOffsetY);
  for (int k = 1; k <= 10; ++k) {
    const TFKeySettings& f = s.FKeys[k - 1];
    const std::string sec = FKeySection(k);
    ini.WriteInteger(sec, "FKeyType", f.FKeyType);
    ini.WriteString(sec, "Macro", MacroToFile(f.Macro));
    ini.WriteBool(sec, "ShowFKeyName", f.ShowFKeyName);
    ini.WriteString(sec, "FKeyName", f.FKeyName);
    ini.WriteString(sec, "ProgramFN", f.ProgramFN);
    WriteAxisKeys(ini, sec + "\\Vel", f.Vel);
    WriteAxisKeys(ini, sec + "\\KeyJSVec", f.KeyJSVec);
  }
  ini.WriteBool("Options", "ProtMoveFilter", s.ProtMoveFilter);
  for (int i = 0; i < 4; ++i) {
    const std::string n = std::to_string(i + 1);
    ini.WriteInteger("Vantik", "CalibStep" + n, s.CalibStep[i]);
    ini.WriteInteger("Vantik", "RMStep" + n, s.RMStep[i]);
    ini.WriteInteger("Vantik", "AKStep" + n, s.AKStep[i]);
  }
}

int CompareVersions(const std::string& a, const std::string& b) {
  auto parts = [](const std::string& v) {
    std::array<int64_t, 4> p{};
    std::istringstream in(v);
    std::string item;
    for (size_t i = 0; i < 4 && std::getline(in, item, '.'); ++i) {
      int32_t n = 0;
      p[i] = TryParseInt32(item, n) ? n : 0;
    }
    return p;
  };
  auto pa = parts(a), pb = parts(b);
  for (size_t i = 0; i < 4; ++i) {
    if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
  }
  return 0;
}

bool UpgradeIniFile(TMyIniFile& ini) {
  const std::string version = ini.ReadString("Ortax5", "Version", "5.1.1.0");
  if (CompareVersions(version, "5.1.1.103") >= 0) return false;
  const int32_t width = ini.ReadInteger("TMainForm", "Window.Width", 0);
  // A missing width (read as 0) is left alone; a stored 800 becomes 945 and the result is true.
  if (width == 0 || width >= 945) return false;
  ini.WriteInteger("TMainForm", "Window.Width", 945);
  return true;
}

// Example: work area 0,0 1920x1040, stored 1000x700 at left 1900, top 900. The size fits; centring
// gives left 460, top 170; top becomes min(900, 1040-233) = 807; left becomes min(1900,
// min(1920-333, 1870)) = 1587, above the lower bound -333.
TPlacement ClampMainPlacement(const TPlacement& stored, const TPlacement& designed, const TWorkArea& area) {
  TPlacement p = designed;
  // A stored size of 0 or less keeps the designed size; the designed Left and Top are never used.
  if (stored.Height > 0) p.Height = stored.Height;
  if (stored.Width > 0) p.Width = stored.Width;
  p.Height = std::clamp(p.Height, 1, std::max(1, area.Height));
  p.Width = std::clamp(p.Width, 1, std::max(1, area.Width));
  // Centred first; a stored corner then takes its place.
  p.Left = area.Left + (area.Width - p.Width) / 2;
  p.Top = area.Top + (area.Height - p.Height) / 2;
  if (stored.Top != kNoPlacement) {
    // A stored top is kept between the work area's top and the point where only a third of the
    // window's height would still show.
    p.Top = std::max(area.Top, std::min(stored.Top, area.Top + area.Height - p.Height / 3));
  }
  if (stored.Left != kNoPlacement) {
    const int maxLeft = std::min(area.Left + area.Width - p.Width / 3, area.Left + area.Width - 50);
    // Never so far left that less than two thirds of the window remain.
    const int minLeft = area.Left - p.Width / 3;
    p.Left = std::max(minLeft, std::min(stored.Left, maxLeft));
  }
  return p;
}

// Copies the eight connection fields through a TConnectSettings into pars by way of ToConnectPars;
// TakeConnectSettings below reads the same eight back through FromConnectPars.
void ApplyConnectSettings(const TMainSettings& s, TConnectPars& pars) {
  ToConnectPars(TConnectSettings{s.InterfaceType, s.ComName, s.BaudRate, s.IOAdress, s.CardIndex, s.ShowProt,
                                 s.ShowCmdList, s.Demo},
                pars);
}

void TakeConnectSettings(const TConnectPars& pars, TMainSettings& s) {
  const TConnectSettings c = FromConnectPars(pars);
  s.InterfaceType = c.InterfaceType;
  s.ComName = c.ComName;
  s.BaudRate = c.BaudRate;
  s.IOAdress = c.IOAdress;
  s.CardIndex = c.CardIndex;
  s.ShowProt = c.ShowProt;
  s.ShowCmdList = c.ShowCmdList;
  s.Demo = c.Demo;
}

}  // namespace ortax
