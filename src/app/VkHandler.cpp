/*
 * Talks to the controller through the TVantikGer that GetControl returns: each command goes out as
 * one line, and replies come back trimmed. RawQuery and RawSend do the exchange. They rewrite a
 * "setlimit" command into its "nosetlimit" form with its flags inverted, and invert the reply
 * back. Query and Send add recording on top: while Recording exists every command is kept as text,
 * and with RecordOnly, Send only records. The typed queries, axis-state polls and power-amplifier
 * switches are built on these calls. StartRecording followed by StopRecording writes the kept
 * lines to a file.
 */
#include "app/VkHandler.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <charconv>
#include <chrono>
#include <ctime>
#include <thread>

#include "link/VantikGer.h"
#include "platform/AtomicFile.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

using Clock = std::chrono::steady_clock;

constexpr int32_t kQueryTimeoutMs = 1000;

// Characters below 33 removed at both ends.
std::string TrimControl(std::string_view s) {
  // Blanks and every control character fall below 33, so "\r 12\r\n" trims to "12".
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) < 33) ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) < 33) --e;
  return std::string(s.substr(b, e - b));
}

// True for any single first character followed by "setlimit", as in "?setlimit ..." or "!setlimit
// ..."; the first character itself is not checked.
bool HasSetLimitAt2(std::string_view text) { return text.size() >= 9 && text.substr(1, 8) == "setlimit"; }

// The command without trailing line ends; false when a line break stands
// inside it (it would reach the controller as two commands).
bool StripLineEnd(const std::string& command, std::string& out) {
  // Only trailing CR and LF are stripped: "!pa x 1\r\n" gives "!pa x 1" and true, while "!a\rb"
  // gives false.
  size_t e = command.size();
  while (e > 0 && (command[e - 1] == '\r' || command[e - 1] == '\n')) --e;
  out = command.substr(0, e);
  return out.find_first_of("\r\n") == std::string::npos;
}

bool IsAxisLetter(char c) {
  switch (c) {
    case 'A': case 'X': case 'Y': case 'Z': case 'a': case 'x': case 'y': case 'z':
      return true;
    default:
      return false;
  }
}

int32_t ParseIntOrThrow(const std::string& reply, const std::string& what) {
  int32_t v = 0;
  if (!TryParseInt32(reply, v)) throw EConvertError("\"" + reply + "\" is not an integer (" + what + ")");
  return v;
}

// Writes the lines as plain text (UTF-8, CR LF, no mark) through a new file
// that is synced and renamed over the old one. On failure the old file is
// left as it was and the new one removed.
bool WritePlainLines(const std::string& fileName, const std::vector<std::string>& lines, std::string* error) {
  // Every line, the last one included, gets a CR LF.
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  const platform::TAtomicFileResult r = platform::ReplaceFileContents(fileName, bytes);
  if (!r.Ok) {
    if (!error) return false;
    // A failed create has its own wording. The steps "write", "flush" and "rename" map to their
    // own words, and any other step is reported as "cannot close".
    if (r.Step == "create") {
      *error = "cannot create a new file for \"" + fileName + "\": " + std::strerror(r.Errno);
      return false;
    }
    const char* what = r.Step == "write"    ? "cannot write"
                       : r.Step == "flush"  ? "cannot flush"
                       : r.Step == "rename" ? "cannot replace"
                                            : "cannot close";
    *error = std::string(what) + " \"" + fileName + "\": " + std::strerror(r.Errno);
    return false;
  }
  if (error) error->clear();
  return true;
}

}  // namespace

TVantikGer* TVkHandler::GetControl() { return control_; }

// ---------------------------------------------------------------------------
// helpers

std::string TVkHandler::AxisLetter(int32_t index) {
  // Index 0..3 maps to x, y, z, a; any other index gives "?".
  static const char* const kLetters[4] = {"x", "y", "z", "a"};
  return (index >= 0 && index < 4) ? kLetters[index] : "?";
}

