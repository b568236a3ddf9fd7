// The main window's settings in the program's settings file: every key the
// main window restores at start and stores when it closes, with the
// defaults that apply to a missing key, the upgrade rule for files of older
// versions, and the rules that keep a stored window placement on screen.
// The windows copy these values into their controls and back; the file
// itself is never touched by a window.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "link/ApiTypes.h"

namespace ortax {

class TMyIniFile;

// One function-key record as the settings keep it.
struct TFKeySettings {
  int32_t FKeyType = 0;
  std::string Macro;          // CR stored as "~"
  bool ShowFKeyName = true;
  std::string FKeyName;       // default "F" + key number
  std::string ProgramFN;
  std::array<double, 4> Vel{};
  std::array<double, 4> KeyJSVec{};
};

struct TMainSettings {
  // "Ortax5" / "Version" as stored; "Common" / "LanguageKey".
  std::string Version = "5.1.1.0";
  std::string LanguageKey;

  // Connection ("Vantik").
  int32_t InterfaceType = 1;
  std::string ComName = "COM2";
  int32_t BaudRate = 9600;
  int32_t IOAdress = 832;
  int32_t CardIndex = 0;
  bool ShowProt = false;
  bool ShowCmdList = false;
  bool Demo = false;
  std::array<int32_t, 4> DisplayVelUnit{1, 1, 1, 1};
  // "Options"/"SendPars": the connect dialog's transfer mode (read and
  // written through ConnectChoice.h, as the dialog does).
  int32_t SendPars = 0;

  std::array<double, 4> EditPosVec{};
  bool AutoConnect = false;

  // Meander page.
  double MaeLenX = 0, MaeLenY = 0, MaePause = 0, MaePosB = 0;
  int32_t MaeCountX = 5, MaeCountY = 5;
  bool MaeWaitForKey = false, MaeSwapXY = false, MaeAbsPos = false, MaeUpdateStatusPos = true,
       MaeMCmd = false, MaeMoveBackToStartPos = false, MaeUnidir = false, MaeIO = false;

  // Chain page.
  bool ChainComplete = true, ChainToPos = false, ChainLoop = false;
  int32_t ChainValFromPos = 1, ChainValToPos = 1;
  bool ChainWaitForKey = false;
  double ChainPause = 0;
  bool ChainRelative = false, ChainIO = false;

  // Keyboard and analogue joystick.
  bool KeyJSPoti = false, KeyJSNumPad = false, KeyJSAllEqual = false;
  std::array<double, 4> KeyJSVec{1, 1, 1, 1};
  bool AnalogJSConnected = true, AnalogJSPosUpdate = true;

  bool Poti = false;
  bool PollPos = false;
  // Milliseconds between two position reads while a move started by the
  // operator runs ("Options"/"PollIntervalMoving", 10..10000).
  int32_t PollIntervalMovingMs = 100;
  std::array<bool, 4> PosSource{};  // true: encoder ("Ist")
  bool ProgSingleStep = false;
  std::array<std::string, 32> DigInNames;
  std::array<std::string, 32> DigOutNames;
  // The passwords ("Options"/"PasswordConf", "PasswordProg") are kept by
  // the password store, which alone reads and writes them.
  bool WriteLogText = false;
  bool Inker = false;
  int32_t InkerDelay = 0;
  double InkerOffsetX = 0, InkerOffsetY = 0;
  std::array<TFKeySettings, 10> FKeys = DefaultFKeys();
  bool ProtMoveFilter = false;
  std::array<int32_t, 4> CalibStep{15, 0, 0, 0};
  std::array<int32_t, 4> RMStep{15, 0, 0, 0};
  std::array<int32_t, 4> AKStep{15, 0, 0, 0};

  static std::array<TFKeySettings, 10> DefaultFKeys();
};

// The longest serial port name the connection keeps.
inline constexpr size_t kComNameMax = 32;

// Reads every key; a missing or unreadable key gives its default.
TMainSettings ReadMainSettings(TMyIniFile& ini);
// Writes "Ortax5"/"Version" (= programVersion) and the language key first,
// then every key in the order of the settings table. Does not save the
// file; the caller does (and reports a failed save).
void WriteMainSettings(TMyIniFile& ini, const TMainSettings& s, const std::string& programVersion);

// The connection fields of the settings into the API's connection record
// (the rest of the record stays), and back.
void ApplyConnectSettings(const TMainSettings& s, TConnectPars& pars);
void TakeConnectSettings(const TConnectPars& pars, TMainSettings& s);

// Compares two dotted versions part by part as numbers (missing parts are
// 0, a part that is no number counts as 0). <0, 0, >0.
int CompareVersions(const std::string& a, const std::string& b);

// Files written by versions before 5.1.1.103 stored a narrower main window:
// a width below 945 (and not 0) becomes 945. True when something changed.
bool UpgradeIniFile(TMyIniFile& ini);

// A window placement restored from the settings, kept on the work area.
inline constexpr int kNoPlacement = -2147483647 - 1;
struct TPlacement {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
struct TWorkArea {
  int Left = 0, Top = 0, Width = 0, Height = 0;
};
// The main window's rule: size at most the work area; centred first; the
// stored top at least 0 and at most work height minus a third of the window
// height; the stored left at most work width minus a third of the window
// width and at most the work area's right edge minus 50 (and never left of
// the work area). `stored` holds kNoPlacement for a key that is missing.
TPlacement ClampMainPlacement(const TPlacement& stored, const TPlacement& designed, const TWorkArea& area);

}  // namespace ortax
