// Oscilloscope records of the "PP" card. The card sends a record as data
// blocks: every block but the last on channel 3, the last on channel 1.
// The first of them is a text block with the record's header line(s) (the
// same header the Ethernet controller sends as oscilloscope message lines);
// the rows of samples follow as numeric blocks, one record of items per row.
//
// The assembler collects the texts of channel 3 and, when the block of
// channel 1 completes the record, hands it on in the form the Ethernet
// transport delivers it: each header line with code 3, then the rows as one
// block with code 1 (values separated by TAB, rows by CR LF, no blank at a
// row's end and no line end after the last row).
//
// Every block holds whole lines: a block whose text does not end in a line
// end (a text block) ends its line. A header line is told from a row by its
// fields: a row holds at most four
// values (three TABs), a header line more. Leading lines with more than
// three TABs are header lines; everything from the first other line on is
// rows. A record without header lines is delivered as a block alone.
//
// Pure apart from its lock: the caller decides which thread calls Take; the
// sink runs on that thread, outside the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace ortax {

// Codes of the oscilloscope data that the transports hand on (the Ethernet
// transport's message codes): a block of sample rows, an oscilloscope
// message (header) line.
inline constexpr int kOsziBlockCode = 1;
inline constexpr int kOsziMessageCode = 3;

// Receives oscilloscope data: code kOsziMessageCode with one header line,
// code kOsziBlockCode with one block of rows.
using TOsziSink = std::function<void(int code, const std::string& text)>;

// The card's channels of an oscilloscope record.
inline constexpr int kCardScopeEndChannel = 1;
inline constexpr int kCardScopePartChannel = 3;

class TCardScopeAssembler {
 public:
  // Longest collected text; a record that grows beyond it is dropped whole.
  static constexpr std::size_t kMaxRecord = 4u << 20;

  explicit TCardScopeAssembler(TOsziSink sink) : sink_(std::move(sink)) {}

  // One decoded block of channel 3 (collected) or 1 (completes the record);
  // other channels are ignored.
  void Take(int channel, const std::string& text);
  // Forgets a partly collected record.
  void Clear();
  // Records delivered, and records dropped for their size.
  std::uint64_t Records() const;
  std::uint64_t Dropped() const;

  // Splits a whole record's text into its header lines and its block of
  // rows (the form described above). Exposed for tests.
  static void SplitRecord(std::string_view text, std::vector<std::string>& header, std::string& block);

 private:
  TOsziSink sink_;
  mutable std::mutex lock_;
  std::string collected_;
  bool overflow_ = false;
  std::uint64_t records_ = 0;
  std::uint64_t dropped_ = 0;
};

}  // namespace ortax