// Splits on blanks and tabs only. Runs of them produce no empty words, and CR or LF stay inside
// words.
std::vector<std::string> TVkHandler::Words(std::string_view text) {
  std::vector<std::string> words;
  std::string cur;
  for (char c : text) {
    if (c == ' ' || c == '\t') {
      if (!cur.empty()) words.push_back(std::move(cur));
      cur.clear();
    } else {
      cur.push_back(c);
    }
  }
  if (!cur.empty()) words.push_back(std::move(cur));
  return words;
}

std::string TVkHandler::ConvertSetLimit(std::string_view text) {
  // Example: "!setlimit x 0 1" becomes "!nosetlimit x 1 0". Any word containing '0' becomes "1"
  // whole, so "10" becomes "1". Text without "setlimit" after its first character is returned
  // unchanged.
  if (!HasSetLimitAt2(text)) return std::string(text);
  std::string out;
  for (const std::string& w : Words(TrimBlanks(text))) {
    if (HasSetLimitAt2(w)) {
      out += w.substr(0, 1) + "nosetlimit";
    } else if (w.find('0') != std::string::npos) {
      out += "1";
    } else if (w.find('1') != std::string::npos) {
      out += "0";
    } else {
      out += w;
    }
    out += ' ';
  }
  return std::string(TrimBlanks(out));
}

// A reply to a "setlimit" query holds no "setlimit" of its own: its words
// are inverted outright.
static std::string InvertFlags(std::string_view reply) {
  // Uses the same word rule as ConvertSetLimit: "1 0 x" becomes "0 1 x".
  std::string out;
  for (const std::string& w : TVkHandler::Words(reply)) {
    if (w.find('0') != std::string::npos) {
      out += "1";
    } else if (w.find('1') != std::string::npos) {
      out += "0";
    } else {
      out += w;
    }
    out += ' ';
  }
  return std::string(TrimBlanks(out));
}

bool TVkHandler::ParseTimeOfDay(std::string_view text, double& days) {
  text = TrimBlanks(text);
  // hh:nn:ss[.zzz]; hours any count of digits (a controller's running time
  // passes 23 hours), minutes and seconds below 60.
  auto number = [&](std::string_view& t, int64_t& v, size_t maxDigits) {
    // Takes up to maxDigits leading digits of t into v and consumes them; answers false when t
    // starts with no digit.
    size_t n = 0;
    while (n < t.size() && n < maxDigits && t[n] >= '0' && t[n] <= '9') ++n;
    if (n == 0) return false;
    std::from_chars(t.data(), t.data() + n, v);
    t.remove_prefix(n);
    return true;
  };
  int64_t h = 0, m = 0, s = 0, ms = 0;
  std::string_view t = text;
  // Hours take up to nine digits; minutes and seconds take at most two each and must be below 60.
  if (!number(t, h, 9) || t.empty() || t[0] != ':') return false;
  t.remove_prefix(1);
  if (!number(t, m, 2) || m > 59 || t.empty() || t[0] != ':') return false;
  t.remove_prefix(1);
  if (!number(t, s, 2) || s > 59) return false;
  if (!t.empty()) {
    if (t[0] != '.' && t[0] != ',') return false;
    t.remove_prefix(1);
    std::string_view frac = t;
    if (!number(t, ms, 3) || !t.empty()) return false;
    for (size_t i = frac.size(); i < 3; ++i) ms *= 10;  // ".5" = 500 ms
  }
  // Example "12:30:15.5": ms is 500, giving 45015.5 seconds / 86400 ≈ 0.52101 days.
  days = ((static_cast<double>(h) * 60 + m) * 60 + s + ms / 1000.0) / 86400.0;
  return true;
}

double TVkHandler::NowAsDays() {
  const auto now = std::chrono::system_clock::now();
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count();
  const std::time_t secs = static_cast<std::time_t>(ms / 1000);
  std::tm local{};
  localtime_r(&secs, &local);
  // tm_gmtoff moves the UTC milliseconds to local wall time, so the day fraction is the local time
  // of day.
  const double localMs = static_cast<double>(ms) + static_cast<double>(local.tm_gmtoff) * 1000.0;
  return 25569.0 + localMs / 86400000.0;  // 25569 = 1970-01-01
}

