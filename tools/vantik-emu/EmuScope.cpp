// The emulated controller's trigger, position snapshots and oscilloscope
// settings. The recordings themselves are sent by the front ends.
#include "EmuController.h"

#include "EmuCodes.h"
#include "EmuText.h"
#include "OsziSignal.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace ortax::emu {

// ---------------------------------------------------------------------------
// Trigger and snapshots

// "?triga" / "!triga l": the axis of the trigger, "triga_two" that of the
// second trigger.
int EmuController::TrigAxis(int& axis, bool q, const Args& args, std::string& r) {
  // The axis is kept counted from 1 and answered as the letter at position axis - 1. The stored
  // value is 1 when the letter found is the first in kAxisLetters.
  if (q) {
    if (!args.empty()) return kErrParamCount;
    r = std::string(1, kAxisLetters[static_cast<std::size_t>(axis - 1)]);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  int index = 0;
  // The letter must name one of the first axes_ axes; on error the stored trigger axis is
  // unchanged.
  if (int e = AxisOfLetter(args[0], index)) return e;
  axis = index + 1;
  return 0;
}

// Both trigger commands share TrigAxis and differ only in which member they pass by reference.
int EmuController::CmdTrigA(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  return TrigAxis(trigAxis_, q, args, r);
}

int EmuController::CmdTrigATwo(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  return TrigAxis(trigAxisTwo_, q, args, r);
}

// Records the current position of all four axes, whatever the axis count. At most 1000 snapshots
// are kept.
void EmuController::TakeSnapshot() {
  // When full, the oldest snapshot is removed first, so each older snapshot's "?snsa" number drops
  // by one.
  if (snapshots_.size() >= 1000) snapshots_.erase(snapshots_.begin());
  std::array<double, 4> p{};
  for (int i = 0; i < 4; ++i) p[static_cast<std::size_t>(i)] = PosNow(i);
  snapshots_.push_back(p);
}

// Answers the newest snapshot, or zeros when none has been taken, with one value per configured
// axis.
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
  // Numbered from 1, as the program reads them ("?snsa 1" .. "?snsa n").
  auto idx = ParseInt(args[0]);
  // Any index from 1 to the snapshot count is accepted; with no snapshots, every index gives
  // kErrRange.
  if (!idx || *idx < 1 || *idx > static_cast<long long>(snapshots_.size())) return kErrRange;
  const auto& p = snapshots_[static_cast<std::size_t>(*idx - 1)];
  for (int i = 0; i < axes_; ++i) {
    if (i) r += ' ';
    r += FormatNumber(p[static_cast<std::size_t>(i)]);
  }
  return 0;
}

int EmuController::CmdSnsC(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  // This count is also the highest index "?snsa" accepts.
  r = std::to_string(snapshots_.size());
  return 0;
}

// ---------------------------------------------------------------------------
// Oscilloscope

int EmuController::CmdOsziTrigMode(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    // Answered as "mode source", the same order the set form takes.
    r = std::to_string(osziTrigMode_) + " " + std::to_string(osziTrigSource_);
    return 0;
  }
  if (args.size() != 2) return kErrParamCount;
  auto m = ParseInt(args[0]);
  auto s = ParseInt(args[1]);
  // Each number must be 0 to 255; if either fails, neither is changed.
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
      // The axis is stored counted from 1, so osziAxis_ 1 prints the first letter of kAxisLetters.
      r += std::to_string(osziSignal_[c]) + "[" + kAxisLetters[static_cast<std::size_t>(osziAxis_[c] - 1)] + "]";
    }
    return 0;
  }
  if (args.size() != 3) return kErrParamCount;
  auto ch = ParseInt(args[0]);
  auto sig = ParseInt(args[1]);
  if (!ch || *ch < 0 || *ch > 3 || !sig || *sig < 0 || *sig > 999) return kErrRange;
  // The search uses the whole argument, so the size check is what limits it to a single letter.
  // Channel and signal are stored only after both checks pass.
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
  // The channel number is only checked against 0 to 3; the reply is the same for each channel.
  if (!ch || *ch < 0 || *ch > 3) return kErrRange;
  r = "$3FF0000000000000";  // 1.0
  return 0;
}

