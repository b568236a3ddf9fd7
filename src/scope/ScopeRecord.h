// One received oscilloscope record, its data block parsed into columns and
// the record as text for the data window.
#pragma once

#include <array>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "scope/ScopeLists.h"

namespace ortax::scope {

// A record as it arrived: the header text (the oscilloscope message lines)
// and the data block, numbered in the order of arrival (from 1). Shared
// between threads as std::shared_ptr<const TScopeRecord>, never changed.
struct TScopeRecord {
  std::string HeaderText;
  std::string BlockText;
  uint64_t Serial = 0;
};
using TScopeRecordPtr = std::shared_ptr<const TScopeRecord>;

// The data block in columns. Rows are separated by CR LF (LF or CR alone
// are accepted too); in each row the channels' values in column order,
// separated by TAB, "." or "," as decimal separator.
//  - a row with fewer than two fields is ignored (IgnoredRows);
//  - a row with a field that does not start with "-" or a digit, or that is
//    not a number, is dropped whole (DroppedRows);
//  - the first good row fixes the block's width: min(4, its fields)
//    columns; a later row with fewer fields than that is dropped, so every
//    column holds one sample per row taken (Rows) and sample i of every
//    channel belongs to the same instant; fields past the width are not read.
struct TScopeBlock {
  std::array<std::vector<double>, kChannelCount> Columns;
  int Rows = 0;
  int IgnoredRows = 0;
  int DroppedRows = 0;
  // Row numbers (from 1) and reasons of dropped rows, at most a few.
  std::vector<std::string> Notes;
};
TScopeBlock ParseScopeBlock(std::string_view block);

// The record as the data window shows it:
//   "Ortax" TAB version TAB date (yyyy-mm-dd) TAB time (hh:nn:ss)
//   "Datengr.\tKanalanz.\tAbtastzeit\tPreScale\tPosition\tTrigMode\tTrigChan.\tTrigLevel"
//   the header's eight values in that order, TAB-separated
//   "Kanal Nr\tAchse\tSkal.Fakt.\tEinheit"
//   per described channel: signal TAB axis text TAB scale TAB "[" unit "]"
//   an empty line, "Werte", then the data block as received.
// Lines end with `lineEnd`; the block follows unchanged.
std::string FormatRecordText(const TScopeHeader& header, std::string_view blockText, std::string_view version,
                             const std::tm& localTime, std::string_view lineEnd = "\r\n");

}  // namespace ortax::scope