// ---------------------------------------------------------------------------
// low-level exchange

std::string TVkHandler::RawQuery(const std::string& command, int32_t timeoutMs, int32_t* result) {
  TVantikGer* api = GetControl();
  if (!api) {
    if (result) *result = kErrNotConnected;
    return std::string();
  }
  std::string cmd;
  if (!StripLineEnd(command, cmd)) {
    if (result) *result = kErrWrite;
    return std::string();
  }
  const bool setLimit = HasSetLimitAt2(cmd);
  if (setLimit) cmd = ConvertSetLimit(cmd);
  std::string reply;
  const int32_t r = api->SendString(cmd + "\r\n", reply, true, timeoutMs);
  if (result) *result = r;
  // Any non-zero code from SendString gives an empty reply; the code reaches the caller only
  // through `result`.
  if (r != 0) return std::string();
  reply = TrimControl(reply);  // also removes a final CR
  // The controller answered the converted "nosetlimit" command, so its flags are inverted back: "1
  // 0" becomes "0 1".
  if (setLimit) reply = InvertFlags(reply);
  return reply;
}

int32_t TVkHandler::RawSend(const std::string& command) {
  TVantikGer* api = GetControl();
  if (!api) return kErrNotConnected;
  std::string cmd;
  if (!StripLineEnd(command, cmd)) return kErrWrite;
  if (HasSetLimitAt2(cmd)) cmd = ConvertSetLimit(cmd);
  std::string reply;
  int32_t r = api->SendString(cmd + "\r\n", reply, false, kQueryTimeoutMs);
  // A command containing "!valid" counts as sent only after the controller confirms it.
  // WaitForConfirmation can change r to kErrAborted or kErrRead.
  if (r == 0 && cmd.find("!valid") != std::string::npos) WaitForConfirmation(*api, cmd, r);
  return r;
}

void TVkHandler::WaitForConfirmation(TVantikGer& api, const std::string& command, int32_t& result) {
  const auto start = Clock::now();
  std::string query = command;
  // For "!valid x 1" the third-last character is an axis letter, so the last two characters are
  // cut, giving "!valid x", which becomes "?valid x" on the next line.
  if (query.size() >= 3 && IsAxisLetter(query[query.size() - 3])) query.resize(query.size() - 2);
  query[0] = '?';
  query += "\r\n";
  for (;;) {
    std::string reply = "--------";
    const int32_t r = api.SendString(query, reply, true, kQueryTimeoutMs);
    // Only an answered query without "0" confirms; a failed query (its
    // reply is whatever the record held) is asked again.
    const std::string answer = TrimControl(reply);
    if (r == 0 && !answer.empty() && answer.find('0') == std::string::npos) return;
    // Stops early when SendString reports an abort or the optional Aborted callback answers true.
    if (r == kErrAborted || (Aborted && Aborted())) {
      result = kErrAborted;
      return;
    }
    // ValidWaitMs bounds the whole wait; between attempts the thread sleeps ValidPollMs.
    if (Clock::now() - start > std::chrono::milliseconds(ValidWaitMs)) {
      result = kErrRead;
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(ValidPollMs));
  }
}

// ---------------------------------------------------------------------------
// wrapper operations

void TVkHandler::Record(const std::string& text) {
  if (Recording) Recording->push_back(text);
}

std::string TVkHandler::RecordedForm(const std::string& command) const {
  // Records the form actually sent, so a "setlimit" line appears as its "nosetlimit" text with
  // inverted flags. A trailing CR is dropped, but a LF stays.
  std::string text = HasSetLimitAt2(command) ? ConvertSetLimit(command) : command;
  if (!text.empty() && text.back() == '\r') text.pop_back();
  return text;
}

