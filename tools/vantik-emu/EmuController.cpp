#include "EmuController.h"

#include "EmuText.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>

namespace ortax::emu {

namespace {

// Controller error numbers used here.
constexpr int kErrAxis = 1;
constexpr int kErrTooLong = 3;
constexpr int kErrUnknown = 4;
constexpr int kErrRange = 5;
constexpr int kErrParamCount = 6;
constexpr int kErrPrefix = 7;
constexpr int kErrNotConfigured = 10;
constexpr int kErrJoystick = 11;
constexpr int kErrAxisBusy = 17;
constexpr int kErrEmergencyStop = 27;
constexpr int kErrPowerOff = 29;
constexpr int kErrJoyWhileMoving = 31;
constexpr int kErrOutsideRange = 32;

constexpr std::string_view kAxisLetters = "xyza";

}  // namespace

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

void EmuController::SetDigitalInputs(std::uint16_t bits, bool extended) {
  (extended ? eDigIn_ : digIn_) = bits;
}

bool EmuController::SetAnalogInput(int channel, int value) {
  if (channel < 0 || channel >= static_cast<int>(anaIn_.size())) return false;
  anaIn_[static_cast<std::size_t>(channel)] = value;
  return true;
}

void EmuController::TakeSnapshot() {
  if (snapshots_.size() >= 1000) snapshots_.erase(snapshots_.begin());
  std::array<double, 4> p{};
  for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(i)] = PosNow(i);
  snapshots_.push_back(p);
}

// ---------------------------------------------------------------------------
// Framing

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

bool EmuController::TakeOsziRequest() {
  const bool r = osziRequest_;
  osziRequest_ = false;
  return r;
}

long long EmuController::RunTimeMs() const {
  return config_.runTimeMs + std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - created_).count();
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
// Motion

char EmuController::AxisLetter(int axis) const {
  if (axis >= axes_) return '-';
  const auto& a = axis_[static_cast<std::size_t>(axis)];
  if (a.fault) return a.fault;
  if (a.moving) return 'M';
  return a.ref;
}

std::string EmuController::StatusLine() const {
  std::string s;
  for (int i = 0; i < 4; ++i) s += AxisLetter(i);
  s += '.';
  return s;
}

void EmuController::EmitStatus(std::vector<std::string>& out) {
  out.push_back(StatusLine());
  for (auto& a : axis_) a.fault = 0;
}

// Where an axis is: on its way from start to target, in proportion to the
// time gone.
double EmuController::PosAt(const AxisState& a, Clock::time_point now) const {
  if (!a.moving) return a.pos;
  if (now >= a.endTime) return a.target;
  if (now <= a.startTime) return a.start;
  const double f = std::chrono::duration<double>(now - a.startTime).count() /
                   std::chrono::duration<double>(a.endTime - a.startTime).count();
  // On the way the controller counts in tenths of a thousandth.
  return std::round((a.start + (a.target - a.start) * f) * 1e4) / 1e4;
}

void EmuController::StartMotion(int axis, double target, Clock::duration d, AxisState::Run run,
                                Clock::time_point now) {
  auto& a = axis_[static_cast<std::size_t>(axis)];
  a.pos = PosAt(a, now);
  a.start = a.pos;
  a.target = target;
  a.moving = true;
  a.run = run;
  a.fault = 0;
  a.endFault = 0;
  a.limitHit = 0;
  a.startTime = now;
  a.endTime = now + d;
  if (run != AxisState::Run::Move && a.calFailArmed) {
    a.calFailArmed = false;
    a.endFault = 'E';
  }
  motionStatusPending_ = true;
}

bool EmuController::AnyCalibrating() const {
  for (int i = 0; i < axes_; ++i) {
    const auto& a = axis_[static_cast<std::size_t>(i)];
    if (a.moving && a.run != AxisState::Run::Move) return true;
  }
  return false;
}

double EmuController::EffectiveSpeed() {
  double v = config_.speed;
  if (params_["pot"].values[0] != 0.0) v = v * poti_ / 100.0;
  return v;
}

