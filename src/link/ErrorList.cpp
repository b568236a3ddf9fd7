/*
 * Turns the controller's pending error and message text into table rows, newest first. AddLines
 * cuts a batch into lines and passes each one to RecordCells or MessageCells, which parse its
 * fields into cells. AddRow then puts a running number in front and pushes the row on top,
 * dropping the oldest rows beyond kMaxRows. An error's time is the controller's seconds and
 * milliseconds added to TimeBase and printed by FormatTime. TakeOver pulls both texts from the
 * feed unless a feeder is appending right now.
 */
#include "link/ErrorList.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "link/ErrorListFeed.h"
#include "settings/Numbers.h"

namespace ortax {

namespace {

// Fields of a line cut at every `sep`; with `skipEmpty` runs of separators
// count as one and the ends are dropped.
std::vector<std::string_view> Split(std::string_view line, char sep, bool skipEmpty) {
  // Example: "a\t\tb" split on TAB gives "a", "", "b" without skipEmpty, and "a", "b" with it; an
  // empty line gives one empty field unless skipped.
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = line.find(sep, start);
    const std::string_view field = line.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start);
    if (!skipEmpty || !field.empty()) out.push_back(field);
    if (at == std::string_view::npos) break;
    start = at + 1;
  }
  return out;
}

// An index past the end counts as a failed read, so a missing field marks the line bad just like a
// non-number.
bool ReadInt(const std::vector<std::string_view>& fields, std::size_t i, int32_t& out) {
  return i < fields.size() && TryParseInt32(TrimBlanks(fields[i]), out);
}

std::string AxisLetter(int32_t axis, bool upper, const char* none) {
  // Axes 0 to 3 map to X, Y, Z and A; any other number gives `none`.
  if (axis < 0 || axis > 3) return none;
  return std::string(1, (upper ? "XYZA" : "xyza")[axis]);
}

}  // namespace

std::string TErrorList::FormatTime(double days) {
  using namespace std::chrono;
  // A non-finite or huge value prints as day 0, which is 1899-12-30 00:00.
  if (!std::isfinite(days) || std::fabs(days) > 3.0e6) days = 0.0;
  const long long totalMs = std::llround(days * 86400000.0);
  long long day = totalMs / 86400000;
  // Division truncates toward zero, so negative times are corrected here. Example: -0.25 days
  // gives -21600000 ms, which becomes day -1 at 64800000 ms, printed as 1899-12-29 18:00:00:000.
  long long msOfDay = totalMs % 86400000;
  if (msOfDay < 0) {
    msOfDay += 86400000;
    --day;
  }
  const year_month_day date{sys_days{year{1899} / December / 30} + std::chrono::days{day}};
  char buf[64];
  // Example: 1.5 days prints "1899-12-31  12:00:00:000".
  std::snprintf(buf, sizeof buf, "%04d-%02u-%02u  %02lld:%02lld:%02lld:%03lld", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()), msOfDay / 3600000,
                msOfDay / 60000 % 60, msOfDay / 1000 % 60, msOfDay % 1000);
  return buf;
}

double TErrorList::LocalNowDays() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&t, &local);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  // Unix seconds plus the local UTC offset (daylight saving included) become local days. Adding
  // 25569 moves the count to 1899-12-30, and the millisecond part comes from the same clock
  // reading.
  return kUnixEpochDays + (static_cast<double>(t) + static_cast<double>(local.tm_gmtoff)) / 86400.0 +
         static_cast<double>(ms) / 86400000.0;
}

std::string TErrorList::ErrorTime(int32_t seconds, int32_t millis) const {
  // Without a known controller start, the row is stamped with the time it was taken over.
  if (!TimeBaseKnown) return FormatTime(LocalNowDays());
  // Example: TimeBase 45000.0 with 43200 seconds gives 45000.5, which is noon of that day.
  return FormatTime(TimeBase + seconds / 86400.0 + millis / 86400000.0);
}

// Without an ErrorText routine the text cell stays empty.
std::string TErrorList::TextOf(int32_t number) const { return ErrorText ? ErrorText(number) : std::string(); }

void TErrorList::Note(const std::string& text) const {
  if (Log) Log(text);
}

std::vector<std::string> TErrorList::RecordCells(std::string_view line, bool& bad, bool* isError) const {
  bad = false;
  if (isError) *isError = false;
  // Empty fields are kept so that every field stays at its fixed position.
  const std::vector<std::string_view> f = Split(TrimBlanks(line), '\t', false);
  // Too few fields give no row but are not reported as bad.
  if (f.size() < 2) return {};
  int32_t kind = 0;
  if (!ReadInt(f, 0, kind)) {
    bad = true;
    return {};
  }
  if (kind == 99) return {MessageWord, "", std::string(f[1]), ""};
  // Kinds other than 0 and 99 are dropped without a report.
  if (kind != 0) return {};
  int32_t axis = 0, number = 0, seconds = 0, millis = 0;
  if (!ReadInt(f, 1, axis) || !ReadInt(f, 2, number)) {
    bad = true;
    return {};
  }
  if (isError) *isError = true;
  // The number cell keeps the field's own text. Example: "0\t1\t17\t60\t250" gives "17", "Y", the
  // text of 17 and TimeBase plus 60.25 s.
  std::vector<std::string> cells{std::string(f[2]), AxisLetter(axis, true, "")};
  // Error number 0 yields a two-cell row, and its time fields are not required.
  if (number == 0) return cells;
  if (!ReadInt(f, 3, seconds) || !ReadInt(f, 4, millis)) {
    bad = true;
    return {};
  }
  cells.push_back(TextOf(number));
  cells.push_back(ErrorTime(seconds, millis));
  return cells;
}