int32_t TVkHandler::Query(std::string& reply, const std::string& command, int32_t timeoutMs) {
  std::string cmd = command;
  // Texts of two characters or fewer are sent as given, without a "?" being added.
  if (cmd.size() > 2 && cmd[0] != '?') cmd = "?" + cmd;
  Record(cmd);
  reply.clear();
  int32_t r = kErrNotConnected;
  reply = RawQuery(cmd, timeoutMs, &r);
  return r;
}

int32_t TVkHandler::Send(const std::string& command) {
  Record(RecordedForm(command));
  // With RecordOnly nothing reaches the controller and success (0) is returned.
  if (RecordOnly) return 0;
  return RawSend(command);
}

int32_t TVkHandler::QueryInt(const std::string& keyword) {
  if (!GetControl()) {
    Record("?" + keyword);
    // Without a controller the query is only recorded and -1 is answered. An empty reply, which a
    // failed exchange also gives, answers 0; a reply that is not an integer throws EConvertError.
    return -1;
  }
  std::string reply;
  Query(reply, "?" + keyword);
  if (reply.empty()) return 0;
  return ParseIntOrThrow(reply, keyword);
}

double TVkHandler::QueryFloat(const std::string& keyword) {
  if (!GetControl()) {
    Record("?" + keyword);
    return 0;
  }
  std::string reply;
  Query(reply, "?" + keyword);
  double v = 0;
  // Unlike QueryInt there is no special case for an empty reply: whatever TryParseDouble refuses
  // throws EConvertError.
  if (!TryParseDouble(reply, v)) throw EConvertError("\"" + reply + "\" is not a number (" + keyword + ")");
  return v;
}

char TVkHandler::QueryChar(const std::string& keyword) {
  std::string reply;
  Query(reply, "?" + keyword);
  // Answers '\0' for an empty reply, which a failed exchange also gives.
  return reply.empty() ? '\0' : reply[0];
}

bool TVkHandler::QueryIntVector(std::array<int32_t, 4>& values, const std::string& keyword) {
  values.fill(0);
  std::string reply;
  if (Query(reply, "?" + keyword) != 0) return false;
  const std::vector<std::string> words = Words(reply);
  for (size_t i = 0; i < 4 && i < words.size(); ++i) {
    int32_t v = 0;
    // A word that is not an integer becomes 0; missing words stay 0 from the fill above.
    values[i] = TryParseInt32(words[i], v) ? v : 0;
  }
  return true;
}

int32_t TVkHandler::QueryFloats(const std::string& keyword, std::span<double> values, int32_t highIndex) {
  Record("?" + keyword);
  TVantikGer* api = GetControl();
  if (!api) return kErrNotConnected;
  std::string reply;
  // Goes straight to SendString, skipping RawQuery: there is no line-end check and no setlimit
  // rewriting, and the command ends in CR alone.
  const int32_t r = api->SendString("?" + keyword + "\r", reply, true, kQueryTimeoutMs);
  if (r != 0) return r;
  const std::vector<std::string> items = Words(TrimControl(reply));
  // Both highIndex and the span's size bound the last index written.
  const int64_t last = std::min<int64_t>(highIndex, static_cast<int64_t>(values.size()) - 1);
  for (int64_t i = 0; i <= last && i < static_cast<int64_t>(items.size()); ++i) {
    const std::string& item = items[static_cast<size_t>(i)];
    // An item holding "-.-" or one that does not parse leaves the caller's value at that index
    // unchanged; later items keep their positions.
    if (item.find("-.-") != std::string::npos) continue;
    double v = 0;
    if (TryParseDouble(item, v)) values[static_cast<size_t>(i)] = v;
  }
  return r;
}

void TVkHandler::StartRecording() { Recording = std::make_unique<std::vector<std::string>>(); }

bool TVkHandler::StopRecording(const std::string& fileName, std::string* error) {
  // Moved out first, so recording stops even when writing the file fails.
  std::unique_ptr<std::vector<std::string>> rec = std::move(Recording);
  if (!rec) {
    if (error) *error = "nothing is being recorded";
    return false;
  }
  return WritePlainLines(fileName, *rec, error);
}