// A motion has reached its end (or was stopped there): the axis takes its
// final position and the state the motion leaves behind.
void EmuController::EndMotion(AxisState& a, std::size_t i) {
  a.pos = a.encoder = a.target;
  a.moving = false;
  auto& lim = params_["lim"].values;
  const bool setLimit = params_["nosetlimit"].values[i] == 0.0;
  if (a.run != AxisState::Run::Move) calStatusPending_ = true;
  if (a.endFault == 'S') {
    a.fault = 'S';
    error_ = 12;
    Fail(12, static_cast<int>(i));
  } else if (a.endFault == 'E') {
    a.fault = 'E';
    error_ = 14;
    Fail(14, static_cast<int>(i));
    if (a.run == AxisState::Run::Cal) a.calibrated = false;
    else a.measured = false;
  } else if (a.run == AxisState::Run::Cal) {
    a.calibrated = true;
    a.ref = 'A';
    if (setLimit) lim[2 * i] = 0.0;
  } else if (a.run == AxisState::Run::Rm) {
    a.measured = true;
    a.ref = 'D';
    if (setLimit) {
      lim[2 * i] = 0.0;
      lim[2 * i + 1] = config_.travel;
    }
  }
  a.endFault = 0;
  a.run = AxisState::Run::Move;
}

void EmuController::Advance(Clock::time_point now, std::vector<std::string>& out) {
  bool ended = false;
  bool anyMoving = false;
  for (std::size_t i = 0; i < 4; ++i) {
    auto& a = axis_[i];
    if (!a.moving) continue;
    if (a.endTime <= now) {
      EndMotion(a, i);
      ended = true;
    } else {
      anyMoving = true;
    }
  }
  if ((ended || motionStatusPending_) && !anyMoving) {
    motionStatusPending_ = false;
    if (uReplyPending_) {
      uReplyPending_ = false;
      EmitStatus(out);
    } else if (!config_.uProtocol && (autostatus_ != 0 || calStatusPending_ || config_.statusAlways)) {
      EmitStatus(out);
    }
    calStatusPending_ = false;
  }
}

void EmuController::FinishMotion(std::vector<std::string>& out, bool forceStatus) {
  if (forceStatus) motionStatusPending_ = true;
  Advance(Clock::now(), out);
}

std::optional<Clock::time_point> EmuController::NextEvent() const {
  std::optional<Clock::time_point> next;
  for (const auto& a : axis_) {
    if (a.moving && (!next || a.endTime < *next)) next = a.endTime;
  }
  return next;
}

bool EmuController::ArmLimitFault(int axis) {
  if (axis < 0 || axis >= axes_) return false;
  axis_[static_cast<std::size_t>(axis)].limitArmed = true;
  return true;
}

bool EmuController::ArmCalibrationFault(int axis) {
  if (axis < 0 || axis >= axes_) return false;
  axis_[static_cast<std::size_t>(axis)].calFailArmed = true;
  return true;
}

bool EmuController::SetAxisStateOverride(int axis, int state) {
  if (axis < 0 || axis >= axes_ || state < -1 || state > 16) return false;
  axis_[static_cast<std::size_t>(axis)].stateOverride = state;
  return true;
}

void EmuController::SetRunTime(long long ms) {
  config_.runTimeMs = ms;
  created_ = Clock::now();
}

void EmuController::SetSecurity(int status, int error) {
  params_["securitystatus"].values[0] = status;
  params_["securityerror"].values[0] = error;
}

