// The emulated controller's core: the keyword tables, received lines and
// their dispatch to the command handlers, the parameters kept by keyword,
// identity, version, saved settings and run time. The other areas of the
// controller are in EmuMotion.cpp, EmuIo.cpp, EmuScope.cpp, EmuAxisStates.cpp
// and EmuUProtocol.cpp.
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

namespace ortax::emu {

// The keyword table. Values of parameters that exist per axis are stored for
// four axes; replies give as many as the controller has axes.
const std::vector<EmuController::ParamDef>& EmuController::ParamDefs() {
  using S = Shape;
  using N = Num;
  static const std::vector<ParamDef> defs = {
      // Floating-point axis vectors.
      {"vel", S::Vector, N::Float, 1, 10.0},
      {"accel", S::Vector, N::Float, 1, 0.1},
      {"pitch", S::Vector, N::Float, 1, 1.0},
      {"cur", S::Vector, N::Float, 1, 1.5},
      {"reduction", S::Vector, N::Float, 1, 1.0},
      {"gear", S::Vector, N::Float, 1, 1.0},
      // Motor group of the card and Ethernet controllers.
      {"motorcurrent", S::Vector, N::Float, 1, 1.5},
      {"acceljerk", S::Vector, N::Float, 1, 0.0},
      {"deceljerk", S::Vector, N::Float, 1, 0.0},
      {"stopdeceljerk", S::Vector, N::Float, 1, 0.0},
      {"calibrmvel", S::Vector, N::Float, 1, 10.0},
      {"calibrmaccel", S::Vector, N::Float, 1, 0.1},
      {"calibrmjerk", S::Vector, N::Float, 1, 0.0},
      {"calibrmbspeed", S::Vector, N::Float, 1, 1.0},
      {"joyvel", S::Vector, N::Float, 1, 10.0},
      {"stopdecel", S::Vector, N::Float, 1, 0.1},
      {"maxusercur", S::Vector, N::Float, 1, 1.5},
      {"motormaxvel", S::Vector, N::Float, 1, 100.0},
      {"motorstandforce", S::Vector, N::Float, 1, 0.0},
      {"motorstandmoment", S::Vector, N::Float, 1, 0.0},
      {"decel", S::Vector, N::Float, 1, 0.1},
      {"gearnumerator", S::Vector, N::Int, 1, 100.0},
      {"geardenominator", S::Vector, N::Int, 1, 100.0},
      {"motorfielddir", S::Vector, N::Int, 1, 0.0},
      {"motortype", S::Vector, N::Int, 1, 0.0},
      {"joyenable", S::Vector, N::Bool, 1, 0.0},
      {"swchange", S::Vector, N::Bool, 1, 0.0},
      {"velfac", S::Vector, N::Float, 1, 1.0},
      {"opfl", S::Vector, N::Float, 1, 0.0},
      {"tvrf", S::Vector, N::Float, 1, 1.0},
      {"stopaccel", S::Vector, N::Float, 1, 1.0},
      {"speed", S::Vector, N::Float, 1, 0.0, false, false, 0, true},
      {"caliboffset", S::Vector, N::Float, 1, 0.0},
      {"rmoffset", S::Vector, N::Float, 1, 0.0},
      {"bpzbl", S::Vector, N::Float, 1, 0.0},
      {"ctrf", S::Vector, N::Float, 1, 1.0},
      {"ctrs", S::Vector, N::Float, 1, 0.0},
      {"twi", S::Vector, N::Float, 1, 0.0},
      {"distance", S::Vector, N::Float, 1, 0.0},
      {"tvrov", S::Vector, N::Float, 1, 10.0, false, false, 0, true},
      {"tvroa", S::Vector, N::Float, 1, 0.1, false, false, 0, true},
      {"tvropitch", S::Vector, N::Float, 1, 1.0, false, false, 0, true},
      // Integer axis vectors.
      {"tvr", S::Vector, N::Int, 1, 0.0},
      {"joydir", S::Vector, N::Int, 1, 0.0},
      {"encref", S::Vector, N::Int, 1, 0.0},
      {"ctr", S::Vector, N::Int, 1, 0.0},
      {"axisdir", S::Vector, N::Int, 1, 0.0},
      {"caldir", S::Vector, N::Int, 1, 0.0},
      {"curdelay", S::Vector, N::Int, 1, 0.0},
      {"dim", S::Vector, N::Int, 1, 2.0},
      {"ctrfmc", S::Vector, N::Int, 1, 0.0},
      {"tvrout", S::Vector, N::Int, 1, 0.0, false, false, 0, true},
      {"tvrores", S::Vector, N::Int, 1, 0.0, false, false, 0, true},
      // Axis masks.
      {"axis", S::Vector, N::Bool, 1, 1.0},
      {"nosetlimit", S::Vector, N::Bool, 1, 0.0},
      {"encmask", S::Vector, N::Bool, 1, 0.0},
      {"enc", S::Vector, N::Bool, 1, 0.0},
      {"needautokomm", S::Vector, N::Bool, 1, 0.0, true},
      // Per axis groups ("!kw x v..." / "?kw x").
      {"lim", S::AxisGroup, N::Float, 2, 0.0},
      {"limctr", S::AxisGroup, N::Bool, 1, 0.0},
      {"swact", S::AxisGroup, N::Bool, 3, 1.0},
      {"swpol", S::AxisGroup, N::Bool, 3, 0.0},
      {"encperiod", S::AxisGroup, N::Float, 1, 0.0},
      // Single integers.
      {"errorchannel", S::Scalar, N::Int, 1, 0.0},
      {"delay", S::Scalar, N::Int, 1, 0.0},
      {"snsf", S::Scalar, N::Int, 1, 0.0},
      {"trigcount", S::Scalar, N::Int, 1, 0.0},
      {"limmode", S::Scalar, N::Int, 1, 0.0},
      {"ctrc", S::Scalar, N::Int, 1, 0.0},
      {"ctrd", S::Scalar, N::Int, 1, 0.0},
      {"ctrt", S::Scalar, N::Int, 1, 0.0},
      {"calbspeed", S::Scalar, N::Int, 1, 10.0},
      {"calrefspeed", S::Scalar, N::Int, 1, 10.0},
      {"bpz", S::Scalar, N::Int, 1, 0.0},
      {"joywindow", S::Scalar, N::Int, 1, 0.0},
      {"oszidatasize", S::Scalar, N::Int, 1, 1000.0},
      {"oszipretrigdata", S::Scalar, N::Int, 1, 0.0},
      {"osziprescale", S::Scalar, N::Int, 1, 1.0},
      {"xycomp", S::Scalar, N::Int, 1, 0.0},
      {"trigm", S::Scalar, N::Int, 1, 0.0},
      {"trigs", S::Scalar, N::Int, 1, 0.0},
      {"securitystatus", S::Scalar, N::Int, 1, 0.0, true},
      {"securityerror", S::Scalar, N::Int, 1, 0.0, true},
      {"oszistatus", S::Scalar, N::Int, 1, 0.0, true},
      // Switches.
      {"sns", S::Scalar, N::Bool, 1, 0.0},
      {"snsl", S::Scalar, N::Bool, 1, 0.0},
      {"snsm", S::Scalar, N::Bool, 1, 0.0},
      {"poscon", S::Scalar, N::Bool, 1, 0.0},
      {"mtpatch", S::Scalar, N::Bool, 1, 0.0},
      {"joyfilter", S::Scalar, N::Bool, 1, 0.0},
      {"stoppol", S::Scalar, N::Bool, 1, 0.0},
      {"joychangeaxis", S::Scalar, N::Bool, 1, 0.0},
      {"pot", S::Scalar, N::Bool, 1, 0.0},
      {"trig", S::Scalar, N::Bool, 1, 0.0},
      {"ctrfm", S::Scalar, N::Bool, 1, 0.0},
      {"oszienable", S::Scalar, N::Bool, 1, 0.0},
      {"cts", S::Scalar, N::Bool, 1, 0.0},
      // Single floats.
      {"trigd", S::Scalar, N::Float, 1, 0.0},
      {"bpztf", S::Scalar, N::Float, 1, 1.0},
      // Indexed floats ("!kw n v" / "?kw n").
      {"joyspeed", S::Indexed, N::Float, 8, 0.0, false, false, 0},
      {"vlevel", S::Indexed, N::Float, 8, 0.0, false, false, 1},
  };
  return defs;
}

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
      {"digin", &EmuController::CmdDigIn},
      {"diginext", &EmuController::CmdDigInExt},
      {"digfkt", &EmuController::CmdDigFkt},
      {"edigfkt", &EmuController::CmdEDigFkt},
      {"anain", &EmuController::CmdAnaIn},
      {"anaout", &EmuController::CmdAnaOut},
      {"readsw", &EmuController::CmdReadSw},
      {"triga", &EmuController::CmdTrigA},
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
  return all;
}