int32_t TVkHandler::AxisCount() {
  TVantikGer* api = GetControl();
  // Clamped to 0..4, since callers index arrays of four with it.
  return api ? std::clamp<int32_t>(api->GetAxisCount(), 0, 4) : 0;
}

int32_t TVkHandler::GetConfigMaxAxis() {
  TVantikGer* api = GetControl();
  // Without a connection, or with RecordOnly, the query is only recorded and 4 is assumed.
  if (api && !RecordOnly && api->IsConnected()) return QueryInt("configmaxaxis");
  Record("?configmaxaxis");
  return 4;
}

bool TVkHandler::NeedAutoKomm() {
  std::string reply;
  Query(reply, "?needautokomm");
  for (const std::string& w : Words(reply)) {
    if (w == "1") return true;
  }
  return false;
}

bool TVkHandler::GetAxisMask(std::span<uint8_t> flags, int32_t highIndex) {
  // Every flag up to `last` is cleared, even when no controller is present.
  const int64_t last = std::min<int64_t>(highIndex, static_cast<int64_t>(flags.size()) - 1);
  for (int64_t i = 0; i <= last; ++i) flags[static_cast<size_t>(i)] = 0;
  TVantikGer* api = GetControl();
  if (!api) return false;
  std::string reply;
  Query(reply, "?axis");
  const std::vector<std::string> words = Words(reply);
  const int64_t count = AxisCount();
  for (int64_t i = 0; i <= last && i < count; ++i) {
    // An axis counts as on only for the exact word "1"; indices at or past AxisCount stay 0.
    flags[static_cast<size_t>(i)] = (static_cast<size_t>(i) < words.size() && words[static_cast<size_t>(i)] == "1");
  }
  return true;
}

bool TVkHandler::AnyLimitNot(char letter, bool second) {
  std::array<uint8_t, 5> mask{};
  GetAxisMask(mask, 4);
  std::string reply;
  Query(reply, "?statuslimit");
  // The reply is read in quarters: with 16 characters n is 4, the first letters are reply[0..3],
  // and with `second` they are reply[4..7]. A reply shorter than 4 characters answers true.
  const size_t n = reply.size() / 4;
  if (n < 1) return true;
  for (size_t i = 0; i < n; ++i) {
    // Axes whose mask flag is off, or that lie beyond the mask, are skipped.
    if (i >= mask.size() || !mask[i]) continue;
    const size_t at = second ? n + i : i;  // always inside: 2n <= length
    if (reply[at] != letter) return true;
  }
  return false;
}

bool TVkHandler::AnyLimitNotA() { return AnyLimitNot('A', false); }
bool TVkHandler::AnyLimitNotD() { return AnyLimitNot('D', true); }

bool TVkHandler::IsCurrentGeneration() {
  TVantikGer* api = GetControl();
  if (!api) return false;
  TConnectPars cp;
  api->GetConnectPars(cp);
  return ortax::IsCurrentGeneration(cp.ControllerType);
}

bool TVkHandler::ReadSysStat(std::span<uint8_t> states, int32_t highIndex) {
  TVantikGer* api = GetControl();
  if (!api || !api->IsConnected() || !IsCurrentGeneration()) return false;
  std::array<int32_t, 4> v{};
  if (!QueryIntVector(v, "sysstat")) return false;
  // At most four states are stored, bounded also by highIndex and the span's size.
  const int64_t last = std::min<int64_t>({highIndex, static_cast<int64_t>(states.size()) - 1, 3});
  for (int64_t i = 0; i <= last; ++i) {
    const int32_t s = v[static_cast<size_t>(i)];
    // Codes outside 0..ASS_Undef are stored as ASS_Undef.
    states[static_cast<size_t>(i)] = static_cast<uint8_t>((s >= 0 && s <= ASS_Undef) ? s : ASS_Undef);
  }
  return true;
}