// "!moa v1 .. vn" / "!moa l v", and the same for "!mor". The axes named
// travel together: the move lasts its longest distance divided by the
// speed. A move is refused, with the axis letter in the status line and
// the error number, when the joystick is on ("J", 11), the emergency stop
// is pressed ("F", 27), the power stage is off ("F", 29), a calibration
// runs ("F", 17) or the target lies outside the travel limits of an axis
// whose limit control is on ("F", 32). Relative targets count from where
// the axis is now.
int EmuController::CmdMove(bool relative, const Args& args, std::vector<std::string>& out) {
  std::array<std::optional<double>, 4> targets{};
  if (!args.empty() && args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    auto v = ParseDouble(args[1]);
    if (!v) return kErrRange;
    targets[static_cast<std::size_t>(axis)] = *v;
  } else {
    if (args.empty() || args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
    for (std::size_t i = 0; i < args.size(); ++i) {
      auto v = ParseDouble(args[i]);
      if (!v) return kErrRange;
      targets[i] = *v;
    }
  }
  const auto now = Clock::now();
  const auto& lim = params_["lim"].values;
  const auto& limctr = params_["limctr"].values;
  const auto& active = params_["axis"].values;
  const bool calibrating = AnyCalibrating();
  int err = 0;
  std::array<std::optional<double>, 4> abs{};
  double longest = 0.0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!targets[i] || active[i] == 0.0) continue;
    const double from = PosAt(axis_[i], now);
    const double t = relative ? from + *targets[i] : *targets[i];
    if (!std::isfinite(t)) return kErrRange;
    char refused = 0;
    if (joystick_ != 0 || joyManual_) {
      refused = 'J';
      err = kErrJoystick;
    } else if (estop_) {
      refused = 'F';
      err = kErrEmergencyStop;
    } else if (calibrating) {
      refused = 'F';
      err = kErrAxisBusy;
    } else if (axis_[i].pa != 1) {
      refused = 'F';
      err = kErrPowerOff;
    } else if (limctr[i] != 0.0 && (t < lim[2 * i] || t > lim[2 * i + 1])) {
      refused = 'F';
      err = kErrOutsideRange;
    }
    if (refused) axis_[i].fault = refused;
    abs[i] = t;
    longest = std::max(longest, std::fabs(t - from));
  }
  if (err == 0) {
    const double speed = EffectiveSpeed();
    const double seconds = speed > 0.0 ? longest / speed : 0.0;
    const auto d = std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    for (std::size_t i = 0; i < 4; ++i) {
      if (!abs[i]) continue;
      auto& a = axis_[i];
      const bool hitsLimit = a.limitArmed && *abs[i] != PosAt(a, now);
      if (*abs[i] == PosAt(a, now) && !a.moving) {
        a.fault = 0;  // already there: the axis does not move
        continue;
      }
      if (!hitsLimit) {
        StartMotion(static_cast<int>(i), *abs[i], d, AxisState::Run::Move, now);
        continue;
      }
      // The axis runs onto a limit switch halfway and stops there.
      const double from = PosAt(a, now);
      StartMotion(static_cast<int>(i), from + (*abs[i] - from) / 2.0, d / 2, AxisState::Run::Move, now);
      a.limitArmed = false;
      a.endFault = 'S';
      a.limitHit = *abs[i] < from ? 'l' : 'u';
    }
  } else {
    error_ = err;
  }
  FinishMotion(out, true);
  return 0;
}

int EmuController::CmdMoa(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdMove(false, a, out);
}

int EmuController::CmdMor(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdMove(true, a, out);
}

int EmuController::CmdPos(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (args.empty()) {
      for (int i = 0; i < axes_; ++i) {
        if (i) r += ' ';
        r += FormatNumber(PosNow(i));
      }
      return 0;
    }
    int axis = 0;
    if (args.size() != 1) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    r = FormatNumber(PosNow(axis));
    return 0;
  }
  if (!args.empty() && args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    auto v = ParseDouble(args[1]);
    if (!v) return kErrRange;
    axis_[static_cast<std::size_t>(axis)].pos = *v;
    return 0;
  }
  if (args.empty() || args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
  std::array<double, 4> next{};
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = ParseDouble(args[i]);
    if (!v) return kErrRange;
    next[i] = *v;
  }
  for (std::size_t i = 0; i < args.size(); ++i) axis_[i].pos = next[i];
  return 0;
}

int EmuController::CmdClearPos(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  axis_[static_cast<std::size_t>(axis)].pos = 0.0;
  return 0;
}

int EmuController::CmdHwCount(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q || !args.empty()) return q ? kErrParamCount : kErrUnknown;
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    const auto& a = axis_[static_cast<std::size_t>(i)];
    r += FormatNumber(a.moving ? PosNow(i) : a.encoder);
  }
  return 0;
}

int EmuController::CmdClearHwCount(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  axis_[static_cast<std::size_t>(axis)].encoder = 0.0;
  return 0;
}

int EmuController::CmdAutoStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(autostatus_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 3) return kErrRange;
  autostatus_ = static_cast<int>(*v);
  return 0;
}

