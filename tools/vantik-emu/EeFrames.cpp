#include "EeFrames.h"

#include <cstdio>

namespace ortax::emu::ee {

namespace {

constexpr std::string_view kCrLf = "\r\n";

std::string Clean(std::string_view text) {
  std::string s(text);
  for (char& c : s) {
    if (c == '\r' || c == '\n') c = ' ';
  }
  return s;
}

}  // namespace

std::string ReplyLine(std::string_view echo, Verdict verdict, std::string_view answer) {
  std::string s(echo.empty() ? std::string_view("express") : echo);
  s += verdict == Verdict::Akn ? " akn" : verdict == Verdict::Retry ? " retry" : " nak";
  if (!answer.empty()) {
    s += ' ';
    s += Clean(answer);
  }
  s += kCrLf;
  return s;
}

std::string ProtocolErrorLine() { return "TARQSERVER: Falsche Protokollversion\r\n"; }

std::string StatusPushLine(std::string_view status) {
  // "?" then a channel letter, "5" for a status line and three characters of
  // the sender; the status text starts at the seventh character.
  return "?S5emu" + Clean(status) + std::string(kCrLf);
}

std::string MessagePushLine(std::string_view text) {
  // "$" and a kind letter, a word, a blank, then the text.
  return "$E1 " + Clean(text) + std::string(kCrLf);
}

std::string ErrorRecordText(int axisIndex, int errorNumber, long long runTimeMs) {
  if (runTimeMs < 0) runTimeMs = 0;
  return "ERR\t0\t" + std::to_string(axisIndex) + "\t" + std::to_string(errorNumber) + "\t" +
         std::to_string(runTimeMs / 1000) + "\t" + std::to_string(runTimeMs % 1000);
}

std::string ErrorRecordLine(int axisIndex, int errorNumber, long long runTimeMs) {
  return MessagePushLine(ErrorRecordText(axisIndex, errorNumber, runTimeMs));
}

std::string TextRecordLine(std::string_view text) {
  std::string t = Clean(text);
  for (char& c : t) {
    if (c == '\t') c = ' ';
  }
  return MessagePushLine("MSG\t99\t" + t);
}

// "1OSZI " + rows joined by "&|" + "|" + "&&#" + count. The count is the
// number of characters after the leading "1" that are not the count itself;
// the reader checks it, takes the text after "OSZI" and one more character up
// to "&&" as the block, turns each "&" and the character after it into CR LF
// and drops the block's last character (the "|" filler).
std::string OsziFrame(const std::vector<std::string>& rows) {
  std::string body;
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i) body += "&|";
    std::string r = Clean(rows[i]);
    for (char& c : r) {
      if (c == '&') c = ' ';
    }
    body += r;
  }
  const std::string head = "OSZI ";
  const std::string tail = "|&&#";
  const std::size_t count = head.size() + body.size() + tail.size();
  return "1" + head + body + tail + std::to_string(count) + std::string(kCrLf);
}

std::string OsziFrame(const std::vector<std::array<long long, 4>>& rows) {
  std::vector<std::string> text;
  text.reserve(rows.size());
  for (const auto& r : rows) {
    text.push_back(std::to_string(r[0]) + "\t" + std::to_string(r[1]) + "\t" + std::to_string(r[2]) + "\t" +
                   std::to_string(r[3]));
  }
  return OsziFrame(text);
}

std::string OsziMessageLine(std::string_view text) { return "3" + Clean(text) + std::string(kCrLf); }

std::string OsziCommentLine(std::string_view text) { return "#" + Clean(text) + std::string(kCrLf); }

}  // namespace ortax::emu::ee
