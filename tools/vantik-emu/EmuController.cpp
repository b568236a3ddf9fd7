// The emulated controller's core: the command table, received lines and
// their dispatch to the command handlers, identity, version, saved settings
// and run time. The parameters kept by keyword are in EmuParams.cpp, the
// other areas of the controller in EmuMotion.cpp, EmuIo.cpp, EmuScope.cpp,
// EmuAxisStates.cpp and EmuUProtocol.cpp.
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace ortax::emu {

const std::map<std::string_view, EmuController::Handler>& EmuController::Handlers() {
  static const std::map<std::string_view, Handler> handlers = {
      {"moa", &EmuController::CmdMoa},
      {"mor", &EmuController::CmdMor},
      {"pos", &EmuController::CmdPos},
      {"clearpos", &EmuController::CmdClearPos},
      {"hwcount", &EmuController::CmdHwCount},
      {"clearhwcount", &EmuController::CmdClearHwCount},
      {"autostatus", &EmuController::CmdAutoStatus},
      {"cal", &EmuController::CmdCal},
      {"rm", &EmuController::CmdRm},
      {"status", &EmuController::CmdStatus},
      {"statusaxis", &EmuController::CmdStatusAxis},
      {"statuslimit", &EmuController::CmdStatusLimit},
      {"joy", &EmuController::CmdJoy},
      {"hw", &EmuController::CmdHw},
      {"itm", &EmuController::CmdItm},
      {"mss", &EmuController::CmdMss},
      {"save", &EmuController::CmdSave},
      {"speed", &EmuController::CmdSpeed},
      {"err", &EmuController::CmdErr},
      {"ver", &EmuController::CmdVer},
      {"det", &EmuController::CmdDet},
      {"iver", &EmuController::CmdIver},
      {"readsn", &EmuController::CmdReadSn},
      {"readconfig", &EmuController::CmdReadConfig},
      {"digout", &EmuController::CmdDigOut},
      {"edigout", &EmuController::CmdEDigOut},
      {"digoutext", &EmuController::CmdDigOutExt},
      {"stopstatus", &EmuController::CmdStopStatus},
      {"pt100res", &EmuController::CmdPt100Res},
      {"digin", &EmuController::CmdDigIn},
      {"diginext", &EmuController::CmdDigInExt},
      {"digfkt", &EmuController::CmdDigFkt},
      {"edigfkt", &EmuController::CmdEDigFkt},
      {"anain", &EmuController::CmdAnaIn},
      {"anaout", &EmuController::CmdAnaOut},
      {"readsw", &EmuController::CmdReadSw},
      {"triga", &EmuController::CmdTrigA},
      {"triga_two", &EmuController::CmdTrigATwo},
      {"snsp", &EmuController::CmdSnsP},
      {"snsa", &EmuController::CmdSnsA},
      {"snsc", &EmuController::CmdSnsC},
      {"oszitrigmode", &EmuController::CmdOsziTrigMode},
      {"oszichansigsel", &EmuController::CmdOsziChanSigSel},
      {"oszichanscale", &EmuController::CmdOsziChanScale},
      {"oszichanunit", &EmuController::CmdOsziChanUnit},
      {"oszitriglevel", &EmuController::CmdOsziTrigLevel},
      {"oszirecord", &EmuController::CmdOsziRecord},
      {"oszireset", &EmuController::CmdOsziReset},
      {"oszisamplerate", &EmuController::CmdOsziSampleRate},
      {"oszisiginfo", &EmuController::CmdOsziSigInfo},
      {"tvromoa", &EmuController::CmdTvroMoa},
      {"tvromor", &EmuController::CmdTvroMor},
      {"tvropos", &EmuController::CmdTvroPos},
      {"tvrostatus", &EmuController::CmdTvroStatus},
      {"encpos", &EmuController::CmdEncPos},
      {"sysstat", &EmuController::CmdSysStat},
      {"pa", &EmuController::CmdPa},
      {"standby", &EmuController::CmdStandby},
      {"rtime", &EmuController::CmdRTime},
      {"validconfig", &EmuController::CmdValidConfig},
      {"validpar", &EmuController::CmdValidPar},
      {"configurated", &EmuController::CmdConfigurated},
      {"configmaxaxis", &EmuController::CmdConfigMaxAxis},
      {"autokomm", &EmuController::CmdAutoKomm},
      {"quit", &EmuController::CmdQuit},
  };
  return handlers;
}

std::vector<std::string> EmuController::Keywords() {
  std::vector<std::string> all;
  for (const auto& d : ParamDefs()) all.emplace_back(d.kw);
  for (const auto& [kw, h] : Handlers()) all.emplace_back(kw);
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());  // "speed" is both
  return all;
}

