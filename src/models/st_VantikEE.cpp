/*
 * Drives the Ethernet controller on top of the card model. The queries, the position read, the
 * short move and unmasked calibration use single Query exchanges when OverEthernet is set, and
 * otherwise defer to TSt_VantikPP. Moves without the plane correction, and every calibration run,
 * send one command line with the port's status capture armed before Write, and each failed send
 * disarms it. Exchange turns a failed Query into EWriteIFACE or EReadIFACE, so callers never get
 * an empty reply as an answer.
 */
#include "models/st_VantikEE.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "transport/if_Ger.h"
#include "settings/Numbers.h"


namespace ortax {

namespace {

using Clock = std::chrono::steady_clock;

// A reply made fit for an error text, without the surrounding quotes.
std::string SafeText(const std::string& line) {
  std::string q = QuoteReply(TrimReply(line));
  // Drops the two quote characters that QuoteReply adds, keeping its shortening and \xNN escapes.
  if (q.size() >= 2) q = q.substr(1, q.size() - 2);
  return q;
}

// A mask with exactly one of the four low bits set gives its axis, with 8 giving axis 4. Any other
// mask, such as 3, gives 0.
int32_t SingleAxisOf(int32_t mask) {
  switch (mask) {
    case 1: return 1;
    case 2: return 2;
    case 4: return 3;
    case 8: return 4;
    default: return 0;
  }
}

}  // namespace

TSt_VantikEE::TSt_VantikEE(TVantikControl* owner) : TSt_VantikPP(owner) {}

bool TSt_VantikEE::OverEthernet() const { return overEthernet_; }

void TSt_VantikEE::SetAutoStatus(int32_t mode) { AutoStatusCache = mode; }

double TSt_VantikEE::ParseEEFloat(const std::string& text) {
  std::string t = TrimReply(text);
  std::replace(t.begin(), t.end(), ',', '.');
  double v = 0.0;
  // Text that TryParseDouble rejects yields -1 rather than an exception.
  if (!TryParseDouble(t, v)) return -1.0;
  return v;
}

double TSt_VantikEE::WordToFloat(const std::string& word, bool emptyIsZero) {
  if (emptyIsZero && TrimReply(word).empty()) return 0.0;
  return ParseEEFloat(word);
}

std::string TSt_VantikEE::Exchange(const std::string& command, int32_t timeout) {
  TIFACE_GER& port = Port();
  port.ReadTimeout = timeout;
  std::string reply;
  const uint8_t r = port.Query(command, reply);
  const std::string what = SafeText(command);
  // Result 2 means the send failed, and any other non-zero result is treated as a missing reply.
  if (r == 2) throw EWriteIFACE("Error: \"" + what + "\" could not be sent");
  if (r != 0) throw EReadIFACE("Timeout read: no reply to \"" + what + "\"");
  return reply;
}

// ---------------------------------------------------------------------------
// Queries

TAxisVector TSt_VantikEE::QueryFloatVector(const std::string& kw) {
  if (!OverEthernet()) return TSt_VantikPP::QueryFloatVector(kw);
  const std::string reply = TrimReply(Exchange("?" + kw + "\r", ReadTimeout));
  TAxisVector values{};
  // Only the first Axes() entries are filled. A missing or blank word gives 0, and the remaining
  // entries stay 0.
  for (int i = 0; i < Axes(); ++i) values[static_cast<size_t>(i)] = WordToFloat(ReplyWord(reply, i), true);
  return values;
}

TAxisVector TSt_VantikEE::QueryTvrFloatVector(const std::string& kw) { return QueryFloatVector(kw); }

double TSt_VantikEE::QueryFloat(const std::string& kw) {
  if (!OverEthernet()) return TSt_VantikPP::QueryFloat(kw);
  return ParseEEFloat(Exchange("?" + kw + "\r", ReadTimeout));
}

double TSt_VantikEE::QueryRaw64(const std::string& kw) {
  if (!OverEthernet()) return TSt_VantikPP::QueryRaw64(kw);
  return ParseRaw64Reply(Exchange("?" + kw + "\r", ReadTimeout));
}

TAxisVector TSt_VantikEE::GetPos() {
  if (!OverEthernet()) return TSt_VantikPP::GetPos();
  const std::string reply = TrimReply(Exchange("?pos\r", ReadTimeout));
  TAxisVector v{};
  int k = 0;
  size_t at = 0;
  // Items are split at blanks or tabs, and the empty items from repeated separators are skipped.
  // At most four items are read, and k ends as the number of axes parsed.
  while (k < 4 && at < reply.size()) {
    const size_t end = reply.find_first_of(" \t", at);
    const std::string item = reply.substr(at, end == std::string::npos ? std::string::npos : end - at);
    at = end == std::string::npos ? reply.size() : end + 1;
    if (item.empty()) continue;
    // A position that is not a number is no position: it never reaches
    // LastPos, from where a relative move would start.
    const double c = ReplyToFloat(item);
    v[static_cast<size_t>(k)] = FromController(k + 1, c);
    ++k;
  }
  // LastPos is refreshed only for the parsed axes, and only while the plane correction is off.
  if (!XYCorrectionOn) {
    for (int i = 0; i < k; ++i) LastPos[static_cast<size_t>(i)] = v[static_cast<size_t>(i)];
  }
  return v;
}

// ---------------------------------------------------------------------------
// Moves

void TSt_VantikEE::WriteMove(const TAxisVector& values, bool relative, bool wait,
                             const TAxisFlags& axes, int32_t count) {
  // Flags beyond the controller's axis count are ignored. With Axes() of 3, the A flag is never
  // looked at.
  const int n = std::min<int>(Axes(), count);
  bool any = false;
  for (int i = 0; i < n; ++i) any = any || axes[static_cast<size_t>(i)] != 0;
  if (!any) return;  // no field to move: nothing is sent, nothing to wait for
  std::string text = relative ? "!mor" : "!moa";
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    // Every present axis keeps its place in the line. For example, flags 1, 0, 1 on three axes
    // give "!moa <x> * <z>" and CR.
    if (axes[k] == 0) {
      text += " *";
      continue;
    }
    const double c = relative ? RelToController(i + 1, values[k]) : ToController(i + 1, values[k]);
    text += " " + MoveField(i + 1, c);
  }
  text += "\r";