int EmuController::CmdOsziChanUnit(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.size() != 1) return kErrParamCount;
  auto ch = ParseInt(args[0]);
  if (!ch || *ch < 0 || *ch > 3) return kErrRange;
  const int sig = osziSignal_[static_cast<std::size_t>(*ch)];
  // A signal number outside the signal table gives an empty unit rather than an error.
  r = sig >= 0 && sig <= kOsziHighestSignal ? std::string(kOsziSignals[static_cast<std::size_t>(sig)].unit) : "";
  return 0;
}

// Trigger level: a decimal integer or "$" with 16 hexadecimal digits (the
// bits of a 64-bit value); answered in the form it was last set in.
int EmuController::CmdOsziTrigLevel(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (q) {
    if (!args.empty()) return kErrParamCount;
    // Answered as the stored text, so a level set in hexadecimal comes back in hexadecimal.
    r = osziTrigLevel_;
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  std::string_view v = args[0];
  if (!v.empty() && v.front() == '$') {
    if (!ParseHex64(v.substr(1))) return kErrRange;
    // The digits are only validated here and stored upper-cased; OsziTrigLevel decodes them when a
    // recording is made.
    osziTrigLevel_ = ToUpper(v);
    return 0;
  }
  auto n = ParseInt(v);
  if (!n) return kErrRange;
  // A decimal level is stored as the text of the parsed number, not the argument as typed.
  osziTrigLevel_ = std::to_string(*n);
  return 0;
}

int EmuController::CmdOsziRecord(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  // Starts a recording and leaves a request that the front ends collect through TakeOsziRequest.
  osziRecording_ = true;
  osziRequest_ = true;
  r = "1";
  return 0;
}

bool EmuController::TakeOsziRequest() {
  // True at most once per request. The flag is cleared even while muted, so a request made while
  // muted is dropped rather than delivered later.
  const bool r = osziRequest_ && !osziMute_;
  osziRequest_ = false;
  return r;
}

int EmuController::CmdOsziReset(bool q, const Args& args, std::string&, std::vector<std::string>&) {
  if (q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  // Only clears the recording flag; a request not yet taken stays pending.
  osziRecording_ = false;
  return 0;
}

int EmuController::CmdOsziSampleRate(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (!args.empty()) return kErrParamCount;
  r = std::string(kOsziSampleTimeText);
  return 0;
}

// "?oszisiginfo": the highest signal index; "?oszisiginfo j": the signal's
// number, name and unit, separated by TAB.
int EmuController::CmdOsziSigInfo(bool q, const Args& args, std::string& r, std::vector<std::string>&) {
  if (!q) return kErrUnknown;
  if (args.empty()) {
    r = std::to_string(kOsziHighestSignal);
    return 0;
  }
  if (args.size() != 1) return kErrParamCount;
  auto j = ParseInt(args[0]);
  if (!j || *j < 0 || *j > kOsziHighestSignal) return kErrRange;
  const auto& info = kOsziSignals[static_cast<std::size_t>(*j)];
  r = std::to_string(*j) + "\t" + std::string(info.name) + "\t" + std::string(info.unit);
  return 0;
}

// Reads the first stored value of a parameter, falling back to lo when the keyword or its values
// are missing. The result is clamped to [lo, hi] and truncated toward zero.
int EmuController::OsziSetting(std::string_view kw, int lo, int hi) const {
  const auto it = params_.find(kw);
  const double v = it == params_.end() || it->second.values.empty() ? lo : it->second.values.front();
  return static_cast<int>(std::clamp<double>(v, lo, hi));
}

double EmuController::OsziTrigLevel() const {
  std::string_view v = osziTrigLevel_;
  if (!v.empty() && v.front() == '$') {
    const auto bits = ParseHex64(v.substr(1));
    // The 64 bits are read as a double. Text that does not parse, or bits that give infinity or
    // NaN, yield level 0.
    const double d = bits ? std::bit_cast<double>(*bits) : 0.0;
    return std::isfinite(d) ? d : 0.0;
  }
  const auto n = ParseInt(v);
  return n ? static_cast<double>(*n) : 0.0;
}

OsziRecording EmuController::MakeOsziRecording() const {
  const int size = OsziSetting("oszidatasize", kOsziMinDataSize, kOsziMaxDataSize);
  const int prescale = OsziSetting("osziprescale", 1, kOsziMaxPrescale);
  // The pretrigger count is limited to size - 1, so the trigger row always falls inside the
  // recording.
  const int pre = OsziSetting("oszipretrigdata", 0, size - 1);
  const double level = OsziTrigLevel();
  std::array<double, 4> start{};
  // Each channel starts from its axis's current position times 1000, rounded.
  for (std::size_t c = 0; c < 4; ++c) start[c] = std::round(PosNow(osziAxis_[c] - 1) * 1000.0);
  // Sample n of a channel is taken at signal step n * prescale. With prescale 4, row 3 uses step
  // 12.
  auto value = [&](std::size_t c, long long n) {
    return std::round(OsziSignalValue(osziSignal_[c], start[c], n * prescale));
  };
  // The first edge through the level on the trigger channel, looked for
  // over a bounded span; the trigger sample becomes row `pre`.
  long long first = 0;
  const int mode = osziTrigMode_;
  // A search happens only for modes 1 to 3 and a source channel from 0 to 3. Otherwise first stays
  // 0 and the recording starts at sample 0.
  if (mode >= 1 && mode <= 3 && osziTrigSource_ >= 0 && osziTrigSource_ <= 3) {
    const auto c = static_cast<std::size_t>(osziTrigSource_);
    constexpr long long kSearch = 20000;
    // The search looks at samples pre + 1 to pre + 20000. An edge at sample n gives first = n -
    // pre, so that sample lands on row pre. For pre 100 and an edge at 350, first is 250. With no
    // edge found, first stays 0.
    double before = value(c, pre);
    for (long long n = pre + 1; n <= pre + kSearch; ++n) {
      const double now = value(c, n);
      // An edge needs the previous sample strictly on one side of the level and the current one on
      // or past it, so samples sitting exactly at the level do not trigger again.
      const bool rising = before < level && now >= level;
      const bool falling = before > level && now <= level;
      if ((mode == 1 && rising) || (mode == 2 && falling) || (mode == 3 && (rising || falling))) {
        first = n - pre;
        break;
      }
      before = now;
    }
  }
  OsziRecording rec;
  rec.rows.reserve(static_cast<std::size_t>(size));
  // Rows first to first + size - 1, four channels each, rounded and stored as integers.
  for (long long n = first; n < first + size; ++n) {
    std::array<long long, 4> row{};
    for (std::size_t c = 0; c < 4; ++c) row[c] = static_cast<long long>(value(c, n));
    rec.rows.push_back(row);
  }
  // TAB-separated: row count, channel count 4, sample time, prescale, pretrigger rows, trigger
  // mode, trigger source and level.
  rec.header = std::to_string(size) + "\t4\t" + std::string(kOsziSampleTimeText) + "\t" + std::to_string(prescale) +
               "\t" + std::to_string(pre) + "\t" + std::to_string(osziTrigMode_) + "\t" +
               std::to_string(osziTrigSource_) + "\t" + FormatNumber(level);
  // One field per channel, "signal;LETTER;1;name [unit]", with the axis letter upper-cased. A
  // signal outside the table is named "Signal n" and has an empty unit.
  for (std::size_t c = 0; c < 4; ++c) {
    const int sig = osziSignal_[c];
    const bool known = sig >= 0 && sig <= kOsziHighestSignal;
    const std::string name = known ? std::string(kOsziSignals[static_cast<std::size_t>(sig)].name) : "Signal " + std::to_string(sig);
    const std::string unit = known ? std::string(kOsziSignals[static_cast<std::size_t>(sig)].unit) : "";
    rec.header += "\t" + std::to_string(sig) + ";" +
                  static_cast<char>(std::toupper(static_cast<unsigned char>(kAxisLetters[static_cast<std::size_t>(osziAxis_[c] - 1)]))) +
                  ";1;" + name + " [" + unit + "]";
  }
  return rec;
}

}  // namespace ortax::emu