// "!cal" / "!rm" (all active axes) and "!cal l" / "!rm l" (one axis). The
// axes run to their zero switch (calibration, position 0 there) or to their
// end switch (range measurement, position = travel range) within the
// calibration time, then the controller sends a status line in which the
// axes done carry "A" (calibrated) or "D" (range measured), whatever the
// autostatus mode. Unless "!nosetlimit" is set for an axis, its travel
// limits become 0 .. travel range. Refused like moves (see CmdMove).
int EmuController::CmdCalibration(bool measure, const Args& args, std::vector<std::string>& out) {
  std::array<bool, 4> sel{};
  const auto& active = params_["axis"].values;
  if (args.empty()) {
    for (int i = 0; i < axes_; ++i) sel[static_cast<std::size_t>(i)] = active[static_cast<std::size_t>(i)] != 0.0;
  } else {
    int axis = 0;
    if (args.size() != 1) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    sel[static_cast<std::size_t>(axis)] = true;
  }
  const auto now = Clock::now();
  const bool busy = AnyCalibrating();
  int err = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    if (!sel[i]) continue;
    char refused = 0;
    if (joystick_ != 0 || joyManual_) {
      refused = 'J';
      err = kErrJoystick;
    } else if (estop_) {
      refused = 'F';
      err = kErrEmergencyStop;
    } else if (busy || axis_[i].moving) {
      refused = 'F';
      err = kErrAxisBusy;
    } else if (axis_[i].pa != 1) {
      refused = 'F';
      err = kErrPowerOff;
    }
    if (refused) axis_[i].fault = refused;
  }
  if (err != 0) {
    error_ = err;
    EmitStatus(out);
    return 0;
  }
  const auto d = std::chrono::milliseconds(std::max(0, config_.calTimeMs));
  for (std::size_t i = 0; i < 4; ++i) {
    if (!sel[i]) continue;
    StartMotion(static_cast<int>(i), measure ? config_.travel : 0.0, d,
                measure ? AxisState::Run::Rm : AxisState::Run::Cal, now);
  }
  calStatusPending_ = true;
  FinishMotion(out, true);
  return 0;
}

int EmuController::CmdCal(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdCalibration(false, a, out);
}

int EmuController::CmdRm(bool q, const Args& a, std::string&, std::vector<std::string>& out) {
  return q ? kErrUnknown : CmdCalibration(true, a, out);
}

int EmuController::CmdStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = estop_ ? "ERR 27" : "OK";
  return 0;
}

int EmuController::CmdStatusAxis(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = StatusLine();
  return 0;
}

// Four groups of four characters: calibrated ("A"), range measured ("D"),
// lower and upper limit switch ("1" pressed, "0" free); "-" for missing axes.
int EmuController::CmdStatusLimit(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  std::string cal, rm, lo, hi;
  for (int i = 0; i < 4; ++i) {
    const bool present = i < axes_;
    const auto& a = axis_[static_cast<std::size_t>(i)];
    cal += !present ? '-' : a.calibrated ? 'A' : '-';
    rm += !present ? '-' : a.measured ? 'D' : '-';
    const char hit = a.moving ? 0 : a.limitHit;
    lo += !present ? '-' : hit == 'l' ? '1' : '0';
    hi += !present ? '-' : hit == 'u' ? '1' : '0';
  }
  r = cal + rm + lo + hi;
  return 0;
}

// "?joy" answers the mode, or "M" while the joystick was switched on at the
// controller itself. "!joy n" (n > 0) is refused with error 31 while an
// axis moves.
int EmuController::CmdJoy(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = joyManual_ ? "M" : std::to_string(joystick_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 9) return kErrRange;
  if (*v != 0) {
    for (int i = 0; i < axes_; ++i) {
      if (axis_[static_cast<std::size_t>(i)].moving) return kErrJoyWhileMoving;
    }
  }
  joystick_ = static_cast<int>(*v);
  // Switching the joystick off ends its motion: status line.
  if (joystick_ == 0 && autostatus_ != 0) EmitStatus(out);
  return 0;
}

int EmuController::CmdHw(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(handwheel_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 9) return kErrRange;
  handwheel_ = static_cast<int>(*v);
  if (handwheel_ == 0 && autostatus_ != 0) EmitStatus(out);
  return 0;
}

// Input-triggered move: the emulated input fires at once.
int EmuController::CmdItm(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(itm_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 0 || *v > 99) return kErrRange;
  itm_ = static_cast<int>(*v);
  if (itm_ != 0) FinishMotion(out, true);
  return 0;
}