std::vector<std::string> TErrorList::MessageCells(std::string_view line, bool& bad, bool* isError) const {
  bad = false;
  if (isError) *isError = false;
  line = TrimBlanks(line);
  if (line.find('\t') != std::string_view::npos) {
    // The error-channel form: head, type, then the type's fields.
    const std::vector<std::string_view> f = Split(line, '\t', false);
    // In this form, fewer than three fields give no row.
    if (f.size() < 3) return {};
    int32_t type = 0;
    if (!ReadInt(f, 1, type)) {
      bad = true;
      return {};
    }
    if (type == 99) return {std::string(TrimBlanks(f[0])), " ", std::string(f[2])};
    if (type != 0) return {};
    int32_t axis = 0, number = 0, seconds = 0, millis = 0;
    if (!ReadInt(f, 2, axis) || !ReadInt(f, 3, number) || !ReadInt(f, 4, seconds) || !ReadInt(f, 5, millis)) {
      bad = true;
      return {};
    }
    if (isError) *isError = true;
    return {std::string(TrimBlanks(f[3])), AxisLetter(axis, false, " "), TextOf(number), ErrorTime(seconds, millis)};
  }
  // Runs of blanks count as one, so "Ref  done  now" gives "Ref", " ", "done now".
  const std::vector<std::string_view> w = Split(line, ' ', true);
  if (w.size() < 2) return {};
  // The "error:" word is matched regardless of letter case.
  if (ToLowerAscii(w[0]) == "error:") {
    int32_t axis = 0, number = 0, seconds = 0, millis = 0;
    if (!ReadInt(w, 1, axis) || !ReadInt(w, 2, number) || !ReadInt(w, 3, seconds) || !ReadInt(w, 4, millis)) {
      bad = true;
      return {};
    }
    if (isError) *isError = true;
    return {std::string(w[2]), AxisLetter(axis, false, " "), TextOf(number), ErrorTime(seconds, millis)};
  }
  std::string rest;
  for (std::size_t i = 1; i < w.size(); ++i) {
    if (i > 1) rest += ' ';
    rest += w[i];
  }
  return {std::string(w[0]), " ", rest};
}

void TErrorList::AddRow(std::vector<std::string> cells) {
  if (cells.empty()) return;
  TRow row;
  row.reserve(cells.size() + 1);
  // The counter is incremented first, so the first row after Clear is 1. It keeps growing when old
  // rows are dropped.
  row.push_back(std::to_string(++numbered_));
  for (std::string& c : cells) row.push_back(std::move(c));
  // Rows are pushed to the front, so the last line of a batch ends up on top.
  rows_.push_front(std::move(row));
  while (rows_.size() > kMaxRows) rows_.pop_back();
}

int TErrorList::AddLines(std::string_view pending, bool records, int* errorRows) {
  int added = 0;
  for (std::string_view line : Split(TrimBlanks(pending), '\n', false)) {
    // Removing the trailing CR lets both CR LF and bare LF lines parse.
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    bool bad = false;
    bool isError = false;
    std::vector<std::string> cells = records ? RecordCells(line, bad, &isError) : MessageCells(line, bad, &isError);
    if (bad) {
      Note(std::string("Error list: line skipped, a field is not a number or missing: \"") +
           std::string(TrimBlanks(line)) + "\"");
      continue;
    }
    if (cells.empty()) continue;
    AddRow(std::move(cells));
    ++added;
    // Only lines flagged as axis errors are counted here.
    if (isError && errorRows) ++*errorRows;
  }
  return added;
}

// No error count is wanted here, so null is passed.
int TErrorList::AddErrorRecords(std::string_view pending) { return AddLines(pending, true, nullptr); }

int TErrorList::AddMessages(std::string_view pending) { return AddLines(pending, false, nullptr); }

int TErrorList::TakeOver(TErrorListFeed& feed, bool& deferred, int* errorRows) {
  // While a feeder is appending, nothing is taken from the feed, so no text is lost.
  deferred = feed.Feeding();
  if (deferred) return 0;
  int errors = 0;
  int added = AddLines(feed.TakeErrorRecords(), true, &errors);
  // Messages are added after the records, so they land above them. Both batches add into the same
  // error count.
  added += AddLines(feed.TakeMessages(), false, &errors);
  if (errorRows) *errorRows = errors;
  return added;
}

void TErrorList::Clear() {
  rows_.clear();
  // Resetting the counter restarts the numbering at 1.
  numbered_ = 0;
}

std::string TErrorList::Text() const {
  std::string out;
  // The title line is always written, even when there are no rows.
  for (std::size_t i = 0; i < 5; ++i) {
    if (i) out += '\t';
    out += kColumnTitles[i];
  }
  out += "\r\n";
  for (const TRow& row : rows_) {
    // Each row is written with as many cells as it holds, so message rows can be shorter than
    // error rows.
    for (std::size_t i = 0; i < row.size(); ++i) {
      if (i) out += '\t';
      out += row[i];
    }
    out += "\r\n";
  }
  return out;
}

}  // namespace ortax
