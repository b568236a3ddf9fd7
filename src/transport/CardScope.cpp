/*
 * Collects the decoded texts of channel 3 into one record until a channel 1 block completes it,
 * then splits the record into header lines and one block of rows and passes them to the sink. Take
 * holds lock_ only while it touches collected_, overflow_ and the counters; splitting and the sink
 * calls work on a local copy after the lock is released. overflow_ marks a record that grew past
 * kMaxRecord: its text is discarded and further parts are ignored until the end block, which
 * counts it as dropped.
 */
#include "transport/CardScope.h"

#include <algorithm>

namespace ortax {

namespace {

std::string_view TrimRowEnd(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\r' || line.back() == '\n' || line.back() == '\t'))
    line.remove_suffix(1);
  return line;
}

}  // namespace

void TCardScopeAssembler::SplitRecord(std::string_view text, std::vector<std::string>& header, std::string& block) {
  header.clear();
  block.clear();
  bool rows = false;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    const std::string_view line = TrimRowEnd(text.substr(start, end - start));
    start = end;
    while (start < text.size() && (text[start] == '\r' || text[start] == '\n')) ++start;
    if (line.empty()) continue;
    // "a\tb\tc\td\te" holds four TABs and counts as a header line, but only until the first row.
    if (!rows && std::count(line.begin(), line.end(), '\t') > 3) {
      header.emplace_back(line);
      continue;
    }
    rows = true;
    if (!block.empty()) block += "\r\n";
    block += line;
  }
}

void TCardScopeAssembler::Take(int channel, const std::string& text) {
  if (channel != kCardScopePartChannel && channel != kCardScopeEndChannel) return;
  std::string record;
  {
    std::lock_guard<std::mutex> guard(lock_);
    if (!overflow_) {
      // The 2 allows for the CR LF that may be inserted before the text.
      if (collected_.size() + text.size() + 2 > kMaxRecord) {
        overflow_ = true;
        collected_.clear();
        // Releases the memory as well as the text.
        collected_.shrink_to_fit();
      } else {
        // Every block holds whole lines: a text block's line ends with it.
        if (!collected_.empty() && collected_.back() != '\n' && collected_.back() != '\r') collected_ += "\r\n";
        collected_ += text;
      }
    }
    if (channel == kCardScopePartChannel) return;
    if (overflow_) {
      ++dropped_;
      // The flag is reset so the next record starts afresh; collected_ is already empty.
      overflow_ = false;
      return;
    }
    record.swap(collected_);
    ++records_;
  }
  std::vector<std::string> header;
  std::string block;
  SplitRecord(record, header, block);
  if (!sink_) return;
  for (const std::string& line : header) sink_(kOsziMessageCode, line);
  sink_(kOsziBlockCode, block);
}

void TCardScopeAssembler::Clear() {
  std::lock_guard<std::mutex> guard(lock_);
  collected_.clear();
  overflow_ = false;
}

std::uint64_t TCardScopeAssembler::Records() const {
  std::lock_guard<std::mutex> guard(lock_);
  return records_;
}

std::uint64_t TCardScopeAssembler::Dropped() const {
  std::lock_guard<std::mutex> guard(lock_);
  return dropped_;
}

}  // namespace ortax