EmuController::EmuController(EmuConfig config) : config_(std::move(config)) {
  axes_ = std::clamp(config_.axes, 1, 4);
  version_ = config_.version.empty() ? "Vers:VK" + std::to_string(axes_) + "-EMU 1.00" : config_.version;
  configMaxAxis_ = axes_;
  ResetParams();
  savedParams_ = params_;
}

// ---------------------------------------------------------------------------
// Lines in

void EmuController::HandleOverlong(std::string_view begin, std::vector<std::string>& out) {
  error_ = kErrTooLong;
  if (!begin.empty() && begin.front() == '?') out.push_back("ERR " + std::to_string(kErrTooLong));
}

void EmuController::Fail(int number, int axis) {
  if (failures_.size() < 1000) failures_.push_back({number, axis});
}

std::vector<EmuFailure> EmuController::TakeFailures() {
  std::vector<EmuFailure> f;
  f.swap(failures_);
  return f;
}

void EmuController::HandleLine(std::string_view raw, std::vector<std::string>& out) {
  if (config_.uProtocol) {
    // Command bytes of the "U" protocol may be blanks or control codes: no trimming.
    HandleU(raw, out);
    return;
  }
  std::string_view line = Trim(raw);
  if (line.empty()) return;
  const char prefix = line.front();
  if (prefix != '!' && prefix != '?') {
    HandleBare(line, out);
    return;
  }
  const bool query = prefix == '?';
  Args words = SplitWords(line.substr(1));
  int err = 0;
  std::string reply;
  if (words.empty()) {
    err = kErrUnknown;
  } else {
    const std::string kw = ToLower(words.front());
    Args args(words.begin() + 1, words.end());
    const auto& handlers = Handlers();
    if (auto h = handlers.find(kw); h != handlers.end()) {
      err = (this->*(h->second))(query, args, reply, out);
    } else if (auto p = params_.find(kw); p != params_.end()) {
      err = HandleParam(p->second, query, args, reply);
    } else {
      err = kErrUnknown;
    }
  }
  if (err != 0) {
    error_ = err;
    Fail(err);
    if (query) out.push_back("ERR " + std::to_string(err));
    return;
  }
  if (query) {
    out.push_back(reply);
    for (auto& l : followLines_) out.push_back(std::move(l));
    followLines_.clear();
  }
  // Motions started by this line end now or later on the motion clock.
  Advance(Clock::now(), out);
}

