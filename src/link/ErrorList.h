// The rows of the error list: what the controller reports unasked, turned
// into table rows, newest on top. The window (link/ui/Error_form) shows
// them; everything it decides lives here.
//
// Two kinds of pending text come from the feed (TErrorListFeed), each a
// list of CR LF-separated lines:
// - error records of the card (message 1357): "kind TAB axis TAB number TAB
//   seconds TAB milliseconds"; kind 0 is an axis error, kind 99 a message;
// - messages of the Ethernet status connection and the card's reports
//   (message 1358), words separated by blanks: "error: axis number seconds
//   milliseconds" is an axis error, any other line of two words or more a
//   message. A status message in the error-channel form ("head TAB type TAB
//   fields", type 0 an axis error with axis, number, seconds and
//   milliseconds, type 99 a message) is read as such.
//
// Times count in days from 1899-12-30 00:00 (local time): the controller's
// seconds and milliseconds since it started plus TimeBase, the local time
// at which the controller started.
//
// A line that does not convert (a number field that is no number, fields
// missing) adds no row; it is reported through Log and the rest of its batch
// is still taken.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace ortax {

class TErrorListFeed;

class TErrorList {
 public:
  // A row as the table shows it: the running number (the newest row has the
  // highest), then the error number or message word, the axis, the text and
  // the time.
  using TRow = std::vector<std::string>;
  static constexpr const char* kColumnTitles[5] = {" ", "No.", "axis", "text", "time"};
  // Rows kept; beyond it the oldest go.
  static constexpr std::size_t kMaxRows = 10000;
  // Days from 1899-12-30 to 1970-01-01.
  static constexpr double kUnixEpochDays = 25569.0;

  // The error text of a controller error number (empty when none).
  std::function<std::string(int32_t number)> ErrorText;
  // The first cell of a card message (translated text 803).
  std::string MessageWord = "Message";
  // The local time, in days, at which the controller's run time was 0.
  double TimeBase = 0.0;
  // False while the controller's start is not known (records of the
  // connection itself): such rows show the local time they were taken over.
  bool TimeBaseKnown = true;
  // The local time now, in days from 1899-12-30.
  static double LocalNowDays();
  // Why a line was skipped.
  std::function<void(const std::string& note)> Log;

  // Takes over one pending text; returns the number of rows added. The
  // lines are added in order, so the last line ends up on top.
  int AddErrorRecords(std::string_view pending);
  int AddMessages(std::string_view pending);
  // Takes over what the feed holds, unless a feeder is appending right now
  // (then nothing is taken and `deferred` is set: try again later). Error
  // records first, then messages. `errorRows` receives the rows added from
  // error records and axis errors (the power stages may have changed).
  int TakeOver(TErrorListFeed& feed, bool& deferred, int* errorRows = nullptr);

  // The rows, newest first.
  const std::deque<TRow>& Rows() const { return rows_; }
  std::size_t Count() const { return rows_.size(); }
  void Clear();
  // The rows (newest first), cells separated by TAB, each ending in CR LF,
  // with the title line in front.
  std::string Text() const;

  // The cells of one line (without the running number); empty when the line
  // gives no row. `bad` is set when the line does not convert. `isError`
  // tells an axis error from a message.
  std::vector<std::string> RecordCells(std::string_view line, bool& bad, bool* isError = nullptr) const;
  std::vector<std::string> MessageCells(std::string_view line, bool& bad, bool* isError = nullptr) const;

  // "yyyy-mm-dd  hh:nn:ss:zzz" of a time in days from 1899-12-30.
  static std::string FormatTime(double days);

 private:
  int AddLines(std::string_view pending, bool records, int* errorRows);
  std::string ErrorTime(int32_t seconds, int32_t millis) const;
  std::string TextOf(int32_t number) const;
  void AddRow(std::vector<std::string> cells);
  void Note(const std::string& text) const;

  std::deque<TRow> rows_;
  std::uint64_t numbered_ = 0;
};

}  // namespace ortax