  TIFACE_GER& port = Port();
  port.ArmStatusCapture();
  port.ReadTimeout = ReadTimeout;
  int written = 0;
  try {
    written = port.Write(text, false);
  } catch (...) {
    port.StatusCapture.Set(false);
    throw;
  }
  if (written != 0) {
    // The move never went out: no status line will come, the axes stay.
    port.StatusCapture.Set(false);
    throw EWriteIFACE("Error: move \"" + SafeText(text) + "\" could not be sent (" +
                      std::to_string(written) + ")");
  }
  // Without wait, the capture stays armed and no status is read or checked here.
  if (wait) {
    port.ReadTimeout = MoveTimeout;
    std::string line;
    port.ReadStatus(line);
    CheckAllAxes(line);
  }
  // LastPos is updated after the send and any wait, in user values. A relative move of 5 from 10
  // stores 15.
  for (int i = 0; i < n; ++i) {
    const size_t k = static_cast<size_t>(i);
    if (axes[k] != 0) LastPos[k] = relative ? LastPos[k] + values[k] : values[k];
  }
}

void TSt_VantikEE::MoveEx(const TAxisVector& target, int32_t axis, bool relative, bool wait,
                          int32_t count) {
  // An axis above 4 sends nothing, and an axis of 0 or below selects all axes.
  if (axis > 4) return;
  // The plane correction rewrites X and Y together: the general form.
  if (XYCorrectionOn && XYCorrection) {
    TSt_VantikPP::MoveEx(target, axis, relative, wait, count);
    return;
  }
  TAxisFlags flags{1, 1, 1, 1};
  if (axis >= 1) {
    flags = {0, 0, 0, 0};
    flags[static_cast<size_t>(axis - 1)] = 1;
  }
  WriteMove(target, relative, wait, flags, count);
}

void TSt_VantikEE::MaskedMove(const TAxisVector& values, bool relative, bool wait,
                              const TAxisFlags& axes) {
  WriteMove(values, relative, wait, axes, 4);
}