// Commands without "!" or "?": stop, short move, reset and TVR pulses.
void EmuController::HandleBare(std::string_view line, std::vector<std::string>& out) {
  const std::string word = ToLower(line);
  if (word == "a") {
    // Every axis stops where it is; a calibration stopped on its way
    // leaves its axis uncalibrated.
    const auto now = Clock::now();
    for (auto& a : axis_) {
      if (!a.moving) continue;
      a.target = PosAt(a, now);
      a.endTime = now;
      a.endFault = 0;
      if (a.run != AxisState::Run::Move) {
        a.run = AxisState::Run::Move;
        a.fault = 'E';
        error_ = 14;
      }
    }
    FinishMotion(out, true);
    return;
  }
  // The probe for controllers of the old protocol: "U" 7 "b" CR "U" "P" CR.
  // Its second line is answered: with the version text by an old
  // controller, with "ERR" by a current one.
  if (line == std::string_view("U\x07" "b")) return;
  if (line == "UP") {
    out.push_back(config_.oldProtocol ? version_ : "ERR");
    return;
  }
  if (word == "m") {
    if (autostatus_ != 0) EmitStatus(out);
    return;
  }
  if (word == "reset") {
    const EmuConfig keep = config_;
    const auto saved = savedParams_;
    const auto digIn = digIn_, eDigIn = eDigIn_;
    const auto anaIn = anaIn_;
    const auto limitSw = limitSw_;
    const auto stopStatus = stopStatus_, pt100Res = pt100Res_;
    // Power-on state: the saved parameters, positions 0, nothing calibrated;
    // the outside world (inputs, switches, stop input, PT100) stays.
    *this = EmuController(keep);
    params_ = saved;
    savedParams_ = saved;
    digIn_ = digIn;
    eDigIn_ = eDigIn;
    anaIn_ = anaIn;
    limitSw_ = limitSw;
    stopStatus_ = stopStatus;
    pt100Res_ = pt100Res;
    return;
  }
  if (word.size() == 2 && (word[0] == 'p' || word[0] == 'n')) {
    const auto idx = kAxisLetters.find(word[1]);
    if (idx == std::string_view::npos) {
      error_ = kErrUnknown;
    } else if (static_cast<int>(idx) >= axes_) {
      error_ = kErrAxis;
    } else {
      tvroPos_[idx] += word[0] == 'p' ? 1.0 : -1.0;
    }
    return;
  }
  error_ = kErrPrefix;
}

// ---------------------------------------------------------------------------
// Settings, identity and run time

int EmuController::CmdSave(bool q, const Args& args, std::string&, std::vector<std::string>& out) {
  if (q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  savedParams_ = params_;
  EmitStatus(out);  // the controller confirms the save with one line
  return 0;
}

int EmuController::CmdErr(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = std::to_string(error_);
  error_ = 0;
  return 0;
}

int EmuController::CmdVer(bool q, const Args&, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  r = config_.oldProtocol ? "ERR" : version_;
  return 0;
}

int EmuController::CmdDet(bool q, const Args&, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  r = config_.det;
  return 0;
}

int EmuController::CmdIver(bool q, const Args&, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  r = config_.iver;
  return 0;
}

int EmuController::CmdReadSn(bool q, const Args&, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  r = config_.serial;
  return 0;
}

// The configuration block: lines of up to 16 comma-separated byte values,
// the last line ending with the bytes of "END". The first line is the reply;
// the others follow it.
int EmuController::CmdReadConfig(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  std::vector<int> bytes;
  bytes.push_back(axes_);
  for (int i = 1; i < 45; ++i) bytes.push_back((i * 7) % 256);
  bytes.push_back('E');
  bytes.push_back('N');
  bytes.push_back('D');
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < bytes.size(); i += 16) {
    std::string line;
    for (std::size_t k = i; k < std::min(bytes.size(), i + 16); ++k) {
      if (k > i) line += ',';
      line += std::to_string(bytes[k]);
    }
    lines.push_back(line);
  }
  r = lines.front();
  // The other lines follow the reply.
  followLines_.assign(lines.begin() + 1, lines.end());
  (void)out;
  return 0;
}

void EmuController::SetSecurity(int status, int error) {
  params_["securitystatus"].values[0] = status;
  params_["securityerror"].values[0] = error;
}

long long EmuController::RunTimeMs() const {
  return config_.runTimeMs + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - created_).count();
}

void EmuController::SetRunTime(long long ms) {
  config_.runTimeMs = ms;
  created_ = Clock::now();
}

// Run time since power-on as "h:mm:ss.zzz"; the hours keep counting past 23
// (at least two digits).
int EmuController::CmdRTime(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  const long long ms =
      config_.runTimeMs + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - created_).count();
  char buf[48];
  std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld.%03lld", ms / 3600000, ms / 60000 % 60, ms / 1000 % 60,
                ms % 1000);
  r = buf;
  return 0;
}

}  // namespace ortax::emu