bool TVkHandler::AnyAxisIn(uint8_t state) {
  const int32_t count = AxisCount();
  std::array<uint8_t, 4> states{};
  // A failed read is ignored: the states stay 0 and are compared as they are.
  ReadSysStat(states, count - 1);
  for (int32_t i = 0; i < count; ++i) {
    if (states[static_cast<size_t>(i)] == state) return true;
  }
  return false;
}

bool TVkHandler::AnyAxisReady4Komm() { return AnyAxisIn(ASS_Ready4Komm); }
bool TVkHandler::AnyAxisPowerReady() { return AnyAxisIn(ASS_PowerReady); }

bool TVkHandler::WaitAxesSettled(std::array<int32_t, 4>& powerStates) {
  const auto start = Clock::now();
  std::array<uint8_t, 4> states{};
  bool settled = false;
  for (;;) {
    // Sleeps before every poll, so even an immediate result waits SettlePollMs first.
    std::this_thread::sleep_for(std::chrono::milliseconds(SettlePollMs));
    TVantikGer* api = GetControl();
    if (!api) break;
    const int32_t count = AxisCount();
    // Only a connected current-generation controller reports axis states;
    // for the others the states stay 0 and the wait ends at once. A failed
    // read is no sign that the axes have settled: it is asked again.
    const bool canRead = api->IsConnected() && IsCurrentGeneration();
    const bool read = canRead && ReadSysStat(states, count - 1);
    if (read || !canRead) {
      int32_t notChanging = 0;
      for (int32_t i = 0; i < count; ++i) {
        if (states[static_cast<size_t>(i)] != ASS_Changing) ++notChanging;
      }
      // With no axes (count 0) this holds at once, and the wait counts as settled.
      if (notChanging == count) {
        settled = true;
        break;
      }
    }
    if (Clock::now() - start > std::chrono::milliseconds(SettleWaitMs)) break;
  }
  // Runs whether or not the axes settled; QueryIntVector zeroes powerStates first.
  QueryIntVector(powerStates, "pa");
  return settled;
}

bool TVkHandler::SetPowerAmplifier(bool on, char axisLetter, bool hardOff) {
  if (!GetControl()) return false;
  const std::string l(1, axisLetter);
  int32_t s = 0;
  try {
    // QueryInt also answers 0 for an empty reply, which here reads as off.
    s = QueryInt("pa " + l);
  } catch (const EConvertError&) {
    return false;  // state unknown: switch nothing
  }
  const bool isOn = s == 1;
  if (on && !isOn) return Send("!pa " + l + " 1") == 0;
  // With hardOff the state sent is 0, otherwise 2. The answer is true only when a switch command
  // was sent and returned 0; it is false when the amplifier already stood as asked.
  if (!on && isOn) return Send("!pa " + l + (hardOff ? " 0" : " 2")) == 0;
  return false;
}

bool TVkHandler::SetPowerAmplifierAll(bool on, bool hardOff) {
  TVantikGer* api = GetControl();
  if (!api) return false;
  int32_t active = 0;
  // Bit i of the active mask stands for axis i. Only switching on is limited to active axes;
  // switching off covers every axis.
  if (on) api->GetActiveAxes(active);
  bool any = false;
  const int32_t count = AxisCount();
  for (int32_t i = 0; i < count; ++i) {
    if (on && !(active & (1 << i))) continue;
    any |= SetPowerAmplifier(on, AxisLetter(i)[0], hardOff);
  }
  return any;
}

double TVkHandler::GetControllerTimeOffset() {
  std::string reply;
  Query(reply, "?rtime");
  // An empty reply or one ParseTimeOfDay refuses gives 0.
  if (reply.empty()) return 0;
  double days = 0;
  if (!ParseTimeOfDay(reply, days)) return 0;
  // The difference is in days: local now as NowAsDays gives it, minus the controller's time.
  return NowAsDays() - days;
}

int32_t TVkHandler::SetTrigger(int32_t n) {
  // Codes outside 0..2 answer -1 without sending anything.
  if (n < 0 || n > 2) return -1;
  return Send("!trig " + std::to_string(n));
}

int32_t TVkHandler::GetTrigger() { return QueryInt("trig"); }

}  // namespace ortax