EmuController::EmuController(EmuConfig config) : config_(std::move(config)) {
  axes_ = std::clamp(config_.axes, 1, 4);
  version_ = config_.version.empty() ? "Vers:VK" + std::to_string(axes_) + "-EMU 1.00" : config_.version;
  configMaxAxis_ = axes_;
  ResetParams();
  savedParams_ = params_;
}

void EmuController::ResetParams() {
  params_.clear();
  for (const auto& d : ParamDefs()) {
    std::size_t n = 1;
    switch (d.shape) {
      case Shape::Vector: n = 4; break;
      case Shape::AxisGroup: n = 4 * static_cast<std::size_t>(d.width); break;
      case Shape::Scalar: n = 1; break;
      case Shape::Indexed: n = static_cast<std::size_t>(d.width); break;
    }
    params_[d.kw] = Param{&d, std::vector<double>(n, d.init)};
  }
  // Travel limits: the whole range until a range measurement sets them.
  auto& lim = params_["lim"].values;
  for (int i = 0; i < 4; ++i) {
    lim[2 * i] = 0.0;
    lim[2 * i + 1] = config_.travel;
  }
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
    // Power-on state: the saved parameters, positions 0, nothing calibrated.
    *this = EmuController(keep);
    params_ = saved;
    savedParams_ = saved;
    digIn_ = digIn;
    eDigIn_ = eDigIn;
    anaIn_ = anaIn;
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
// Generic parameters

int EmuController::AxisOfLetter(std::string_view word, int& axis) const {
  if (word.size() != 1) return kErrParamCount;
  const auto idx = kAxisLetters.find(static_cast<char>(std::tolower(static_cast<unsigned char>(word[0]))));
  if (idx == std::string_view::npos) return kErrParamCount;
  if (static_cast<int>(idx) >= axes_) return kErrAxis;
  axis = static_cast<int>(idx);
  return 0;
}

int EmuController::StoreValue(const ParamDef& def, std::string_view word, double& target) const {
  if (def.num == Num::Float) {
    auto v = ParseDouble(word);
    if (!v) return kErrRange;
    target = *v;
    return 0;
  }
  auto v = ParseInt(word);
  if (!v) return kErrRange;
  if (def.num == Num::Bool && *v != 0 && *v != 1) return kErrRange;
  target = static_cast<double>(*v);
  return 0;
}

std::string EmuController::FormatParamValue(const ParamDef& def, double v) const {
  if (def.num == Num::Float) return FormatNumber(v);
  return std::to_string(static_cast<long long>(v));
}

int EmuController::HandleParam(Param& p, bool query, const Args& args, std::string& reply) {
  const ParamDef& def = *p.def;
  if (query && def.writeOnly) return kErrUnknown;
  if (!query && def.readOnly) return kErrUnknown;
  auto& values = p.values;
  auto join = [&](std::size_t from, std::size_t count) {
    std::string s;
    for (std::size_t i = 0; i < count; ++i) {
      if (i) s += ' ';
      s += FormatParamValue(def, values[from + i]);
    }
    return s;
  };

  switch (def.shape) {
    case Shape::Vector: {
      const bool axisForm = !args.empty() && args[0].size() == 1 &&
                            kAxisLetters.find(static_cast<char>(std::tolower(
                                static_cast<unsigned char>(args[0][0])))) != std::string_view::npos;
      if (query) {
        if (args.empty()) {
          reply = join(0, static_cast<std::size_t>(axes_));
          return 0;
        }
        int axis = 0;
        if (args.size() != 1) return kErrParamCount;
        if (int e = AxisOfLetter(args[0], axis)) return e;
        reply = join(static_cast<std::size_t>(axis), 1);
        return 0;
      }
      if (axisForm) {
        int axis = 0;
        if (args.size() != 2) return kErrParamCount;
        if (int e = AxisOfLetter(args[0], axis)) return e;
        return StoreValue(def, args[1], values[static_cast<std::size_t>(axis)]);
      }
      const std::size_t limit = def.allowFour ? 4 : static_cast<std::size_t>(axes_);
      if (args.empty() || args.size() > limit) return kErrParamCount;
      std::array<double, 4> next{};
      std::copy(values.begin(), values.begin() + 4, next.begin());
      for (std::size_t i = 0; i < args.size(); ++i) {
        if (int e = StoreValue(def, args[i], next[i])) return e;
      }
      std::copy(next.begin(), next.end(), values.begin());
      return 0;
    }
    case Shape::AxisGroup: {
      const auto w = static_cast<std::size_t>(def.width);
      if (args.empty()) return kErrParamCount;
      int axis = 0;
      if (int e = AxisOfLetter(args[0], axis)) return e;
      const std::size_t base = static_cast<std::size_t>(axis) * w;
      if (query) {
        if (args.size() != 1) return kErrParamCount;
        reply = join(base, w);
        return 0;
      }
      if (args.size() != 1 + w) return kErrParamCount;
      std::vector<double> next(values.begin() + static_cast<std::ptrdiff_t>(base),
                               values.begin() + static_cast<std::ptrdiff_t>(base + w));
      for (std::size_t i = 0; i < w; ++i) {
        if (int e = StoreValue(def, args[1 + i], next[i])) return e;
      }
      std::copy(next.begin(), next.end(), values.begin() + static_cast<std::ptrdiff_t>(base));
      return 0;
    }
    case Shape::Scalar: {
      if (query) {
        if (!args.empty()) return kErrParamCount;
        reply = join(0, 1);
        return 0;
      }
      if (args.size() != 1) return kErrParamCount;
      return StoreValue(def, args[0], values[0]);
    }
    case Shape::Indexed: {
      if (args.empty()) return kErrParamCount;
      auto idx = ParseInt(args[0]);
      if (!idx || *idx < def.first || *idx >= def.first + def.width) return kErrRange;
      const auto slot = static_cast<std::size_t>(*idx - def.first);
      if (query) {
        if (args.size() != 1) return kErrParamCount;
        reply = join(slot, 1);
        return 0;
      }
      if (args.size() != 2) return kErrParamCount;
      return StoreValue(def, args[1], values[slot]);
    }
  }
  return kErrUnknown;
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