// Stored move sequences: none are stored, the sequence ends at once.
int EmuController::CmdMss(bool q, const Args& args, std::string&, std::vector<std::string>& out) {
  if (q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  if (!ParseInt(args[0])) return kErrRange;
  FinishMotion(out, true);
  return 0;
}

// Speeds of the digital joystick. The single value form "!speed 0" stops it
// and is answered with a status line while autostatus is on.
int EmuController::CmdSpeed(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (int e = HandleParam(params_["speed"], q, args, r)) return e;
  if (!q && args.size() == 1 && ParseDouble(args[0]) == 0.0 && autostatus_ != 0) EmitStatus(out);
  return 0;
}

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

// ---------------------------------------------------------------------------
// Inputs and outputs

int EmuController::DigOut(std::uint16_t& bits, bool q, const Args& args, std::string& r) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = BitsText(bits);
    return 0;
  }
  if (args.size() == 1) {
    auto b = ParseBits(args[0]);
    if (!b) return kErrRange;
    bits = *b;
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  auto on = ParseInt(args[1]);
  if (!idx || *idx < 0 || *idx > 15 || !on || (*on != 0 && *on != 1)) return kErrRange;
  const auto mask = static_cast<std::uint16_t>(1u << *idx);
  bits = static_cast<std::uint16_t>(*on ? (bits | mask) : (bits & ~mask));
  return 0;
}

int EmuController::CmdDigOut(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigOut(digOut_, q, a, r);
}

int EmuController::CmdEDigOut(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigOut(eDigOut_, q, a, r);
}

int EmuController::CmdDigIn(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = BitsText(digIn_);
  return 0;
}

int EmuController::CmdDigInExt(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = BitsText(eDigIn_);
  return 0;
}

// "!digfkt n f [...]": the function of a digital input or output; kept as
// given. "?digfkt n" answers it.
int EmuController::DigFkt(std::array<std::string, 16>& fkt, bool q, const Args& args, std::string& r) {
  if (args.empty()) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  if (!idx || *idx < 0 || *idx > 15) return kErrRange;
  auto& slot = fkt[static_cast<std::size_t>(*idx)];
  if (q) {
    if (args.size() != 1) return kErrParamCount;
    r = slot.empty() ? "0" : slot;
    return 0;
  }
  if (args.size() < 2 || args.size() > 4) return kErrParamCount;
  auto mode = ParseInt(args[1]);
  if (!mode || *mode < 0 || *mode > 3) return kErrRange;
  std::string text;
  for (std::size_t i = 1; i < args.size(); ++i) {
    if (i > 1) text += ' ';
    text += args[i];
  }
  slot = text;
  return 0;
}

int EmuController::CmdDigFkt(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigFkt(digFkt_, q, a, r);
}

int EmuController::CmdEDigFkt(bool q, const Args& a, std::string& r, std::vector<std::string>&) {
  return DigFkt(eDigFkt_, q, a, r);
}

// "?anain c n" / "!anaout c n v".
int EmuController::CmdAnaIn(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() != 2 || ToLower(args[0]) != "c") return kErrParamCount;
  auto ch = ParseInt(args[1]);
  if (!ch || *ch < 0 || *ch >= static_cast<long long>(anaIn_.size())) return kErrRange;
  r = std::to_string(anaIn_[static_cast<std::size_t>(*ch)]);
  return 0;
}

int EmuController::CmdAnaOut(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (args.empty() || ToLower(args[0]) != "c") return kErrParamCount;
  if (q) {
    if (args.size() != 2) return kErrParamCount;
    auto ch = ParseInt(args[1]);
    if (!ch || *ch < 0 || *ch >= static_cast<long long>(anaOut_.size())) return kErrRange;
    r = std::to_string(anaOut_[static_cast<std::size_t>(*ch)]);
    return 0;
  }
  if (args.size() != 3) return kErrParamCount;
  auto ch = ParseInt(args[1]);
  auto v = ParseInt(args[2]);
  if (!ch || *ch < 0 || *ch >= static_cast<long long>(anaOut_.size()) || !v || *v < 0 || *v > 100)
    return kErrRange;
  anaOut_[static_cast<std::size_t>(*ch)] = static_cast<int>(*v);
  return 0;
}

// Limit switches: three characters per axis (lower, reference, upper).
int EmuController::CmdReadSw(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = std::string(static_cast<std::size_t>(axes_) * 3, '0');
  return 0;
}

// ---------------------------------------------------------------------------
// Trigger, snapshot, oscilloscope

int EmuController::CmdTrigA(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::string(1, kAxisLetters[static_cast<std::size_t>(trigAxis_ - 1)]);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  trigAxis_ = axis + 1;
  return 0;
}

int EmuController::CmdSnsP(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  std::array<double, 4> p{};
  if (!snapshots_.empty()) p = snapshots_.back();
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    r += FormatNumber(p[static_cast<std::size_t>(i)]);
  }
  return 0;
}