void TSt_VantikEE::MoveRelShort() {
  if (!OverEthernet()) {
    TSt_VantikPP::MoveRelShort();
    return;
  }
  Exchange("m\r", ReadTimeout);
  // The short move ends when no axis reports "M" any more; the poll is
  // bounded by the move time-out like every other wait for a move.
  const int32_t limit = std::max<int32_t>(MoveTimeout, 0);
  const auto deadline = Clock::now() + std::chrono::milliseconds(limit);
  for (;;) {
    const std::string reply = TrimReply(Exchange("?statusaxis\r", ReadTimeout));
    // Any 'M' in the trimmed status reply means an axis is still moving.
    if (reply.find('M') == std::string::npos) {
      CheckAllAxes(reply);
      return;
    }
    if (Clock::now() >= deadline) {
      throw EReadIFACE("Timeout read: axes still moving after " + std::to_string(limit) + " ms");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// ---------------------------------------------------------------------------
// Calibration and range measurement: one status line per run.

void TSt_VantikEE::CalibrationEx(bool measure, int32_t mask) {
  if (mask == 0) return;
  const std::string kw = measure ? "!rm" : "!cal";
  const char letter = measure ? 'D' : 'A';
  auto run = [&](const std::string& command, int32_t checkMask) {
    // The auto-status mode only goes into the cache here, and no command is sent for it.
    SetAutoStatus(1);
    TIFACE_GER& port = Port();
    port.ArmStatusCapture();
    port.ReadTimeout = CalibTimeout;
    int written = 0;
    try {
      written = port.Write(command, false);
    } catch (...) {
      port.StatusCapture.Set(false);
      throw;
    }
    if (written != 0) {
      port.StatusCapture.Set(false);
      throw EWriteIFACE("Error: \"" + SafeText(command) + "\" could not be sent");
    }
    std::string line;
    port.ReadStatus(line);
    CheckAxisStatus(line, static_cast<uint32_t>(checkMask));
    // Success needs a status line of at least four characters that contains 'D' after a range
    // measurement or 'A' after a calibration. Otherwise EReadIFACE quotes the line.
    if (line.size() >= 4 && line.find(letter) != std::string::npos) return;
    std::string text = "No calibration message AnsiString: %s!!";
    text.replace(text.find("%s"), 2, SafeText(line));
    throw EReadIFACE(text);
  };
  // A single-axis mask names its axis in the command; mask 4 sends "!cal z" and CR.
  if (const int32_t axis = SingleAxisOf(mask); axis != 0) {
    run(kw + " " + AxisLetter(axis) + "\r", mask);
    return;
  }
  // Other masks are cut down to the active axes. With active 7 and mask 5, the active set is
  // narrowed to 5 for the run.
  const int32_t active = GetActiveAxes();
  const int32_t sel = mask & active;
  if (sel == 0) return;
  if (sel == active) {
    run(kw + "\r", sel);
    return;
  }
  // The previous active set is restored whether the run succeeds or raises.
  SetActiveAxes(sel);
  try {
    run(kw + "\r", sel);
  } catch (...) {
    SetActiveAxes(active);
    throw;
  }
  SetActiveAxes(active);
}

void TSt_VantikEE::Calibrate(bool check) {
  if (!OverEthernet()) {
    TSt_VantikPP::Calibrate(check);
    return;
  }
  const int32_t mask = GetActiveAxes();
  // With check, the run is skipped when AllAxesShow reports 'A' for every active axis.
  if (check && AllAxesShow(mask, 0, 'A')) return;
  CalibrationEx(false, mask);
}

void TSt_VantikEE::RMeasure(bool check) {
  if (!OverEthernet()) {
    TSt_VantikPP::RMeasure(check);
    return;
  }
  const int32_t mask = GetActiveAxes();
  if (check && AllAxesShow(mask, 1, 'D')) return;
  CalibrationEx(true, mask);
}

void TSt_VantikEE::CalibrateEx(int32_t mask) { CalibrationEx(false, mask); }
void TSt_VantikEE::RMeasureEx(int32_t mask) { CalibrationEx(true, mask); }

}  // namespace ortax
