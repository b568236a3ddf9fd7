// The controller configuration the API object keeps and sends after
// connecting: defaults of the records, the API settings file (load and
// save through TMyIniFile), ApplyControlPars (the configuration as a fixed
// sequence of API operations), SendInitCommands (raw command lines from the
// settings file instead), the configuration sent again after a successful
// calibration, and the ceilings of the single-axis velocity and
// acceleration setters.
//
// These are free functions over plain data: TVantikControl holds the
// records as its fields and calls them from its operations with itself as
// the TVantikGer. They never throw.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "models/ControlPars.h"
#include "transport/if_RS232t.h"

namespace ortax {

class TVantikGer;
struct TConnectPars;

// Receives the lines the configuration code wants logged (refused init
// command lines, settings that could not be read). TVantikControl passes
// its log's AddError; null: nothing is logged.
using TConfigLog = std::function<void(const std::string&)>;

// The connection fields that live in the settings file. Booleans here are
// plain bools; TConnectPars stores them as -1/0.
struct TConnectSettings {
  int32_t InterfaceType = 5;
  std::string ComName = "COM1";  // at most 32 characters
  int32_t BaudRate = 9600;
  int32_t IOAdress = 832;
  int32_t CardIndex = 0;
  bool ShowProt = false;
  bool ShowCmdList = false;
  bool Demo = false;
};

// Everything the API settings file holds. A default-constructed value is
// the configuration of a missing settings file.
struct TVantikSettings {
  TVantikSettings();
  TConnectSettings Connect;
  TControlPars ControlPars;
  TCalibPars CalibPars;
  bool CalibRMIfRequired = false;
  bool Protfile = false;
  // Raw controller command lines from the settings file; empty = none
  // (a file with fewer than three such lines has none).
  std::vector<std::string> InitCommands;
};

// --- record defaults ------------------------------------------------------
void SetDefaultAxisPars(TAxisPars& pars);
void SetDefaultControlPars(TControlPars& pars);
void SetDefaultCalibPars(TCalibPars& pars);
TControlPars DefaultControlPars();
TCalibPars DefaultCalibPars();

// Whether the size fields agree with the layouts (the outer record and, for
// TControlPars, all four axis blocks).
bool ControlParsSizeValid(const TControlPars& pars);
bool CalibParsSizeValid(const TCalibPars& pars);

// CorrTblFN is a length byte followed by up to 255 characters.
std::string GetCorrTblFN(const TControlPars& pars);
void SetCorrTblFN(TControlPars& pars, std::string_view fileName);  // cut to 255

// TConnectPars <-> the settings fields (ComName cut to 32 characters; the
// output fields of TConnectPars are left alone by ToConnectPars).
void ToConnectPars(const TConnectSettings& settings, TConnectPars& pars);
TConnectSettings FromConnectPars(const TConnectPars& pars);

// --- settings file ----------------------------------------------------------
// The lines of the file (as plain lines, any encoding TMyIniFile reads)
// whose trimmed text is at least two characters long and begins with "!",
// kept as they stand; empty when fewer than three such lines exist or the
// file cannot be read.
std::vector<std::string> ReadInitCommandLines(const std::string& fileName);

// Reads the settings file into `out`. A missing or empty file name, a
// missing, empty, truncated or garbage file gives the defaults for every
// key it does not hold as a valid value; never throws. Returns false (with
// `error`) only when the file exists but could not be read at all; `out`
// then holds all defaults.
bool LoadSettings(const std::string& fileName, TVantikSettings& out, std::string* error = nullptr,
                  const TConfigLog& log = {});

// Writes the settings file. A new file is UTF-16 LE with mark; an existing
// one keeps its encoding, its comments and its raw command lines. Returns
// false with `error` when the records' size fields are wrong (nothing is
// written) or the file could not be saved; the old file is then left as it
// was and no partial file remains.
bool SaveSettings(const std::string& fileName, const TVantikSettings& in, std::string* error = nullptr);
// The same with a UTF-16 (host order) file name.
bool SaveSettings(const std::u16string& fileName, const TVantikSettings& in, std::string* error = nullptr);

// --- sending the configuration --------------------------------------------
// The controller receives velocities with at most one decimal and a factor
// 1, 0.1 or 0.01 that scales them back.
struct TVelQuant {
  double Vel = 0;
  double Factor = 1;
};
TVelQuant QuantiseVelocity(double v);

// ApplyControlPars modes.
enum : int32_t {
  kApplyAll = 0,
  kApplyPositionController = 1,
  kApplySnapshot = 2,
  kApplyTrigger = 4,
};

// Sends the configuration (mode 0) or one group of it (1, 2, 4) through
// `api`'s ordinary operations; other modes send nothing. `enableLogFile`:
// the caller's Protfile is set and no log file is open yet, so mode 0
// starts with EnableLogFile(true). Failing operations do not stop the
// sequence (each reports itself like any API failure); returns 0.
int32_t ApplyControlPars(TVantikGer& api, int32_t mode, const TControlPars& pars, bool enableLogFile);

// Longest raw command line (without its CR) SendInitCommands sends: with
// its CR it must fit the longest line the transports write.
inline constexpr size_t kMaxInitCommandLength = TIFACE_RS232T::kMaxWriteLength - 1;
// Result of an init command line that was refused (too long, or a control
// character such as CR or LF inside it).
inline constexpr int32_t kInitLineRefused = 4003;

// Checks one raw line: the trimmed text when it may be sent, else empty
// with `reason` set.
std::string CheckInitCommandLine(std::string_view line, std::string* reason = nullptr);

// Without init commands: api.ApplyControlPars(0). Otherwise each line in
// order: "!configmaxaxis n" -> api.ConfigMaxAxes(n) (a non-zero result ends
// the loop; a line without a number is skipped); any other line, trimmed
// and with CR appended, through api.SendString without reading a reply (a
// failure does not stop the loop). A refused line is logged, not sent, and
// counts as an operation with result kInitLineRefused. Returns the result
// of the last operation.
int32_t SendInitCommands(TVantikGer& api, const std::vector<std::string>& initCommands,
                         const TConfigLog& log = {});

// After a successful Calibrate: when the controller has details (DetInfo >
// 0) and some axis has an encoder, the encoder group and the
// position-controller group again; results ignored.
void ResendAfterCalibration(TVantikGer& api, const TControlPars& pars);

// Ceilings of SetVelSingleAxis / SetAccelSingleAxis. Axis 1..4; other axes
// and the exempt controller / interface types pass the value unchanged. A
// value that is not a number becomes the ceiling.
double LimitVelSingleAxis(const TControlPars& pars, int32_t controllerType, int32_t axis, double v);
double LimitAccelSingleAxis(const TControlPars& pars, int32_t interfaceType, int32_t axis, double a);

}  // namespace ortax