int EmuController::CmdSnsA(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  auto idx = ParseInt(args[0]);
  if (!idx || *idx < 0 || *idx >= static_cast<long long>(snapshots_.size())) return kErrRange;
  const auto& p = snapshots_[static_cast<std::size_t>(*idx)];
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    r += FormatNumber(p[static_cast<std::size_t>(i)]);
  }
  return 0;
}

int EmuController::CmdSnsC(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = std::to_string(snapshots_.size());
  return 0;
}

int EmuController::CmdOsziTrigMode(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(osziTrigMode_) + " " + std::to_string(osziTrigSource_);
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  auto m = ParseInt(args[0]);
  auto s = ParseInt(args[1]);
  if (!m || !s || *m < 0 || *m > 255 || *s < 0 || *s > 255) return kErrRange;
  osziTrigMode_ = static_cast<int>(*m);
  osziTrigSource_ = static_cast<int>(*s);
  return 0;
}

// "!oszichansigsel ch signal axis" with channel 0..3; "?oszichansigsel"
// answers "signal[axis]" for every channel.
int EmuController::CmdOsziChanSigSel(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    for (std::size_t c = 0; c < 4; ++c) {
      if (c) r += ' ';
      r += std::to_string(osziSignal_[c]) + "[" + kAxisLetters[static_cast<std::size_t>(osziAxis_[c] - 1)] + "]";
    }
    return 0;
  }
  if (args.size() != 3) return kErrParamCount;
  auto ch = ParseInt(args[0]);
  auto sig = ParseInt(args[1]);
  if (!ch || *ch < 0 || *ch > 3 || !sig || *sig < 0 || *sig > 999) return kErrRange;
  const auto ax = kAxisLetters.find(ToLower(args[2]));
  if (args[2].size() != 1 || ax == std::string_view::npos) return kErrRange;
  osziSignal_[static_cast<std::size_t>(*ch)] = static_cast<int>(*sig);
  osziAxis_[static_cast<std::size_t>(*ch)] = static_cast<int>(ax) + 1;
  return 0;
}

int EmuController::CmdOsziChanScale(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  auto ch = ParseInt(args[0]);
  if (!ch || *ch < 0 || *ch > 3) return kErrRange;
  r = "$3FF0000000000000";  // 1.0
  return 0;
}

int EmuController::CmdOsziChanUnit(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  auto ch = ParseInt(args[0]);
  if (!ch || *ch < 0 || *ch > 3) return kErrRange;
  r = "um";
  return 0;
}

// Trigger level: a decimal integer or "$" with 16 hexadecimal digits (the
// bits of a 64-bit value); answered in the form it was last set in.
int EmuController::CmdOsziTrigLevel(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = osziTrigLevel_;
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  std::string_view v = args[0];
  if (!v.empty() && v.front() == '$') {
    if (!ParseHex64(v.substr(1))) return kErrRange;
    osziTrigLevel_ = ToUpper(v);
    return 0;
  }
  auto n = ParseInt(v);
  if (!n) return kErrRange;
  osziTrigLevel_ = std::to_string(*n);
  return 0;
}

int EmuController::CmdOsziRecord(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  osziRecording_ = true;
  osziRequest_ = true;
  r = "1";
  return 0;
}

int EmuController::CmdOsziReset(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  osziRecording_ = false;
  return 0;
}

int EmuController::CmdOsziSampleRate(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = "10000";
  return 0;
}

// ---------------------------------------------------------------------------
// TVR outputs (pulse-train follower): positions only, moves end at once.

int EmuController::TvroMove(bool relative, const Args& args) {
  if (!args.empty() && args[0].size() == 1 && std::isalpha(static_cast<unsigned char>(args[0][0]))) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    auto v = ParseDouble(args[1]);
    if (!v) return kErrRange;
    auto& p = tvroPos_[static_cast<std::size_t>(axis)];
    p = relative ? p + *v : *v;
    return 0;
  }
  if (args.empty() || args.size() > 4) return kErrParamCount;
  std::array<double, 4> next = tvroPos_;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = ParseDouble(args[i]);
    if (!v) return kErrRange;
    next[i] = relative ? next[i] + *v : *v;
  }
  tvroPos_ = next;
  return 0;
}

int EmuController::CmdTvroMoa(bool q, const Args& a, std::string&, std::vector<std::string>&) {
  return q ? kErrUnknown : TvroMove(false, a);
}

int EmuController::CmdTvroMor(bool q, const Args& a, std::string&, std::vector<std::string>&) {
  return q ? kErrUnknown : TvroMove(true, a);
}

int EmuController::CmdTvroPos(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    for (std::size_t i = 0; i < 4; ++i) {
      if (i) r += ' ';
      r += FormatNumber(tvroPos_[i]);
    }
    return 0;
  }
  if (args.empty() || args.size() > 4) return kErrParamCount;
  std::array<double, 4> next = tvroPos_;
  for (std::size_t i = 0; i < args.size(); ++i) {
    auto v = ParseDouble(args[i]);
    if (!v) return kErrRange;
    next[i] = *v;
  }
  tvroPos_ = next;
  return 0;
}

int EmuController::CmdTvroStatus(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = "@@@@.";
  return 0;
}

// Position source: one switch for all axes, or one flag per axis.
int EmuController::CmdEncPos(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = encPos_ ? "1" : "0";
    return 0;
  }
  if (args.empty() || args.size() > 4) return kErrParamCount;
  bool any = false;
  for (auto w : args) {
    auto v = ParseInt(w);
    if (!v || (*v != 0 && *v != 1)) return kErrRange;
    any = any || *v == 1;
  }
  encPos_ = any;
  return 0;
}

}  // namespace ortax::emu

namespace ortax::emu {

// ---------------------------------------------------------------------------
// Axis states, power stages and confirmations of the current generation

// The state of an axis as "?sysstat" reports it: a fixed state from the
// control line "axisstate", else 15 (changing) while its power stage
// switches or it commutates, 1 when not configured, 9 while it calibrates,
// 5 (ready for power) while its stage is off, 8 with the joystick on, and 6
// (position control) otherwise.
int EmuController::SysStat(int axis, Clock::time_point now) const {
  const auto& a = axis_[static_cast<std::size_t>(axis)];
  if (a.stateOverride >= 0) return a.stateOverride;
  if (now < a.settledAt) return 15;
  if (!a.configured) return 1;
  if (a.moving && a.run != AxisState::Run::Move) return 9;
  if (a.pa != 1) return 5;
  if (joystick_ != 0 || joyManual_) return 8;
  return 6;
}

// "?kw" answers one value per axis, "?kw l" the value of one axis; numbers
// as arguments ("?validpar 1 1") count as the all-axes form.
int EmuController::PerAxisReply(const Args& args, std::string& r,
                                int (EmuController::*value)(int, Clock::time_point) const) {
  const auto now = Clock::now();
  if (args.size() == 1 && !ParseInt(args[0])) {
    int axis = 0;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    r = std::to_string((this->*value)(axis, now));
    return 0;
  }
  for (const auto& w : args) {
    if (!ParseInt(w)) return kErrParamCount;
  }
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    r += std::to_string((this->*value)(i, now));
  }
  return 0;
}

int EmuController::CmdSysStat(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() > 1) return kErrParamCount;
  return PerAxisReply(args, r, &EmuController::SysStat);
}

// Power stages, one per axis: "!pa l v", "!pa v" (every axis) or
// "!pa v1 .. vn" (fewer values than axes leave the others alone) with 1 on,
// 0 off, 2 soft off; "?pa" answers one value per axis, "?pa l" one. A stage
// that changes passes through state 15 for the settle time.
int EmuController::CmdPa(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (args.size() > 1) return kErrParamCount;
    return PerAxisReply(args, r, &EmuController::PaValue);
  }
  std::array<std::optional<int>, 4> next{};
  auto value = [](std::string_view w) -> std::optional<int> {
    auto v = ParseInt(w);
    if (!v || *v < 0 || *v > 2) return std::nullopt;
    return static_cast<int>(*v);
  };
  if (!args.empty() && !ParseInt(args[0])) {
    int axis = 0;
    if (args.size() != 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    next[static_cast<std::size_t>(axis)] = value(args[1]);
    if (!next[static_cast<std::size_t>(axis)]) return kErrRange;
  } else {
    if (args.empty() || args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
    for (std::size_t i = 0; i < args.size(); ++i) {
      next[i] = value(args[i]);
      if (!next[i]) return kErrRange;
    }
    // One value alone ("!pa b", the switch form) is for every axis.
    if (args.size() == 1) {
      for (std::size_t i = 1; i < static_cast<std::size_t>(axes_); ++i) next[i] = next[0];
    }
  }
  const auto now = Clock::now();
  for (std::size_t i = 0; i < 4; ++i) {
    if (!next[i] || *next[i] == axis_[i].pa) continue;
    axis_[i].pa = *next[i];
    axis_[i].settledAt = now + std::chrono::milliseconds(config_.settleMs);
  }
  return 0;
}

// "!standby 1" switches every power stage off, "!standby 0" on.
int EmuController::CmdStandby(bool q, const Args& args, std::string& r, std::vector<std::string>& out) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    bool allOff = true;
    for (int i = 0; i < axes_; ++i) allOff = allOff && axis_[static_cast<std::size_t>(i)].pa != 1;
    r = allOff ? "1" : "0";
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || (*v != 0 && *v != 1)) return kErrRange;
  Args all(static_cast<std::size_t>(axes_), *v == 1 ? "0" : "1");
  return CmdPa(false, all, r, out);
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

// "!validconfig" takes the configuration over; "?validconfig" answers "0"
// until that is done (the confirmation time), then "1".
int EmuController::CmdValidConfig(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!args.empty()) return kErrParamCount;
  const auto now = Clock::now();
  if (q) {
    r = now >= validConfigAt_ ? "1" : "0";
    return 0;
  }
  validConfigAt_ = now + std::chrono::milliseconds(config_.validDelayMs);
  return 0;
}

// "!validpar l [v]" takes the parameters of one axis over, "!validpar" (or
// "!validpar 1 1 ..", one flag per axis) those of all (flagged) axes;
// "?validpar l" answers "0" until done, then "1"; "?validpar" one flag per
// axis.
int EmuController::CmdValidPar(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) return PerAxisReply(args, r, &EmuController::ValidParValue);
  const auto at = Clock::now() + std::chrono::milliseconds(config_.validDelayMs);
  if (!args.empty() && !ParseInt(args[0])) {
    int axis = 0;
    if (args.size() > 2) return kErrParamCount;
    if (int e = AxisOfLetter(args[0], axis)) return e;
    if (args.size() == 2 && !ParseInt(args[1])) return kErrRange;
    axis_[static_cast<std::size_t>(axis)].validAt = at;
    return 0;
  }
  if (args.size() > static_cast<std::size_t>(axes_)) return kErrParamCount;
  for (std::size_t i = 0; i < static_cast<std::size_t>(axes_); ++i) {
    const bool flagged = i >= args.size() || ParseInt(args[i]) != 0;
    if (i < args.size() && !ParseInt(args[i])) return kErrRange;
    if (flagged) axis_[i].validAt = at;
  }
  return 0;
}

// "!configurated l b" / "?configurated l": whether the axis is configured.
int EmuController::CmdConfigurated(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (args.empty()) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  auto& a = axis_[static_cast<std::size_t>(axis)];
  if (q) {
    if (args.size() != 1) return kErrParamCount;
    r = a.configured ? "1" : "0";
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  auto v = ParseInt(args[1]);
  if (!v || (*v != 0 && *v != 1)) return kErrRange;
  a.configured = *v == 1;
  return 0;
}

// The number of configured axes, 1 up to the axes the controller has.
int EmuController::CmdConfigMaxAxis(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::to_string(configMaxAxis_);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto v = ParseInt(args[0]);
  if (!v || *v < 1 || *v > axes_) return kErrRange;
  configMaxAxis_ = static_cast<int>(*v);
  return 0;
}

// "!autokomm l" commutates the axis (state 15 for the settle time);
// "?autokomm l" answers "1" once it is done.
int EmuController::CmdAutoKomm(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (args.size() != 1) return kErrParamCount;
  int axis = 0;
  if (int e = AxisOfLetter(args[0], axis)) return e;
  auto& a = axis_[static_cast<std::size_t>(axis)];
  const auto now = Clock::now();
  if (q) {
    r = now >= a.settledAt ? "1" : "0";
    return 0;
  }
  a.settledAt = now + std::chrono::milliseconds(config_.settleMs);
  return 0;
}

// "!quit" acknowledges the error states 10 to 12 of the axes.
int EmuController::CmdQuit(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  for (auto& a : axis_) {
    if (a.stateOverride >= 10 && a.stateOverride <= 12) a.stateOverride = -1;
  }
  return 0;
}

}  // namespace ortax::emu
